// Only our own pages are ours: the console and the outputs never leave the program's origin, and
// a page of another origin never receives the program's page globals.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BRIDGE_CALL, bridgeOk, freeLanPort, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, port, lanPort, foreign, provider, away, servicesDir;
const servers = [];
const LABEL = "output-nav";

/** A loopback server that records the path of every request it gets; `answer` may answer one itself. */
async function recordingServer(answer = () => false) {
  const hits = [];
  const srv = createServer((req, res) => {
    hits.push(req.url);
    if (answer(req, res)) return;
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>foreign</title><p>foreign page</p>");
  });
  servers.push(srv);
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  return { hits, origin: `http://127.0.0.1:${srv.address().port}`, port: srv.address().port };
}

before(async () => {
  foreign = await recordingServer();
  port = foreign.port;
  // Where the console's frames come from besides our origin: the captcha page of the LAN server,
  // and the captcha provider it loads, whose script makes frames of its own as the real one does:
  // one of an address of nobody we know, one that the provider bounces there, and one of the
  // provider's with a frame of its own inside.
  away = await recordingServer();
  provider = await recordingServer((req, res) => {
    const page = (body) => {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end(`<!doctype html><title>provider</title>${body}`);
      return true;
    };
    if (req.url.startsWith("/captcha.js")) {
      res.writeHead(200, { "Content-Type": "text/javascript" });
      res.end(`window.turnstile = { render() {
        const frame = (src) => {
          const f = document.createElement("iframe");
          f.src = src;
          document.body.appendChild(f);
        };
        frame(${JSON.stringify(`${away.origin}/framed`)});
        frame(${JSON.stringify(`${provider.origin}/bounce`)});
        frame(${JSON.stringify(`${provider.origin}/challenge`)});
      } };`);
      return true;
    }
    if (req.url === "/challenge") return page(`<iframe src="/nested"></iframe>`);
    if (req.url === "/bounce") {
      res.writeHead(302, { Location: `${away.origin}/bounced` });
      res.end();
      return true;
    }
    return page("<p>provider</p>");
  });
  lanPort = await freeLanPort();
  servicesDir = mkdtempSync(join(tmpdir(), "zlm-services-"));
  const file = join(servicesDir, "services.json");
  writeFileSync(file, JSON.stringify({ captchaScriptUrl: `${provider.origin}/captcha.js` }));
  ({ xvfb, driver, dataRoot, s } = await startProgram({ args: [`--lan-port=${lanPort}`, `--services=${file}`] }));
});

after(async () => {
  await teardown({ s, driver, xvfb, dataRoot });
  for (const srv of servers) srv.close();
  rmSync(servicesDir, { recursive: true, force: true });
});

const onOwnPage = () => s.exec("return location.origin + '|' + (typeof window.__ZLM__);");
const outputPage = () =>
  s.exec(
    "return [location.href, !!document.querySelector('[data-output-page]'), !!document.querySelector('[data-testid=app-frame]')];",
  );
// A refused load leaves nothing to wait for. A call through the host after it comes back only
// once the host has decided the earlier navigation (both go the same road, in order); then a
// navigation of our own to the window's page must arrive, one history entry on: a load let
// through before it would have added its own.
let fences = 0;
async function refused(to) {
  const entries = await s.exec("return history.length;");
  await s.exec("location.href = arguments[0]; return true;", [to]);
  // refused or not, the call is answered by the host
  await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
  const fence = `${OWN}&fence=${++fences}`;
  await s.exec("location.href = arguments[0]; return true;", [fence]);
  await until(async () => {
    const [href, output] = await outputPage();
    return href === fence && output;
  }, `our own navigation after ${to}`);
  assert.equal(await onOwnPage(), "zlm://localhost|object");
  assert.deepEqual(await outputPage(), [fence, true, false]);
  assert.equal(await s.exec("return history.length;"), entries + 1, `${to} left a history entry`);
}
const OWN = "zlm://localhost/?outputMode=1&presetId=nav";

describe("top-level navigation", () => {
  test("the console sent to a web address stays on its page; its frames load only from the origins they need", async () => {
    // The console is the session's first window.
    assert.equal(await onOwnPage(), "zlm://localhost|object");
    const page = await s.exec("return location.href;");
    for (const send of ["location.href = arguments[0];", "location.replace(arguments[0]);"]) {
      await s.exec(`${send} return true;`, [`${away.origin}/top`]);
      // refused or not, the call is answered by the host, after it has decided the navigation
      await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
    }
    // A request of our own after them: had a refused load left, it would have reached the server first.
    await s.exec("new Image().src = arguments[0]; return true;", [`${away.origin}/console-fence`]);
    await until(() => away.hits.includes("/console-fence"), "our own request");
    assert.deepEqual(away.hits, ["/console-fence"]);
    assert.equal(await s.exec("return location.href;"), page);
    assert.equal(await onOwnPage(), "zlm://localhost|object");

    // The captcha page, framed as the sign-in dialog frames it: the provider's frames load, nested
    // ones too; the frame of another origin and the provider's bounce to it never send a request.
    await s.exec(
      `const f = document.createElement("iframe");
      f.id = "nav-captcha";
      f.src = arguments[0];
      document.body.appendChild(f);
      return true;`,
      [`http://localhost:${lanPort}/captcha?k=site`],
    );
    const framed = ["/captcha.js", "/bounce", "/challenge", "/nested"];
    await until(() => framed.every((path) => provider.hits.includes(path)), "the provider's frames");
    await s.exec("new Image().src = arguments[0]; return true;", [`${away.origin}/frames-fence`]);
    await until(() => away.hits.includes("/frames-fence"), "our own request");
    assert.deepEqual(away.hits, ["/console-fence", "/frames-fence"]);
    await s.exec("document.getElementById('nav-captcha').remove(); return true;");
  });

  test("an output window asked to load another address stays on its page, and no request leaves", async () => {
    await bridgeOk(s, "plugin:webview|create_webview_window", {
      options: {
        label: LABEL,
        url: "/?outputMode=1&presetId=nav",
        width: 480,
        height: 270,
        visible: true,
        focus: false,
      },
    });
    await switchToLabel(s, LABEL);
    await until(async () => (await outputPage())[1], "the output page");
    assert.equal(await onOwnPage(), "zlm://localhost|object");
    await refused(`http://127.0.0.1:${port}/away`);
    await refused("file:///etc/hostname");
    // Our own origin is not enough: the console's page (a link of it dropped on the window, say),
    // another preset's output and a blank page are refused too.
    for (const to of ["/", "/index.html", "/?outputMode=1&presetId=other", "about:blank"]) await refused(to);
    // A request of our own after them (an image may come from the web): had a refused load left,
    // it would have reached the server first.
    const fence = (path) => s.exec("new Image().src = arguments[0]; return true;", [`http://127.0.0.1:${port}${path}`]);
    await fence("/fence");
    await until(() => foreign.hits.includes("/fence"), "our own request");
    assert.deepEqual(foreign.hits, ["/fence"]);
    // A page connects to the configured services only: a fetch elsewhere fails and never leaves.
    const fetched = await s.execAsync(
      "const done = arguments[1]; fetch(arguments[0]).then(() => done('answered'), (e) => done(e.name));",
      [`http://127.0.0.1:${port}/connect`],
    );
    assert.equal(fetched, "TypeError");
    await fence("/fence-2");
    await until(() => foreign.hits.includes("/fence-2"), "our second request");
    assert.deepEqual(foreign.hits, ["/fence", "/fence-2"]);
  });

  test("a window that may load other pages shows them without the program's globals", async () => {
    // The driver's own windows are not the console's or an output's: they load what they are told.
    const handle = (await s.post("/window/new", { type: "window" })).handle;
    await s.post("/window", { handle });
    await s.post("/url", { url: `http://127.0.0.1:${port}/plain` });
    await until(async () => (await s.exec("return document.title;")) === "foreign", "foreign page shown");
    assert.equal(await s.exec("return typeof window.__ZLM__;"), "undefined");
  });
});
