// Time to first sound of an instrumental track that is streamed (not kept offline) from the
// stand-in data server over loopback: a 5 MB MP3 (218 s at 192 kb/s), measured in the console's
// page from the click on play to the first time the audio element's position is past 0; the
// median of N plays, each after a fresh page so nothing is reused; each run also prints when the
// whole file was in (the object address made). Also prints the track's size.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/instrumental-first-sound.mjs [runs]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bridgeOk, clickCss, finishOnboarding, startProgram, teardown, until } from "../tests/e2e/lib/harness.mjs";
import * as page from "../tests/e2e/lib/page.mjs";
import { signInStored } from "../tests/e2e/lib/account.mjs";
import { startStandin } from "../tests/standin/standin.mjs";
import { median } from "./lib/program.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const SONG = { id: "s9301", title: "ترنيمة بموسيقى تبث", verses: [["هلموا نرنم للرب"]], chorus: [] };
const folder = mkdtempSync(join(tmpdir(), "zlm-first-sound-"));
const mp3 = join(folder, "track.mp3");
execFileSync("ffmpeg", [
  "-loglevel",
  "error",
  ...["-f", "lavfi", "-i", "sine=frequency=440:duration=218"],
  ...["-c:a", "libmp3lame", "-b:a", "192k", mp3],
]);
const track = readFileSync(mp3);

const sb = await startStandin({ requireCaptcha: false });
const user = await sb.createUser({ email: "mina@example.com", password: "secret123" });
await sb.asUser(user.id, (c) => c.query("select set_my_details('EG', 'القاهرة', 'مار مرقس')"));
// not downloadable: the player streams it
const manifest = { distributors: {}, tracks: [{ songId: SONG.id, durationSec: 218, downloadable: false }] };
sb.route("GET", "/data/instrumentals/manifest.json", async (ctx) => ctx.send(200, manifest));
sb.route("GET", "/audio.php", async (ctx) => {
  if (!/^Bearer \S+$/.test(ctx.req.headers.authorization ?? "")) return ctx.send(401, { error: "no token" });
  ctx.send(200, track, { "Content-Type": "audio/mpeg", "Content-Length": String(track.length) });
});
const services = join(folder, "services.json");
writeFileSync(
  services,
  JSON.stringify({ cloudBackendUrl: sb.url, cloudPublishableKey: sb.publishableKey, dataServerUrl: sb.url }),
);

// Marks the first moment any audio element's position passes 0; the click on play in the same
// script, so the clock starts with the click.
const PLAY = `
  window.__firstSound = null;
  window.__wholeFile = null;
  const made = URL.createObjectURL;
  URL.createObjectURL = function (b) { if (window.__wholeFile === null) window.__wholeFile = performance.now(); return made.call(this, b); };
  const seen = (e) => { if (e.target.currentTime > 0 && window.__firstSound === null) window.__firstSound = performance.now(); };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () { this.addEventListener('timeupdate', seen); return play.call(this); };
  window.__clicked = performance.now();
  document.querySelector('[data-testid=instrumental-play]').click();
  return true;`;
const FIRST = "return window.__firstSound === null ? null : window.__firstSound - window.__clicked;";
const WHOLE = "return window.__wholeFile === null ? null : window.__wholeFile - window.__clicked;";

let started;
try {
  started = await startProgram({
    args: [`--services=${services}`],
    prepare: (root) => {
      // zoom 100 %: the driver's clicks land where they aim
      page.zoomOne(root);
      page.writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
    },
  });
  const { s } = started;
  await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1500, height: 900 });
  await finishOnboarding(s);
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    if (run === 0) await signInStored(s, sb, { email: "mina@example.com", password: "secret123" });
    else await s.exec("setTimeout(() => location.reload(), 50); return true;");
    await until(() => page.exists(s, "[data-testid=account-button] [data-testid=user-avatar]"), "signed in", 60000);
    await until(
      () => s.exec(`return !!document.querySelector('[data-song-id="${SONG.id}"] .text-violet-400');`),
      "the track listed",
      30000,
    );
    await clickCss(s, `[data-testid=hymn-list] [data-song-id="${SONG.id}"] > button`);
    await until(() => page.exists(s, "[data-testid=instrumental-play]"), "the player");
    await s.exec(PLAY);
    // the whole file in (the object address made), then the first sound
    const whole = await until(() => s.exec(WHOLE), "the whole file", 60000);
    console.log(`run ${run + 1}: whole file in after ${whole.toFixed(0)} ms`);
    const ms = await until(() => s.exec(FIRST), "the first sound", 60000);
    times.push(ms);
    console.log(`run ${run + 1}: first sound after ${ms.toFixed(0)} ms`);
    await s.exec("document.querySelector('[data-testid=instrumental-play]').click(); return true;");
  }
  console.log(
    `track ${(track.length / 1e6).toFixed(2)} MB; time to first sound, median of ${RUNS}: ${median(times).toFixed(0)} ms`,
  );
} finally {
  await teardown(started ?? {});
  await sb.stop();
  rmSync(folder, { recursive: true, force: true });
}
