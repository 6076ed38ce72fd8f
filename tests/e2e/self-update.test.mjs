// The self-updater in the real program, run from a copy in a temporary folder: a lower version is
// no update, an endpoint that never answers ends the dialog's check in its error state, a file that
// does not match its signature leaves the copy untouched, and a signed release replaces the copy
// and is what the restart runs; first through the host's calls, then through the update dialog, in
// one program.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  BIN,
  BRIDGE_CALL,
  RECORD_EVENTS,
  finishOnboarding,
  recordedEvents,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";
import {
  VERSION,
  earlier,
  later,
  minisignKey,
  programCopy,
  reVersion,
  startUpdateServer,
} from "./lib/updateServer.mjs";

let xvfb, driver, dataRoot, s, srv, folder, copy, marker;
const original = readFileSync(BIN);

// A minisign key made here from the format.
const key = minisignKey("0102030405060708", "minisign public key 0807060504030201");

// What the endpoint offers next: {version, file (served), signed (what the signature covers)}.
let offer = null;
let seen;
before(async () => {
  ({ folder, copy, marker } = programCopy("zlm-update-"));
  srv = await startUpdateServer(folder, key, () => offer, {
    notes: "ملاحظات الإصدار",
    fields: { min_version: "1.0.0" },
  });
  seen = srv.seen;
  ({ xvfb, driver, dataRoot, s } = await startProgram({
    args: [`--services=${srv.services}`],
    binary: copy,
    prepare: (root) => page.zoomOne(root, { version: 1 }),
  }));
  await until(() => s.exec("return !!document.querySelector('[data-testid=status-bar]');"), "status bar", 20000);
  await finishOnboarding(s);
  // The live strip's button checks once of its own, 10 s after it shows, and its dialog opens on
  // what that check found. Answered while nothing is offered, it knows no update; otherwise it
  // could land among the offers below and open a later dialog on a stale or superseded release.
  await until(() => ownChecks().length > 0, "the update button's own check", 60000);
});

/** The checks the program made of its own (the test's carry their own install id). */
const ownChecks = () => seen.filter((r) => r.url.startsWith("/update.php") && r.installId !== "e2e-install");

after(async () => {
  await teardown({ s, driver, xvfb, dataRoot });
  srv.close();
  rmSync(folder, { recursive: true, force: true });
});

const call = (cmd, args = {}) => s.execAsync(BRIDGE_CALL, [cmd, args]);
async function check() {
  const r = await call("plugin:updater|check", { timeoutMs: 15000, headers: { "X-Install-Id": "e2e-install" } });
  assert.equal(r.status, 200, r.body);
  return JSON.parse(r.body);
}

describe("self-update", () => {
  test("nothing offered, or a version not newer than the running one, is no update", async () => {
    assert.equal(await check(), null);
    offer = { version: earlier, file: Buffer.from("x"), signed: Buffer.from("x") };
    assert.equal(await check(), null);
    offer = { version: VERSION, file: Buffer.from("x"), signed: Buffer.from("x") };
    assert.equal(await check(), null);
    // the test's own checks, by the install id they send
    const asked = seen.filter((r) => r.url.startsWith("/update.php") && r.installId === "e2e-install");
    assert.equal(asked.length, 3);
    assert.match(
      asked[0].url,
      new RegExp(`^/update\\.php\\?target=linux&arch=[a-z0-9_]+&current=${reVersion(VERSION)}$`),
    );
    assert.equal(asked[0].installId, "e2e-install");
  });

  test("a release that does not match its signature is refused and the copy stays as it was", async () => {
    const script = Buffer.from(`#!/bin/sh\necho tampered > "${marker}"\n`);
    offer = { version: later(1), file: script, signed: Buffer.from(`#!/bin/sh\necho honest > "${marker}"\n`) };
    const update = await check();
    assert.equal(update.version, later(1));
    assert.equal(update.currentVersion, VERSION);
    assert.equal(update.body, "ملاحظات الإصدار");
    assert.equal(update.rawJson.min_version, "1.0.0");
    const r = await call("plugin:updater|download_and_install", { rid: update.rid, channel: "c1" });
    assert.notEqual(r.status, 200);
    assert.match(r.body, /signature/);
    assert.ok(readFileSync(copy).equals(original), "the copy changed");
  });

  test("a signed release replaces the copy, with its progress to the calling window", async () => {
    await s.exec(RECORD_EVENTS);
    const script = Buffer.from(`#!/bin/sh\necho "first $*" > "${marker}"\n`);
    offer = { version: later(1), file: script, signed: script };
    const update = await check();
    const r = await call("plugin:updater|download_and_install", { rid: update.rid, channel: "c2" });
    assert.equal(r.status, 200, r.body);
    assert.ok(readFileSync(copy).equals(script), "the copy was not replaced");
    const events = (await recordedEvents(s, "updater://progress")).map((e) => e.payload);
    assert.deepEqual(events[0], { channel: "c2", event: "Started", data: { contentLength: script.length } });
    assert.deepEqual(events.at(-1), { channel: "c2", event: "Finished" });
    const chunks = events.filter((e) => e.event === "Progress").reduce((n, e) => n + e.data.chunkLength, 0);
    assert.equal(chunks, script.length);
    assert.equal(existsSync(marker), false);
  });
});

// The update dialog, opened from the live strip's button as the operator would, against the real
// host: its state, its line and its texts for each kind of offer.
const dialogState = () => s.exec("return document.querySelector('[data-testid=app-update]')?.dataset.state ?? null;");
const dialogLine = () => s.exec("return document.querySelector('[data-testid=app-update-line]')?.textContent ?? null;");
const dialogText = () => s.exec("return document.querySelector('[data-testid=app-update]')?.textContent ?? '';");
const dialogShown = () => s.exec("return document.querySelector('[data-testid=app-update]')?.innerText ?? '';");
const clickButton = (text) => page.clickMatching(s, "[data-testid=app-update] button", page.exactly(text));
/** Opens the dialog (the button shows "تحديث متاح" with a badge once an update is known) and
 *  waits for the check's answer: the dialog in `state`, showing `line`. */
async function openDialog(state, line) {
  await page.clickFirst(s, "[data-testid=update-button]");
  await until(
    async () => (await dialogState()) === state && (await dialogLine()) === line,
    `the dialog in "${state}" ("${line}")`,
    60000,
  );
}
const dialogClosed = () => until(async () => (await dialogState()) === null, "the dialog closed");

describe("update dialog", () => {
  for (const [name, version] of [
    ["a lower version", earlier],
    ["the running version", VERSION],
  ]) {
    test(`${name}: the program is up to date`, async () => {
      offer = { version, file: Buffer.from("x"), signed: Buffer.from("x") };
      await openDialog("noUpdate", "التطبيق محدّث بالفعل");
      assert.match(await dialogText(), /أحدث إصدار/);
      await clickButton("حسناً");
      await dialogClosed();
    });
  }

  test("an endpoint that accepts and never answers: the check ends in the error state", async () => {
    offer = "stall";
    // The host's own limit on the check ends it; the wait's ceiling only allows for a slow machine.
    await openDialog("error", "تعذّر التحقق من التحديثات");
    await clickButton("إغلاق");
    await dialogClosed();
  });

  test("a release that does not match its signature ends in the error state; the copy stays", async () => {
    const before = readFileSync(copy);
    offer = {
      version: later(2),
      file: Buffer.from(`#!/bin/sh\necho tampered > "${marker}"\n`),
      signed: Buffer.from(`#!/bin/sh\necho honest > "${marker}"\n`),
    };
    await openDialog("available", "يتوفر إصدار جديد");
    assert.match(await dialogShown(), new RegExp(`v${reVersion(VERSION)}\\s*←\\s*v${reVersion(later(2))}`));
    assert.match(await dialogText(), /ملاحظات الإصدار/);
    await clickButton("تحديث الآن");
    await until(
      async () => (await dialogState()) === "error" && (await dialogLine()) === "تعذّر التحقق من التحديثات",
      "the error state",
      60000,
    );
    assert.match(await dialogText(), /تعذّر الوصول إلى خادم التحديثات، حاول لاحقاً/);
    assert.ok(readFileSync(copy).equals(before), "the program changed");
    assert.equal(existsSync(marker), false);
    await clickButton("إغلاق");
    await dialogClosed();
  });

  test("a signed release: update now, done, and the restart runs the new program", async () => {
    const script = Buffer.from(`#!/bin/sh\necho "ran $*" > "${marker}"\n`);
    offer = { version: later(2), file: script, signed: script };
    await openDialog("available", "يتوفر إصدار جديد");
    assert.match(await dialogText(), /ملاحظات الإصدار/);
    screenshot(xvfb.display, "update-dialog-available");
    await clickButton("تحديث الآن");
    await until(
      async () => (await dialogState()) === "success" && (await dialogLine()) === "جاهز لإعادة التشغيل",
      "the success state",
      60000,
    );
    assert.match(await dialogText(), /اكتمل التحديث/);
    screenshot(xvfb.display, "update-dialog-done");
    assert.ok(readFileSync(copy).equals(script), "the copy was not replaced");
    assert.equal(existsSync(marker), false);
    await clickButton("إعادة التشغيل").catch(() => {});
    const ran = await until(() => existsSync(marker) && readFileSync(marker, "utf8"), "the new program ran", 60000);
    assert.match(ran, /^ran .*--automation/);
  });
});
