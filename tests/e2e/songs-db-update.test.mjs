// Song-database updates in the real program against the stand-in data server: a published
// database, enciphered by the content tool, replaces the built-in songs at start and is stored with
// its published version; the next start loads it from disk and downloads nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";

import { finishOnboarding, newSession, startProgram, teardown, until } from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";
import { startStandin } from "../standin/standin.mjs";

const ROOT = resolve(import.meta.dirname, "../..");
const WEB = join(ROOT, "web");
const PUBLISHED = "2026.12-e2e";
const DB = {
  version: "its-own-version",
  songs: [
    { id: "s901", title: "ترنيمة منشورة أولى", verses: [["المقطع الأول"]] },
    { id: "s902", title: "ترنيمة منشورة ثانية", verses: [["المقطع الثاني"]] },
  ],
};

let sb, started, folder, services;
const downloads = [];
const filesDir = () => page.filesDir(started.dataRoot);

/** The database enciphered the way the content tool writes its files. */
function encipher(value) {
  const script = join(folder, "encipher.mts");
  writeFileSync(
    script,
    `import { encryptToText } from ${JSON.stringify(join(WEB, "content/encrypted.ts"))};\n` +
      `process.stdout.write(await encryptToText(${JSON.stringify(JSON.stringify(value))}));\n`,
  );
  return execFileSync("npx", ["tsx", "--import", "../tools/content/key-hook.mjs", script], { cwd: WEB }).toString();
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "zlm-songsdb-"));
  const enc = encipher(DB);
  sb = await startStandin({ requireCaptcha: false });
  sb.route("GET", "/data/songs/version.json", async (ctx) => ctx.send(200, { version: PUBLISHED, updatedAt: "" }));
  sb.route("GET", "/data/songs/db.enc.json", async (ctx) => {
    downloads.push(Date.now());
    ctx.send(200, { enc });
  });
  sb.route("GET", "/data/instrumentals/manifest.json", async (ctx) => ctx.send(200, { tracks: [] }));
  services = join(folder, "services.json");
  writeFileSync(services, JSON.stringify({ dataServerUrl: sb.url }));
  started = await startProgram({ args: [`--services=${services}`], prepare: page.zoomOne });
  await finishOnboarding(started.s);
});

after(async () => {
  await teardown(started ?? {});
  await sb?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const hymnTitles = (s) =>
  s.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);");
const published = (titles) => DB.songs.every((song) => titles.some((t) => t.includes(song.title)));

test("the published database replaces the built-in songs and is kept on disk under its published version", async () => {
  const { s } = started;
  const titles = await until(
    async () => {
      const t = await hymnTitles(s);
      return published(t) ? t : null;
    },
    "the published songs listed",
    30000,
  );
  assert.ok(!titles.some((t) => t.includes("الرب راعي فلا يعوزني")), "the built-in songs were replaced");
  await until(() => existsSync(join(filesDir(), "songs_version.json")), "songs_version.json");
  assert.deepEqual(JSON.parse(readFileSync(join(filesDir(), "songs_version.json"), "utf8")), { version: PUBLISHED });
  assert.match(readFileSync(join(filesDir(), "songs_db.json"), "utf8"), /^GZ1:/);
  assert.equal(downloads.length, 1);
  await s.close();

  // the next start: the stored database, the same version, nothing downloaded
  const again = await newSession(started.driver, started.dataRoot, [`--services=${services}`]);
  started.s = again;
  await until(async () => published(await hymnTitles(again)), "the stored songs after a restart", 30000);
  await until(() => sb.requests.filter((r) => r.path === "/data/songs/version.json").length >= 2, "the second check");
  // The operator's own check, asked after that one: it finds this computer's database current,
  // and a download the start's check led to would have come before its answer.
  await page.clickButtonIn(again, "[data-testid=songs-library]", "تحديث");
  await until(
    async () => (await page.textOf(again, "[data-testid=songs-db-update-line]")) === "تم التحديث بنجاح",
    "the dialog's check done",
  );
  assert.equal(downloads.length, 1, "downloaded again");
});
