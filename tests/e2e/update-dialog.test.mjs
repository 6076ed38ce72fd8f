// The update dialog in the real program, run from a copy in a temporary folder: a version not newer
// than the running one is "up to date", a release that does not match its signature ends in the
// error state with the copy untouched, and a signed release is installed and run by the restart.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { BIN, clickCss, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import { clickMatching, exactly, zoomOne } from "./lib/page.mjs";
import { VERSION, later, minisignKey, programCopy, reVersion, startUpdateServer } from "./lib/updateServer.mjs";

let xvfb, driver, dataRoot, s, srv, folder, copy, marker;
const original = readFileSync(BIN);

// A minisign key made here from the format.
const key = minisignKey("1112131415161718", "minisign public key");

// What the endpoint offers next: {version, file (served), signed (what the signature covers)}.
let offer = null;
before(async () => {
  ({ folder, copy, marker } = programCopy("zlm-update-ui-"));
  srv = await startUpdateServer(folder, key, () => offer, { notes: "تحسينات في العرض\nوإصلاحات" });
  ({ xvfb, driver, dataRoot, s } = await startProgram({
    args: [`--services=${srv.services}`],
    binary: copy,
    prepare: zoomOne,
  }));
  await finishOnboarding(s);
});

after(async () => {
  await teardown({ s, driver, xvfb, dataRoot });
  srv.close();
  rmSync(folder, { recursive: true, force: true });
});

const dialogState = () => s.exec("return document.querySelector('[data-testid=app-update]')?.dataset.state ?? null;");
const dialogText = () => s.exec("return document.querySelector('[data-testid=app-update]')?.innerText ?? '';");
const atState = (state, ms = 20000) =>
  until(async () => (await dialogState()) === state, `the dialog in "${state}"`, ms);
const clickText = (text) => clickMatching(s, "[data-testid=app-update] button", exactly(text));

describe("the update dialog", () => {
  test("a version not newer than the running one: up to date", async () => {
    offer = { version: VERSION, file: Buffer.from("x"), signed: Buffer.from("x") };
    await clickCss(s, "[data-testid=update-button]");
    await atState("noUpdate");
    assert.match(await dialogText(), /التطبيق محدّث بالفعل/);
    await clickText("حسناً");
    await until(async () => (await dialogState()) === null, "the dialog closed");
  });

  test("a release that does not match its signature ends in the error state; the copy stays", async () => {
    offer = {
      version: later(1),
      file: Buffer.from(`#!/bin/sh\necho tampered > "${marker}"\n`),
      signed: Buffer.from(`#!/bin/sh\necho honest > "${marker}"\n`),
    };
    await clickCss(s, "[data-testid=update-button]");
    await atState("available");
    const offered = await dialogText();
    assert.match(offered, /يتوفر إصدار جديد/);
    assert.match(offered, new RegExp(`v${reVersion(VERSION)}\\s*←\\s*v${reVersion(later(1))}`));
    assert.match(offered, /تحسينات في العرض/);
    screenshot(xvfb.display, "update-dialog-available");
    await clickText("تحديث الآن");
    await atState("error");
    assert.match(await dialogText(), /تعذّر الوصول إلى خادم التحديثات، حاول لاحقاً/);
    assert.ok(readFileSync(copy).equals(original), "the copy changed");
    await clickText("إغلاق");
  });

  test("a signed release: installed, then the restart runs it", async () => {
    const script = Buffer.from(`#!/bin/sh\necho "ran $*" > "${marker}"\n`);
    offer = { version: later(1), file: script, signed: script };
    await clickCss(s, "[data-testid=update-button]");
    await atState("available");
    await clickText("تحديث الآن");
    await atState("success");
    assert.match(await dialogText(), /اكتمل التحديث/);
    assert.ok(readFileSync(copy).equals(script), "the copy was not replaced");
    screenshot(xvfb.display, "update-dialog-success");
    assert.equal(existsSync(marker), false);
    await clickText("إعادة التشغيل").catch(() => {});
    const ran = await until(() => existsSync(marker) && readFileSync(marker, "utf8"), "the new program ran", 15000);
    assert.match(ran, /^ran /);
  });
});
