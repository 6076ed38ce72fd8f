// Instrumental tracks in the real program against the stand-in backend and data server: signed in,
// a track downloads into the offline cache and the song shows "متاح بدون إنترنت"; with the server
// gone the cached track still plays, an uncached one fails with its snack, and the console works on.
// The stand-in answers the console's origin with Access-Control-Allow-Origin, as a data server must:
// the page's fetch of a track is cross-origin.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { bridgeOk, clickCss, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";
import { signInStored } from "./lib/account.mjs";
import { startStandin } from "../standin/standin.mjs";

const SONGS = [
  { id: "s9201", title: "ترنيمة بموسيقى محفوظة", verses: [["هلموا نرنم للرب"], ["نسبحه كل حين"]], chorus: [] },
  { id: "s9202", title: "ترنيمة بموسيقى أخرى", verses: [["باركي يا نفسي الرب"]], chorus: [] },
];
// not downloadable: the player streams it
const STREAMED = { id: "s9203", title: "ترنيمة بموسيقى تبث", verses: [["سبحوا الرب"]], chorus: [] };
const FLOAT = page.floatingPreset("pr-float", "الشاشة العائمة");
const MANIFEST = {
  distributors: {},
  tracks: [
    ...SONGS.map((song) => ({ songId: song.id, durationSec: 240, downloadable: true })),
    { songId: STREAMED.id, durationSec: 240, downloadable: false },
  ],
};
/** The streamed track's body: the first part trickled at once, the rest held until let go. */
const trickle = { sent: 0, firstPart: 0, release: null };

let sb, started, s, folder, track;
const audioRequests = [];
/** The query keys of each audio request: the session's token must not be among them. */
const audioQueryKeys = [];
const filesDir = () => page.filesDir(started.dataRoot);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "zlm-instr-"));
  const mp3 = join(folder, "track.mp3");
  execFileSync("ffmpeg", [
    "-loglevel",
    "error",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=240",
    "-c:a",
    "libmp3lame",
    "-b:a",
    "192k",
    mp3,
  ]);
  track = readFileSync(mp3);
  // about 40 s of sound, a sixth of the track
  trickle.firstPart = Math.floor(track.length / 6);

  sb = await startStandin({ requireCaptcha: false });
  const user = await sb.createUser({ email: "mina@example.com", password: "secret123" });
  // a complete profile: the profile gate stays away
  await sb.asUser(user.id, (c) => c.query("select set_my_details('EG', 'القاهرة', 'مار مرقس')"));
  sb.route("GET", "/data/instrumentals/manifest.json", async (ctx) => ctx.send(200, MANIFEST));
  sb.route("GET", "/audio.php", async (ctx) => {
    audioRequests.push(ctx.url.searchParams.get("f"));
    audioQueryKeys.push([...ctx.url.searchParams.keys()].join(","));
    if (!/^Bearer \S+$/.test(ctx.req.headers.authorization ?? "")) return ctx.send(401, { error: "no token" });
    if (ctx.url.searchParams.get("f") === `${STREAMED.id}.mp3`) {
      ctx.res.writeHead(200, { "Content-Type": "audio/mpeg", "Content-Length": String(track.length) });
      const piece = 16 * 1024;
      for (; trickle.sent < track.length; trickle.sent += piece) {
        if (trickle.sent >= trickle.firstPart) await trickle.release;
        else await new Promise((resolve) => setTimeout(resolve, 5));
        ctx.res.write(track.subarray(trickle.sent, trickle.sent + piece));
      }
      trickle.sent = track.length;
      return void ctx.res.end();
    }
    const known = SONGS.some((song) => `${song.id}.mp3` === ctx.url.searchParams.get("f"));
    if (!known) return ctx.send(404, { error: "no track" });
    ctx.send(200, track, { "Content-Type": "audio/mpeg", "Content-Length": String(track.length) });
  });
  const services = join(folder, "services.json");
  writeFileSync(
    services,
    JSON.stringify({ cloudBackendUrl: sb.url, cloudPublishableKey: sb.publishableKey, dataServerUrl: sb.url }),
  );
  const prepare = (root) => {
    page.writeFile(root, "settings.json", page.presetSettings([FLOAT]));
    page.writeFile(root, "songs_db.json", { version: 7, songs: [...SONGS, STREAMED] });
  };
  started = await startProgram({ args: [`--services=${services}`], prepare });
  s = started.s;
  await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1500, height: 900 });
  await finishOnboarding(s);
});

after(async () => {
  await teardown(started ?? {});
  await sb?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

/** Signed in as mina, through the session the client keeps. */
const signIn = () => signInStored(s, sb, { email: "mina@example.com", password: "secret123" });

const row = (id) => `[data-testid=hymn-list] [data-song-id="${id}"]`;
const snackText = () =>
  s.exec("return [...document.querySelectorAll('[data-testid=snack]')].map((e) => e.textContent).join(' | ');");
const playerState = () =>
  s.exec(
    `const p = document.querySelector('[data-testid=instrumental-player]');
     if (!p) return null;
     const clock = p.querySelector('.tabular-nums > span');
     return { title: p.innerText, state: p.querySelector('[data-testid=instrumental-play]').dataset.state,
              position: clock ? clock.textContent : '',
              offline: !!p.querySelector('[data-testid=instrumental-offline]'),
              download: !!p.querySelector('[data-testid=instrumental-download]') };`,
  );
const seconds = (clock) => {
  const [m, sec] = String(clock).split(":").map(Number);
  return m * 60 + sec;
};

/** The floating output's words, read through the host without moving the focus. */
const outputText = () =>
  page.inWindow(
    s,
    `output-${FLOAT.id}`,
    "const el = document.querySelector('[data-output-page] [data-layer-id=\"txt-main\"]'); return el ? el.innerText.trim() : null;",
  );
const press = (key) => page.press(s, [key]);
const hover = (css) => page.hover(s, css);

async function selectSong(id) {
  await clickCss(s, `${row(id)} > button`);
  await until(
    async () => (await playerState())?.title.includes(SONGS.find((x) => x.id === id).title),
    `player of ${id}`,
  );
}

test("a downloaded track is marked for offline use, and with the server gone it plays from the cache", async () => {
  await signIn();
  // the online manifest gave both songs their track (the row's violet mark)
  await until(
    () =>
      s.exec(
        "return SONGS_CSS.every((c) => document.querySelector(c + ' .text-violet-400'));".replace(
          "SONGS_CSS",
          JSON.stringify(SONGS.map((x) => row(x.id))),
        ),
      ),
    "the songs with their tracks",
    30000,
  );
  await until(() => page.exists(s, "[data-testid=account-button] [data-testid=user-avatar]"), "signed in");

  await selectSong(SONGS[0].id);
  await clickCss(s, "[data-testid=instrumental-player] [data-testid=instrumental-download]");
  await until(async () => (await playerState())?.offline, "the offline mark in the player", 30000).catch(async (e) => {
    throw new Error(`${e.message}; snack: ${await snackText()}`);
  });
  assert.ok(audioRequests.includes(`${SONGS[0].id}.mp3`));
  // the token went in the Authorization header; the address names the file only
  assert.deepEqual([...new Set(audioQueryKeys)], ["f"]);

  const index = JSON.parse(readFileSync(join(filesDir(), "instrumentals-cache.json"), "utf8"));
  assert.equal(index[SONGS[0].id].bytes, track.length);
  const file = join(filesDir(), "instrumentals", `${SONGS[0].id}.enc`);
  assert.ok(existsSync(file));
  // enciphered on disk: neither the bytes nor their base64 text in the clear
  const stored = readFileSync(file);
  assert.ok(!stored.includes(track.subarray(0, 64)));
  assert.ok(!stored.includes(Buffer.from(track.toString("base64").slice(0, 64))));

  await hover(row(SONGS[0].id));
  await until(
    () =>
      s.exec(
        `const m = document.querySelector(arguments[0] + ' [data-testid=instrumental-offline]');
         return !!m && getComputedStyle(m).visibility === 'visible' && m.title === 'متاح بدون إنترنت';`,
        [row(SONGS[0].id)],
      ),
    "the offline mark in the song's row",
  );
  screenshot(started.xvfb.display, "instrumentals-offline-mark");

  // the data server and backend go away: still listening, they cut every request off and keep it
  sb.set({ unreachable: true });
  const cutFrom = sb.cutRequests.length;
  await clickCss(s, "[data-testid=instrumental-play]");
  const first = await until(
    async () => {
      const p = await playerState();
      return p?.state === "playing" && seconds(p.position) >= 1 ? p : null;
    },
    "the cached track playing",
    20000,
  );
  const later = await until(
    async () => {
      const p = await playerState();
      return seconds(p.position) > seconds(first.position) ? p : null;
    },
    "the position moving on",
    10000,
  );
  assert.equal(later.state, "playing");
  screenshot(started.xvfb.display, "instrumentals-playing-offline");
  await clickCss(s, "[data-testid=instrumental-play]");

  // the uncached one fails with the snack and keeps its download button
  await selectSong(SONGS[1].id);
  await clickCss(s, "[data-testid=instrumental-player] [data-testid=instrumental-download]");
  const snack = await until(
    async () => {
      const t = await snackText();
      return /تعذّر تحميل الموسيقى/.test(t) ? t : null;
    },
    "the failure snack",
    30000,
  );
  // Its try (a preflight first, the token being a header) reached the server after the cached one
  // played: the cached one asked for nothing. The server keeps every try it cuts, so a request the
  // cached one made would be among them, ahead of this later one.
  const audioTries = () => sb.cutRequests.slice(cutFrom).filter((r) => r.path === "/audio.php");
  const uncached = `?f=${SONGS[1].id}.mp3`;
  await until(() => audioTries().some((r) => r.query === uncached), "the uncached track's try");
  assert.deepEqual(
    audioTries().filter((r) => r.query !== uncached),
    [],
    "the cached track asked the server",
  );
  assert.deepEqual([...new Set(audioTries().map((r) => r.query))], [uncached]);
  // the system still says it is online (only the server is gone): the download failed, not the line
  assert.match(snack, /تعذّر تحميل الموسيقى — حاول مرة أخرى/);
  assert.equal(
    await s.exec(
      "return document.querySelector('[data-testid=snack][data-kind=error]')?.textContent.includes('تعذّر تحميل الموسيقى');",
    ),
    true,
  );
  await until(async () => (await playerState())?.download, "the download button back");
  assert.equal((await playerState()).offline, false);

  // the console works on: the first song goes on air and a slide click changes the output
  await selectSong(SONGS[0].id);
  await clickCss(s, '[data-vindex="0"] button');
  await press("\uE007");
  await until(async () => (await outputText()) === SONGS[0].verses[0][0], "the first slide on air", 20000);
  await clickCss(s, '[data-vindex="1"] button');
  await until(async () => (await outputText()) === SONGS[0].verses[1][0], "the clicked slide on air", 20000);
});

test("a streamed track plays before its whole body has come", async () => {
  sb.set({ unreachable: false });
  let letGo;
  trickle.release = new Promise((resolve) => (letGo = resolve));
  await clickCss(s, `${row(STREAMED.id)} > button`);
  await until(async () => (await playerState())?.title.includes(STREAMED.title), "the streamed song's player");
  await clickCss(s, "[data-testid=instrumental-play]");
  try {
    await until(
      async () => {
        const p = await playerState();
        return p?.state === "playing" && seconds(p.position) >= 1;
      },
      "the streamed track playing",
      30000,
    ).catch(async (e) => {
      throw new Error(`${e.message}; snack: ${await snackText()}; sent ${trickle.sent} of ${track.length}`);
    });
    // the rest of the body is still held: the sound came from the first part alone
    assert.ok(trickle.sent <= trickle.firstPart + 16 * 1024, `sent ${trickle.sent}`);
    assert.ok(trickle.sent < track.length);
  } finally {
    letGo();
  }
  await until(() => trickle.sent === track.length, "the whole body sent", 30000);
  const at = seconds((await playerState()).position);
  await until(
    async () => {
      const p = await playerState();
      return p.state === "playing" && seconds(p.position) > at;
    },
    "the stream playing on",
    10000,
  );
  assert.deepEqual([...new Set(audioQueryKeys)], ["f"]);
  await clickCss(s, "[data-testid=instrumental-play]");
});
