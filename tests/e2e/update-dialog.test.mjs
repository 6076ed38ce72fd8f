// The update dialog in the real program, run from a copy in a temporary folder: a version not newer
// than the running one is "up to date", a release that does not match its signature ends in the
// error state with the copy untouched, and a signed release is installed and run by the restart.
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BIN, clickCss, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, srv, base, folder, copy, marker;
const original = readFileSync(BIN);

// A minisign key and signer made here from the format.
const { publicKey, privateKey } = generateKeyPairSync("ed25519");
const keyId = Buffer.from("1112131415161718", "hex");
const rawPublic = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
const publicFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), keyId, rawPublic]).toString("base64")}\n`;
function signatureFile(data, version) {
  const hash = createHash("blake2b512").update(data).digest();
  const sig = sign(null, hash, privateKey);
  const comment = `timestamp:1765843200\tfile:zelmora\tversion:${version}`;
  const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
  return (
    "untrusted comment: signature from minisign secret key\n" +
    Buffer.concat([Buffer.from("ED"), keyId, sig]).toString("base64") +
    `\ntrusted comment: ${comment}\n${global.toString("base64")}\n`
  );
}

let offer = null;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), "zlm-update-ui-"));
  copy = join(folder, "zelmora");
  marker = join(folder, "ran.txt");
  copyFileSync(BIN, copy);
  chmodSync(copy, 0o755);
  srv = createServer((req, res) => {
    if (req.url.startsWith("/update.php")) {
      if (!offer) {
        res.writeHead(204);
        res.end();
        return;
      }
      const arch = new URL(req.url, base).searchParams.get("arch");
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          version: offer.version,
          notes: "تحسينات في العرض\nوإصلاحات",
          pub_date: "2026-12-16T00:00:00Z",
          platforms: {
            [`linux-${arch}`]: {
              url: `${base}/release`,
              signature: Buffer.from(signatureFile(offer.signed, offer.version)).toString("base64"),
            },
          },
        }),
      );
      return;
    }
    if (req.url === "/release") {
      res.writeHead(200, { "Content-Length": offer.file.length });
      res.end(offer.file);
      return;
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${srv.address().port}`;
  const services = join(folder, "services.json");
  writeFileSync(
    services,
    JSON.stringify({
      updateEndpoint: `${base}/update.php?target={{target}}&arch={{arch}}&current={{current_version}}`,
      updatePubkey: Buffer.from(publicFile).toString("base64"),
    }),
  );
  // zoom 1: page and window pixels agree, so the driver's clicks land where it aims
  const prepare = (root) => {
    const dir = join(root, "data", "com.zelmora.app", "zelmora");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "settings.json"), JSON.stringify({ uiZoom: 1 }));
  };
  ({ xvfb, driver, dataRoot, s } = await startProgram({ args: [`--services=${services}`], binary: copy, prepare }));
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
async function clickText(text) {
  await until(
    () =>
      s.exec(
        `document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
         const b = [...document.querySelectorAll('[data-testid=app-update] button')].find((x) => x.innerText.trim() === arguments[0]);
         if (b) b.setAttribute('data-e2e-pick', ''); return !!b;`,
        [text],
      ),
    `the button "${text}"`,
  );
  await clickCss(s, "[data-e2e-pick]");
}

describe("the update dialog", () => {
  test("a version not newer than the running one: up to date", async () => {
    offer = { version: "1.2.6", file: Buffer.from("x"), signed: Buffer.from("x") };
    await clickCss(s, "[data-testid=update-button]");
    await atState("noUpdate");
    assert.match(await dialogText(), /التطبيق محدّث بالفعل/);
    await clickText("حسناً");
    await until(async () => (await dialogState()) === null, "the dialog closed");
  });

  test("a release that does not match its signature ends in the error state; the copy stays", async () => {
    offer = {
      version: "1.3.0",
      file: Buffer.from(`#!/bin/sh\necho tampered > "${marker}"\n`),
      signed: Buffer.from(`#!/bin/sh\necho honest > "${marker}"\n`),
    };
    await clickCss(s, "[data-testid=update-button]");
    await atState("available");
    const offered = await dialogText();
    assert.match(offered, /يتوفر إصدار جديد/);
    assert.match(offered, /v1\.2\.6\s*←\s*v1\.3\.0/);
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
    offer = { version: "1.3.0", file: script, signed: script };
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
