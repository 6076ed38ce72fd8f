// Only our own pages are ours: the console and the outputs never leave the program's origin, and
// a page of another origin never receives the program's page globals.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";

import { BRIDGE_CALL, bridgeOk, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, srv, port;
const hits = [];
const LABEL = "output-nav";

before(async () => {
  srv = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>foreign</title><p>foreign page</p>");
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  port = srv.address().port;
  ({ xvfb, driver, dataRoot, s } = await startProgram());
});

after(async () => {
  await teardown({ s, driver, xvfb, dataRoot });
  srv.close();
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
    await until(() => hits.includes("/fence"), "our own request");
    assert.deepEqual(hits, ["/fence"]);
    // A page connects to the configured services only: a fetch elsewhere fails and never leaves.
    const fetched = await s.execAsync(
      "const done = arguments[1]; fetch(arguments[0]).then(() => done('answered'), (e) => done(e.name));",
      [`http://127.0.0.1:${port}/connect`],
    );
    assert.equal(fetched, "TypeError");
    await fence("/fence-2");
    await until(() => hits.includes("/fence-2"), "our second request");
    assert.deepEqual(hits, ["/fence", "/fence-2"]);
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
