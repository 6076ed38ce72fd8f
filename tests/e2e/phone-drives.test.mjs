// A Sunday from the phone and the Bible, in one program start: the phone page in
// Chromium opens the address of the remote dialog's QR code, takes the typed PIN, chooses a hymn,
// taps its slides and goes live, and the console and the output window follow each tap; a key in
// the console moves the phone's highlight; a verse chosen on the phone goes on air. Then a second
// scene goes on air full screen on the second monitor, and Bible passages found by reference and
// by words show on both outputs, right to left with their reference where the template puts it,
// in Arabic and English each in its own direction, and piece by piece under a word chunk, stepped
// by keys in the console and in the full-screen output. A hymn corrected and saved in the console's
// song editor shows corrected on the connected phone and on one that connects after. Last, the
// program is killed under the
// connected phone and started again on the same port: the phone asks for the new PIN, takes it
// and drives the console again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { isDeepStrictEqual } from "node:util";

import {
  SHOTS_DIR,
  UNTIL_FLOOR_MS,
  bridgeOk,
  clickCss,
  finishOnboarding,
  freeLanPort,
  mainPageReady,
  newSession,
  programPids,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import { clipped, layerText, orderFaults, readLayer } from "./lib/outputReading.mjs";
import * as page from "./lib/page.mjs";
import { languageLayer, presetSettings, songShown, songsRead, textOf, writeFile } from "./lib/page.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";

const requireWeb = createRequire(
  join(resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web")), "package.json"),
);
const { chromium } = requireWeb("playwright-core");
const jsQR = requireWeb("jsqr");

const SONG = {
  id: "s9001",
  title: "ترنيمة الراعي",
  verses: [["الرب راعيّ فلا يعوزني شيء"], ["في مراعٍ خضر يربضني"], ["يرد نفسي يهديني"]],
  chorus: ["هللويا هللويا للرب"],
};
// Slides: verse 1, chorus, verse 2, chorus, verse 3, chorus.
const SLIDES = [SONG.verses[0][0], SONG.chorus[0], SONG.verses[1][0], SONG.chorus[0], SONG.verses[2][0]];

// One Arabic and one English box over a plain colour (no video to hold the output's page), and
// the reference at the bottom left.
const TEMPLATE = {
  id: "tpl-two",
  name: "عربي وإنجليزي",
  defaultImageUrl: "",
  layers: [
    { id: "bg", type: "background", name: "الخلفية", visible: true, bgType: "color", bgColor: "#102040" },
    languageLayer("txt-ar", "arabic", 120, 420),
    languageLayer("txt-en", "english", 560, 360),
    // the default template's reference box
    defaultTemplate().layers.find((l) => l.id === "txt-ref"),
  ],
};
const scene = (id, name, screenTarget) => ({
  id,
  name,
  screenTarget,
  templateId: TEMPLATE.id,
  layerVisibility: {},
  isLive: false,
  screenMode: "current",
});
const FLOAT = scene("pr-float", "الشاشة العائمة", "external-window");
// Aimed in the console: a saved monitor target is re-aimed at start.
const FULL = scene("pr-full", "شاشة القاعة", "none");
const OUT = { float: `output-${FLOAT.id}`, full: `output-${FULL.id}` };
/** The outputs the Bible passages are checked on: the full screen goes on air before them. */
const LIVE = [OUT.float, OUT.full];
// The console's monitor and the hall's screen, of a size neither the console's nor a floating window's.
const SIZES = [
  { width: 1920, height: 1080 },
  { width: 1600, height: 900 },
];

let run, s, phone, context, port;
/** The PIN the phone first took. */
let firstPin = null;

before(async () => {
  port = await freeLanPort();
  const prepare = (root) => {
    writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
    writeFile(root, "templates.json", { version: 1, templates: [TEMPLATE] });
    writeFile(root, "settings.json", presetSettings([FLOAT, FULL]));
  };
  run = await startProgram({ args: [`--lan-port=${port}`], prepare, monitors: SIZES });
  s = run.s;
  await songsRead(run.dataRoot);
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  context = await launchPhone("phone-profile", { deviceScaleFactor: 2 });
  // the phone's waits bound a hang as the harness's own do, not at the browser library's 30 s
  context.setDefaultTimeout(UNTIL_FLOOR_MS);
  context.setDefaultNavigationTimeout(UNTIL_FLOOR_MS);
  phone = context.pages()[0] ?? (await context.newPage());
});

after(async () => {
  await context?.close().catch(() => {});
  await teardown(run ?? {});
});

const exec = (script, args = []) => s.exec(script, args);
/** The console's selected slide (its running index), or null. */
const activeSlide = () =>
  exec(
    "const e = document.querySelector('[data-vindex] [data-active]'); return e ? Number(e.closest('[data-vindex]').dataset.vindex) : null;",
  );
/** A verse's text in the Bible the console handed the phone. */
const verseText = (book, chapter, verse) =>
  phone.evaluate(
    ([book, chapter, verse]) =>
      JSON.parse(localStorage.getItem("zlm_bible"))
        .find((b) => b.name === book)
        ?.chapters.find((c) => c.chapter === chapter)
        ?.verses.find((v) => v.verse === verse)?.text ?? null,
    [book, chapter, verse],
  );
/** The phone's highlighted slide row, or null. */
const phoneSlide = () =>
  phone.evaluate(() => {
    const r = document.querySelector("#songsBody .row.slide.hl");
    return r ? Number(r.dataset.idx) : null;
  });
/** A key-down in the console's page, as the operator's key reaches it (the focus stays where it is). */
const key = (k) =>
  exec(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true })); return true;",
    [k],
  );
const shows = (label, layer, want, what) =>
  until(async () => (await layerText(s, label, layer)) === want, `${what} on ${label}`, 20000);

/** Reads the QR image of the open dialog back as pixels (drawn over black: it is white on clear) and decodes it. */
// A phone in Chromium with a fresh profile of its own; the sandbox needs a user other than root.
function launchPhone(profile, extra = {}) {
  return chromium.launchPersistentContext(join(run.dataRoot, profile), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), "--disable-gpu", "--no-first-run"],
    viewport: { width: 390, height: 844 },
    isMobile: true,
    hasTouch: true,
    ...extra,
  });
}

async function qrLink() {
  const src = await until(
    () =>
      exec(
        "const i = document.querySelector('[data-testid=remote-qr] img'); return i && i.complete && i.naturalWidth ? i.src : null;",
      ),
    "the QR image",
  );
  const pixels = await s.execAsync(
    `const [src, done] = arguments; const img = new Image();
     img.onload = () => { const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
       const g = c.getContext('2d'); g.fillStyle = '#000'; g.fillRect(0, 0, c.width, c.height); g.drawImage(img, 0, 0);
       const d = g.getImageData(0, 0, c.width, c.height).data; let b = '';
       for (let i = 0; i < d.length; i += 8192) b += String.fromCharCode(...d.subarray(i, i + 8192));
       done({ w: c.width, h: c.height, data: btoa(b) }); };
     img.src = src;`,
    [src],
  );
  const decoded = jsQR(new Uint8ClampedArray(Buffer.from(pixels.data, "base64")), pixels.w, pixels.h);
  assert.ok(decoded?.data, "the QR code decodes");
  return new URL(decoded.data);
}

describe("a phone drives the program", () => {
  test("the QR's address, the typed PIN, a hymn, taps and go-live: the console and the output follow", async () => {
    await songShown(s);
    await clickCss(s, "button[title='التحكم عن بُعد']");
    const link = await qrLink();
    const pin = await until(async () => {
      const t = await textOf(s, "[data-testid=remote-pin]");
      return /^\d{4}$/.test(t ?? "") ? t : null;
    }, "the dialog's PIN");
    assert.equal(link.searchParams.get("pin"), pin);
    assert.equal(link.port, String(port));
    firstPin = pin;

    // The operator reads the PIN off the screen: the phone opens the QR's address without it and types it.
    // the server listens on the network once the dialog has opened it
    await until(
      () =>
        fetch(link.origin).then(
          (r) => r.status === 200,
          () => false,
        ),
      "the phone page at the QR's address",
    );
    await phone.goto(`${link.origin}${link.pathname}`);
    await phone.waitForSelector("#gate:not([hidden])");
    await phone.locator("#pinInput").fill(pin);
    await phone.locator("#pinGo").tap();
    await phone.waitForFunction(() => document.getElementById("connLabel").textContent === "متصل");
    await until(async () => (await textOf(s, "[data-testid=remote-badge]")) === "1 جهاز", "the badge of one phone");
    await clickCss(s, "[data-testid=lan-remote-close]");

    await phone.locator(`#songsBody .row.song[data-id="${SONG.id}"]`).tap();
    await phone.waitForSelector("#songsBody .row.slide");
    assert.equal(await phone.locator("#songsBody .row.slide").count(), 6);

    await phone.locator('#songsBody .row.slide[data-idx="0"]').tap();
    await until(async () => (await activeSlide()) === 0, "slide 1 selected in the console");
    await phone.locator("#live").tap();
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(OUT.float),
      "the output window",
    );
    await shows(OUT.float, "txt-ar", SLIDES[0], "the first slide");
    await phone.waitForSelector("body.is-live");
    // Next, then previous, by tapping the rows.
    for (const i of [1, 2, 1]) {
      await phone.locator(`#songsBody .row.slide[data-idx="${i}"]`).tap();
      await until(async () => (await activeSlide()) === i, `slide ${i + 1} selected in the console`);
      await shows(OUT.float, "txt-ar", SLIDES[i], `slide ${i + 1}`);
    }

    // A key in the console: the phone's highlight follows the push.
    await key("ArrowDown");
    await until(async () => (await activeSlide()) === 2, "the console on slide 3");
    await shows(OUT.float, "txt-ar", SLIDES[2], "slide 3 from the console");
    await until(async () => (await phoneSlide()) === 2, "the phone's highlight on slide 3");
    await key("ArrowUp");
    await until(async () => (await phoneSlide()) === 1, "the phone's highlight back on slide 2");
    await shows(OUT.float, "txt-ar", SLIDES[1], "slide 2 from the console");
  });

  test("a Bible verse chosen on the phone goes on air", async () => {
    await phone.locator("#tabBible").tap();
    // the first book, Genesis
    const first = phone.locator("#bibleBody .row.book").first();
    const genesis = (await first.locator(".title").innerText()).trim();
    await first.tap();
    await phone.locator("#bibleBody .cell", { hasText: /^1$/ }).first().tap();
    const row = phone.locator('#bibleBody .row.verse[data-verse="3"]');
    const verse = await verseText(genesis, 1, 3);
    assert.match(verse, /نور/);
    await row.tap();
    await until(
      async () => new RegExp(`^${genesis}\\s*1\\b`).test((await textOf(s, "[data-slides-title]")) ?? ""),
      "Genesis 1 in the console",
    );
    await until(async () => (await activeSlide()) === 2, "verse 3 selected in the console");
    await shows(OUT.float, "txt-ar", verse, "Genesis 1:3");
    await page.settled(s);
    await phone.screenshot({ path: join(SHOTS_DIR, "phone-drives-phone.png") });
  });
});

// ---- the Bible on the outputs ------------------------------------------------------------------

const SEARCH = 'input[placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."]';

/** Types into the library's search box and opens the Bible result of that chapter. */
async function searchChapter(query, title) {
  await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
  const box = await page.byCss(s, SEARCH);
  await page.clickElement(s, box);
  await exec("const i = document.querySelector(arguments[0]); i.select(); return true;", [SEARCH]);
  await page.typeKeys(s, query);
  const row = await until(
    () =>
      exec(
        "return [...document.querySelectorAll('[data-result-kind=bible] > button span.truncate')].some((b) => b.innerText.trim() === arguments[0]) || null;",
        [title],
      ),
    `the Bible result ${title} for ${query}`,
    10000,
  );
  assert.ok(row);
  await page.clickElement(
    s,
    await page.markFirst(s, "[data-result-kind=bible] > button span.truncate", page.exactly(title)),
  );
  await until(async () => ((await textOf(s, "[data-slides-title]")) ?? "").startsWith(title), `${title} opened`);
}

/** Both outputs show `ar` in the Arabic box, right to left, in Tajawal, uncut, with `ref` at the template's place. */
async function onBothOutputs(ar, ref, what) {
  for (const label of LIVE) {
    await shows(label, "txt-ar", ar, what);
    const r = await readLayer(s, label, "txt-ar");
    assert.deepEqual(orderFaults(r, "rtl"), [], `${what} on ${label}`);
    assert.match(r.font, /Tajawal/);
    assert.ok(r.tajawal, "Tajawal loaded");
    assert.ok(!clipped(r), `${what} cut off on ${label}`);
    const rf = await until(async () => {
      const x = await readLayer(s, label, "txt-ref");
      return x?.text === ref ? x : null;
    }, `the reference ${ref} on ${label}`);
    // x 72, y 960, 760 × 72 of the 1920 × 1080 design, the words at its bottom left
    const sx = r.page.width / 1920;
    const sy = r.page.height / 1080;
    assert.ok(Math.abs(rf.box.left - 72 * sx) < 2 && Math.abs(rf.box.bottom - 1032 * sy) < 2, JSON.stringify(rf.box));
    // its words at the box's left, on its lower half
    const ink = rf.ink;
    const mid = (rf.box.top + rf.box.bottom) / 2;
    assert.ok(
      ink.left - rf.box.left < 2 && ink.bottom > mid && ink.bottom <= rf.box.bottom + 1,
      `the reference's words at ${JSON.stringify(ink)} in ${JSON.stringify(rf.box)}`,
    );
  }
}

/** What the output page measures of itself. */
const viewport = (label) => page.inWindow(s, label, "return { width: innerWidth, height: innerHeight };");
const xdo = (...a) => execFileSync("xdotool", a, { env: { ...process.env, DISPLAY: run.xvfb.display } });

describe("a Bible passage on a live output", () => {
  test("a second scene aimed at the second monitor goes on air full screen over it", async () => {
    const [, hall] = run.xvfb.monitors;
    await clickCss(s, `[role=tab][data-preset-id=${FULL.id}]`);
    await until(
      () =>
        exec("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.presetId === arguments[0];", [
          FULL.id,
        ]),
      "the hall's scene chosen",
    );
    await clickCss(s, "[data-testid=screen-target-button]");
    await page.clickElement(s, await page.byXpath(s, "//div[@role='menu']//button[contains(., 'DUMMY1')]"));
    await until(
      async () => ((await page.innerTextOf(s, "[data-testid=screen-target-button]")) ?? "").includes("DUMMY1"),
      "the second monitor chosen",
    );
    await clickCss(s, "[data-testid=go-live]");
    const index = (await bridgeOk(s, "plugin:window|available_monitors")).findIndex(
      (m) => m.position.x === hall.x && m.position.y === hall.y,
    );
    assert.ok(index > 0, "the host lists the second monitor");
    // GDK has the window over that monitor (laid there by the program: no window manager here),
    // and the page's viewport is the whole monitor.
    await until(async () => {
      const g = await bridgeOk(s, "plugin:window|gdk_state", { label: OUT.full });
      const v = await viewport(OUT.full);
      const seen = { full: g.fullscreen || g.laidByHand, mapped: g.mapped, monitor: g.monitor, ...g.inner, view: v };
      const want = {
        full: true,
        mapped: true,
        monitor: index,
        ...hall,
        view: { width: hall.width, height: hall.height },
      };
      if (!isDeepStrictEqual(seen, want)) throw new Error(JSON.stringify(seen));
      return true;
    }, "the full-screen output over the second monitor");
    // the slide on air on the floating output shows there too
    const onAir = await layerText(s, OUT.float, "txt-ar");
    assert.ok(onAir);
    await shows(OUT.full, "txt-ar", onAir, "the slide on air");
  });

  test("found by reference and by words, on the floating and the full-screen outputs", async () => {
    await searchChapter("يوحنا 1", "يوحنا 1");
    await page.clickElement(s, await page.byCss(s, "[data-vindex='0'] button"));
    const john11 = await verseText("يوحنا", 1, 1);
    assert.match(john11, /في البدء كان الكلمة/);
    verseWords = john11.split(/\s+/);
    await onBothOutputs(john11, "يوحنا 1:1", "John 1:1");

    await searchChapter("هكذا أحب الله العالم", "يوحنا 3");
    await page.clickElement(s, await page.byCss(s, "[data-vindex='15'] button"));
    const john316 = await verseText("يوحنا", 3, 16);
    assert.match(john316, /لأنه هكذا أحب الله العالم/);
    await onBothOutputs(john316, "يوحنا 3:16", "John 3:16");

    // The English companion: its own box, left to right.
    for (const label of LIVE) {
      const en = await until(async () => {
        const r = await readLayer(s, label, "txt-en");
        return r && /^For God so loved the world/.test(r.text) ? r : null;
      }, `the English verse on ${label}`);
      assert.deepEqual(orderFaults(en, "ltr"), [], `English on ${label}`);
      assert.ok(!clipped(en), `English cut off on ${label}`);
      const ar = await readLayer(s, label, "txt-ar");
      assert.deepEqual(orderFaults(ar, "rtl"), [], `Arabic beside English on ${label}`);
    }
    await page.settled(s);
    screenshot(run.xvfb.display, "phone-drives-bible-bilingual", run.xvfb.size);
  });

  test("under a word chunk of 6, ArrowDown shows the verse's next piece", async () => {
    await clickCss(s, "[data-tour=sidebar] [data-section=bible]");
    // The floating output lies over part of the console: these are clicked in the page, not
    // through the pointer, which would land on the output.
    const press = (css, pattern) =>
      until(
        () =>
          exec(
            "const e = [...document.querySelectorAll(arguments[0])].find((x) => new RegExp(arguments[1]).test(x.innerText.trim() || x.title)); if (e) e.click(); return !!e;",
            [css, pattern],
          ),
        `${css} ${pattern}`,
      );
    await press("[data-bible-list] button", "^يوحنا$");
    await press("[data-bible-list] button", "^1$");
    await until(async () => ((await textOf(s, "[data-piece-count]")) ?? "") !== "", "John 1 in the chapter view");
    await press("button[title='6 كلمات لكل شريحة']", ".");
    await press("[data-piece-index='0'] button", ".");
    const pieces = piecesOf(john11Words(), 6);
    assert.ok(pieces.length >= 2, "the verse has two pieces at least");
    for (const [i, piece] of pieces.entries()) {
      if (i > 0) await key("ArrowDown");
      for (const label of LIVE) await shows(label, "txt-ar", piece, `piece ${i + 1}`);
      const r = await readLayer(s, OUT.float, "txt-ar");
      assert.deepEqual(orderFaults(r, "rtl"), []);
      assert.equal(await layerText(s, OUT.float, "txt-ref"), "يوحنا 1:1");
      if (i === 1) {
        await page.settled(s);
        screenshot(run.xvfb.display, "phone-drives-bible-chunk", run.xvfb.size);
      }
    }

    // Real keys through the X server into the full-screen output, focused as the operator's
    // click would: back a piece and on again, on both outputs.
    await until(async () => {
      await bridgeOk(s, "plugin:window|set_focus", { label: OUT.full });
      return (await bridgeOk(s, "plugin:window|gdk_state", { label: OUT.full })).focused;
    }, "the full-screen output focused");
    for (const [k, i] of [
      ["Up", pieces.length - 2],
      ["Down", pieces.length - 1],
    ]) {
      xdo("key", k);
      for (const label of LIVE) await shows(label, "txt-ar", pieces[i], `piece ${i + 1} from the output's ${k}`);
      assert.deepEqual(orderFaults(await readLayer(s, OUT.full, "txt-ar"), "rtl"), []);
    }
  });
});

/** Groups of n words; a last group shorter than half of n joins the one before it. */
function piecesOf(words, n) {
  const groups = [];
  for (let i = 0; i < words.length; i += n) groups.push(words.slice(i, i + n));
  if (groups.length >= 2 && groups.at(-1).length < Math.ceil(n / 2)) groups.at(-2).push(...groups.pop());
  return groups.map((g) => g.join(" "));
}

let verseWords = null;
/** John 1:1's words, as the console's first tile showed them. */
function john11Words() {
  assert.ok(verseWords, "John 1:1 was read");
  return verseWords;
}

// ---- a hymn corrected during the service ---------------------------------------------------------

const EDITOR = "[data-testid=song-editor]";
const HYMN_ROW = `[data-testid=hymn-list] [data-song-id="${SONG.id}"]`;
/** What a phone shows of the hymn: its row's title and first line, and, when open, its crumb and first slide. */
const phoneHymn = (p) =>
  p.evaluate((id) => {
    const row = document.querySelector(`#songsBody .row.song[data-id="${id}"]`);
    const slide = document.querySelector('#songsBody .row.slide[data-idx="0"] .body');
    return {
      title: row?.querySelector(".title")?.textContent ?? null,
      sub: row?.querySelector(".sub")?.textContent ?? null,
      crumb: document.getElementById("songsCrumb").textContent,
      slide: slide?.textContent ?? null,
    };
  }, SONG.id);

describe("a hymn corrected in the console", () => {
  let second;
  after(() => second?.close().catch(() => {}));

  test("the phone shows the corrected text and title, and so does a phone that connects afterwards", async () => {
    const fixed = { title: "ترنيمة الراعي الصالح", text: "الرب راعيّ فلا يعوزني شيء أبدًا" };
    // The phone holds the hymn's slides open as they were.
    await phone.locator("#tabSongs").tap();
    if ((await phone.locator("#songsBody .row.slide").count()) === 0)
      await phone.locator(`#songsBody .row.song[data-id="${SONG.id}"]`).tap();
    await until(async () => (await phoneHymn(phone)).slide === SLIDES[0], "the hymn's first slide on the phone");

    // The operator opens the hymn in the song editor from its row, corrects title and first slide and saves.
    if (!(await page.exists(s, "[data-testid=hymn-list]")))
      await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
    const edit = `${HYMN_ROW} button[aria-label="تعديل"]`;
    await until(async () => {
      await page.hover(s, "[data-testid=songs-library] input, [data-testid=songs-library]");
      await page.hover(s, HYMN_ROW);
      return exec("return getComputedStyle(document.querySelector(arguments[0])).visibility === 'visible';", [edit]);
    }, "the hymn row's buttons under the pointer");
    await clickCss(s, edit);
    await until(() => page.exists(s, "#song-editor-title"), "the song editor");
    for (const [css, value] of [
      ["#song-editor-title", fixed.title],
      [`${EDITOR} textarea`, fixed.text],
    ]) {
      await clickCss(s, css);
      await page.press(s, ["a"], ["Control"]);
      await page.typeKeys(s, value);
    }
    assert.deepEqual(
      await exec(
        "return [document.querySelector('#song-editor-title').value, document.querySelector(arguments[0]).value];",
        [`${EDITOR} textarea`],
      ),
      [fixed.title, fixed.text],
      "the editor's fields as typed",
    );
    await page.clickMatching(s, `${EDITOR} button`, page.exactly("حفظ"));
    await until(async () => !(await page.exists(s, EDITOR)), "the editor closed");

    // The connected phone shows the hymn as it is now.
    await until(async () => {
      const seen = await phoneHymn(phone);
      return seen.slide === fixed.text && seen.crumb.includes(fixed.title);
    }, "the corrected hymn on the connected phone");
    await phone.locator("#songsBack").tap();
    await until(
      async () =>
        isDeepStrictEqual(await phoneHymn(phone), { title: fixed.title, sub: fixed.text, crumb: "", slide: null }),
      "the corrected hymn in the connected phone's list",
    );

    // A second phone, with nothing kept from before, opens the address while the first stays
    // connected (the program answers it from the state it keeps for the phones).
    second = await launchPhone("phone-two-profile");
    second.setDefaultTimeout(UNTIL_FLOOR_MS);
    second.setDefaultNavigationTimeout(UNTIL_FLOOR_MS);
    const other = second.pages()[0] ?? (await second.newPage());
    await other.goto(`${new URL(phone.url()).origin}/?pin=${firstPin}`);
    await other.waitForFunction(() => document.getElementById("connLabel").textContent === "متصل");
    await until(async () => (await phoneHymn(other)).title !== null, "the hymn on the second phone");
    assert.deepEqual(await phoneHymn(other), { title: fixed.title, sub: fixed.text, crumb: "", slide: null });
    await other.locator(`#songsBody .row.song[data-id="${SONG.id}"]`).tap();
    await until(async () => (await phoneHymn(other)).slide === fixed.text, "the corrected slide on the second phone");
    await other.screenshot({ path: join(SHOTS_DIR, "phone-drives-corrected-hymn.png") });
    await second.close();
    second = null;
    assert.equal(await phone.evaluate(() => document.getElementById("connLabel").textContent), "متصل");
  });
});

// ---- a restart under the phone -----------------------------------------------------------------

describe("a phone across a restart of the program", () => {
  test("after a kill -9 and a start on the same port, the phone asks for the new PIN, takes it and drives again", async () => {
    assert.ok(firstPin, "the phone took a PIN before");
    const connLabel = () => phone.evaluate(() => document.getElementById("connLabel").textContent);
    assert.equal(await connLabel(), "متصل");
    // The phone's PIN checks that find no program: the start waits for one, so that the phone's
    // retry after a refused check is on the road however quick the start is.
    const refused = [];
    const onFailed = (r) => /\/check\?/.test(r.url()) && refused.push(r.url());
    phone.on("requestfailed", onFailed);
    const [pid] = programPids(run.driver);
    process.kill(pid, "SIGKILL");
    await until(() => !programPids(run.driver).includes(pid), "the program gone");
    // The phone sees its console gone.
    await until(async () => (await connLabel()) === "غير متصل", "the phone disconnected");
    await until(() => refused.length > 0, "a check of the phone refused while no program runs");
    phone.off("requestfailed", onFailed);
    await s.close();
    s = run.s = await newSession(run.driver, run.dataRoot, [`--lan-port=${port}`]);
    await mainPageReady(s);
    await finishOnboarding(s);
    await songShown(s);

    // The operator opens the remote dialog (the server listens on the network from then on) and
    // reads the PIN. A start may draw the PIN the phone holds: a new one then, as the operator
    // would ask for, so that the phone's is wrong either way.
    await clickCss(s, "button[title='التحكم عن بُعد']");
    const dialogPin = () =>
      until(async () => {
        const t = await textOf(s, "[data-testid=remote-pin]");
        return /^\d{4}$/.test(t ?? "") ? t : null;
      }, "the dialog's PIN");
    let pin = await dialogPin();
    if (pin === firstPin) {
      await clickCss(s, "[data-testid=remote-new-pin]");
      await clickCss(s, "[data-testid=remote-confirm-yes]");
      await until(
        async () => (await textOf(s, "[data-testid=remote-pin]")) !== firstPin,
        "a PIN other than the phone's",
      );
      pin = await dialogPin();
    }
    assert.equal(pin, await bridgeOk(s, "get_remote_pin"));
    const link = await qrLink();
    assert.equal(link.port, String(port));

    // The phone, still on its page, tries its old PIN again by itself and is shown its gate.
    await until(() => phone.locator("#gate").isVisible(), "the phone's PIN gate");
    assert.equal(await phone.locator("#pinErr").innerText(), "رمز غير صحيح — ربما تغيّر في التطبيق");
    await phone.locator("#pinInput").fill(pin);
    await phone.locator("#pinGo").tap();
    await until(async () => (await connLabel()) === "متصل", "the phone connected");
    assert.equal(await phone.locator("#gate").isHidden(), true);
    await until(async () => (await textOf(s, "[data-testid=remote-badge]")) === "1 جهاز", "the badge of one phone");
    await clickCss(s, "[data-testid=lan-remote-close]");

    // It drives the new console: the hymn's slides tapped, each selected there.
    await phone.locator("#tabSongs").tap();
    // the list, or the hymn's slides where the phone left them
    await until(
      async () =>
        (await phone.locator(`#songsBody .row.song[data-id="${SONG.id}"], #songsBody .row.slide`).count()) > 0,
      "the phone's hymns",
    );
    if ((await phone.locator("#songsBody .row.slide").count()) === 0)
      await phone.locator(`#songsBody .row.song[data-id="${SONG.id}"]`).tap();
    await until(async () => (await phone.locator("#songsBody .row.slide").count()) > 0, "the hymn's slides");
    for (const i of [2, 0]) {
      await phone.locator(`#songsBody .row.slide[data-idx="${i}"]`).tap();
      await until(async () => (await activeSlide()) === i, `slide ${i + 1} selected in the new console`);
      await until(async () => (await phoneSlide()) === i, `the phone's highlight on slide ${i + 1}`);
    }
    await phone.screenshot({ path: join(SHOTS_DIR, "phone-drives-after-restart.png") });
  });
});
