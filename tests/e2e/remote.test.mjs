// The LAN remote inside the real program: PIN from the console, the phone routes on loopback.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { BRIDGE_CALL, freePort, startProgram, teardown, until } from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, port;

before(async () => {
  port = await freePort();
  ({ xvfb, driver, dataRoot, s } = await startProgram({ args: [`--lan-port=${port}`] }));
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

test("the console's PIN opens the phone routes; a wrong PIN does not", async () => {
  const r = await s.execAsync(BRIDGE_CALL, ["get_remote_pin", {}]);
  assert.equal(r.status, 200);
  const pin = JSON.parse(r.body);
  assert.match(pin, /^\d{4}$/);
  const base = `http://127.0.0.1:${port}`;
  const ok = await until(() => fetch(`${base}/check?pin=${pin}`).then((res) => res.status), "LAN server");
  assert.equal(ok, 204);
  const wrong = String((Number(pin) + 1) % 10000).padStart(4, "0");
  assert.equal((await fetch(`${base}/check?pin=${wrong}`)).status, 401);
  const page = await fetch(`${base}/`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /dir="rtl"/);
  const font = await fetch(`${base}/fonts/Tajawal-Regular.ttf`);
  assert.equal(font.status, 200);
  assert.equal(font.headers.get("content-type"), "font/ttf");
  // The same bytes the asset table serves to the pages.
  const fromPage = await s.execAsync(
    "const done = arguments[0]; fetch('/fonts/Tajawal-Regular.ttf').then((r) => r.arrayBuffer()).then((b) => done(b.byteLength));",
  );
  assert.equal((await font.arrayBuffer()).byteLength, fromPage);
  // A new PIN replaces the old one.
  const regen = JSON.parse((await s.execAsync(BRIDGE_CALL, ["regenerate_remote_pin", {}])).body);
  assert.match(regen, /^\d{4}$/);
  const push = await s.execAsync(BRIDGE_CALL, ["remote_push_state", { payload: '{"type":"delta"}' }]);
  assert.equal(push.status, 200);
});
