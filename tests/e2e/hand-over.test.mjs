// The sign-in hand-over in the real program: a test run's service settings reach the pages and
// the content policy, the console frames the LAN server's captcha page and hears its token, and
// sign-in parameters reach the console window only, by either road.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  RECORD_EVENTS,
  bridgeOk,
  freeLanPort,
  launch,
  recordedEvents,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, lanPort, servicesDir;
const servers = [];
const OUTPUT = "output-handover";

// A stand-in service origin (captcha script, an answer for fetches) and a second one no setting names.
function serve() {
  const srv = createServer((req, res) => {
    if (req.url.startsWith("/captcha.js")) {
      res.writeHead(200, { "Content-Type": "text/javascript" });
      res.end(
        `window.turnstile = { render(el, o) { setTimeout(() => o.callback("tok:" + o.sitekey + ":" + o.theme), 20); } };`,
      );
      return;
    }
    res.writeHead(200, { "Content-Type": "text/plain", "Access-Control-Allow-Origin": "*" });
    res.end("ok");
  });
  servers.push(srv);
  return new Promise((r) => srv.listen(0, "127.0.0.1", () => r(`http://127.0.0.1:${srv.address().port}`)));
}

let service, unnamed;
before(async () => {
  service = await serve();
  unnamed = await serve();
  lanPort = await freeLanPort();
  servicesDir = mkdtempSync(join(tmpdir(), "zlm-services-"));
  const file = join(servicesDir, "services.json");
  writeFileSync(
    file,
    JSON.stringify({
      cloudBackendUrl: service,
      cloudPublishableKey: "pk-test",
      dataServerUrl: service,
      websiteUrl: service,
      captchaSiteKey: "site-1",
      captchaScriptUrl: `${service}/captcha.js`,
      captchaTimeoutMs: 3000,
    }),
  );
  ({ xvfb, driver, dataRoot, s } = await startProgram({ args: [`--lan-port=${lanPort}`, `--services=${file}`] }));
});

after(async () => {
  await teardown({ s, driver, xvfb, dataRoot });
  for (const srv of servers) srv.close();
  rmSync(servicesDir, { recursive: true, force: true });
});

describe("service settings of the run", () => {
  test("the pages get them with the LAN port, and the content policy follows them", async () => {
    assert.deepEqual(await s.exec("return window.__ZLM__.services;"), {
      cloudBackendUrl: service,
      cloudPublishableKey: "pk-test",
      dataServerUrl: service,
      websiteUrl: service,
      captchaSiteKey: "site-1",
      appleSignInAvailable: false,
      lanPort,
      usageCheckMs: 0,
    });
    assert.equal(await s.exec("return Object.isFrozen(window.__ZLM__.services);"), true);
    // The policy our pages are served with names the run's origins and LAN port.
    const csp = await s.execAsync(
      "const done = arguments[0]; fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')));",
    );
    const directive = (name) =>
      csp
        .split(";")
        .map((d) => d.trim())
        .find((d) => d.startsWith(name + " ")) ?? "";
    assert.equal(
      directive("frame-src"),
      `frame-src 'self' zlm://localhost http://localhost:${lanPort} http://127.0.0.1:${lanPort}`,
    );
    assert.ok(directive("connect-src").includes(` ${service} ${service.replace("http:", "ws:")}`), csp);
    assert.ok(!csp.includes("7878"), csp);
    assert.ok(!csp.includes(unnamed), csp);
  });
});

describe("captcha page", () => {
  test("the console frames it from the LAN server and hears the token from that origin only", async () => {
    await s.exec(
      `window.__captcha = [];
       addEventListener("message", (e) => window.__captcha.push({ origin: e.origin, data: e.data }));
       const f = document.createElement("iframe");
       f.src = arguments[0];
       f.style.cssText = "position:fixed;bottom:0;left:0;width:320px;height:70px;border:0";
       document.body.appendChild(f);
       return true;`,
      [`http://localhost:${lanPort}/captcha?k=site-1&theme=dark`],
    );
    const got = await until(
      () => s.exec("return window.__captcha.length ? window.__captcha : null;"),
      "captcha message",
      15000,
    );
    assert.deepEqual(got, [
      { origin: `http://localhost:${lanPort}`, data: { token: "tok:site-1:dark", source: "zlm-captcha" } },
    ]);
  });
});

describe("sign-in parameters", () => {
  test("reach the console window only, from the loopback page and from a deep link", async () => {
    const main = (await s.get("/window/handles"))[0];
    await s.exec(RECORD_EVENTS);
    await bridgeOk(s, "plugin:webview|create_webview_window", {
      options: { label: OUTPUT, url: "/?outputMode=1&presetId=handover", width: 320, height: 180, focus: false },
    });
    await switchToLabel(s, OUTPUT);
    await s.exec(RECORD_EVENTS);
    await s.post("/window", { handle: main });

    const res = await fetch(`http://127.0.0.1:${lanPort}/auth/deliver?state=s1&access_token=t1`);
    assert.equal(await res.text(), "<!doctype html><meta charset=utf-8><title>OK</title>");
    assert.equal(await launch(driver.env, dataRoot, ["zelmora://auth/callback?state=s2#access_token=t2"]), 0);
    const events = await until(async () => {
      const l = await recordedEvents(s, "oauth-callback");
      return l.length >= 2 && l;
    }, "both hand-overs in the console");
    assert.deepEqual(
      events.map((e) => JSON.parse(e.payload)),
      [
        { access_token: "t1", state: "s1" },
        { state: "s2", access_token: "t2" },
      ],
    );
    // The raw link, tokens and all, went to the console alone.
    assert.equal((await recordedEvents(s, "deep-link://new-url")).length, 1);
    await switchToLabel(s, OUTPUT);
    assert.deepEqual(await recordedEvents(s, "oauth-callback"), []);
    assert.deepEqual(await recordedEvents(s, "deep-link://new-url"), []);
    await s.post("/window", { handle: main });
  });
});
