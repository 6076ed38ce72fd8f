// Only our own pages are ours: the console and the outputs never leave the program's origin, and
// a page of another origin never receives the program's page globals.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";

import { bridgeOk, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";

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
// A refused load leaves nothing to wait for: the page is read again over a second after it.
async function staysOnOwnPage() {
  const end = Date.now() + 1200;
  while (Date.now() < end) {
    assert.equal(await onOwnPage(), "zlm://localhost|object");
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("top-level navigation", () => {
  test("an output window asked to load an outside address stays on its page", async () => {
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
    assert.equal(await onOwnPage(), "zlm://localhost|object");
    await s.exec("location.href = arguments[0]; return true;", [`http://127.0.0.1:${port}/away`]);
    // The foreign server answers, yet the window keeps its own page and its globals.
    await until(() => hits.includes("/away"), "the outside request");
    await staysOnOwnPage();
    await s.exec("location.href = 'file:///etc/hostname'; return true;");
    await staysOnOwnPage();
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
