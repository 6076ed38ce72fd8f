// What the suites do on the program's pages, the same way everywhere: the files folder and its
// prepared settings, finding elements by CSS, XPath or text, real clicks, keys and hovers, the
// page at rest, a script run in another window.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { bridgeOk, clickCss, clickElement, ELEMENT, hangStacks, programPids, SHOTS_DIR, until } from "./harness.mjs";

export { clickCss, clickElement, ELEMENT, nextFrames, restingPoint, settled } from "./harness.mjs";

/** WebDriver key codes by name; other keys are sent as they are. */
export const KEY = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Backspace: "\uE003",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
  Control: "\uE009",
  Shift: "\uE008",
};

// ---- the files folder ------------------------------------------------------------------------

/** A folder of the program's data under a data root ("zelmora" its files, "slides" its page cache). */
export const appData = (root, ...parts) => join(root, "data", "com.zelmora.app", ...parts);

/** The folder of the program's own files (settings.json, songs_db.json, templates.json …). */
export const filesDir = (root) => appData(root, "zelmora");

/** Writes one of the program's files before it starts (objects as JSON); returns its path. */
export function writeFile(root, name, content) {
  mkdirSync(filesDir(root), { recursive: true });
  const path = join(filesDir(root), name);
  writeFileSync(path, typeof content === "string" ? content : JSON.stringify(content));
  return path;
}

export const readJson = (root, name) => JSON.parse(readFileSync(join(filesDir(root), name), "utf8"));

/** Settings of an operator who set the interface zoom to 100 %: page and window pixels agree, so
 *  the driver's clicks land where the page's boxes are. `extra` joins the settings. */
export const zoomOne = (root, extra = {}) => writeFile(root, "settings.json", { uiZoom: 1, ...extra });

/** A number the web app's source exports (`export const NAME = 1_500;`): a suite follows the
 *  program's own delays and limits instead of restating them. `file` is relative to web/. */
export function webConstant(file, name) {
  const src = readFileSync(join(import.meta.dirname, "../../../web", file), "utf8");
  const m = src.match(new RegExp(`export const ${name} = ([\\d_]+);`));
  if (!m) throw new Error(`no number ${name} in web/${file}`);
  return Number(m[1].replaceAll("_", ""));
}

/** The interface zoom a step by Ctrl and the key ("=" up, "-" down), as the console's key handler hears it. */
export const ZOOM_KEY =
  "window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, bubbles: true })); return true;";

/**
 * A save of our own: the console's zoom a step up and back, each awaited in settings.json. The
 * saver writes all it holds, so a change made before is in the file once these are; the zoom
 * ends where it was, where the clicks land. Resolves with the two texts saved.
 */
export async function zoomThereAndBack(s, root) {
  const text = () => readFileSync(join(filesDir(root), "settings.json"), "utf8");
  const zoom = (t) => JSON.parse(t).uiZoom;
  const start = zoom(text());
  const saved = (what, ok) =>
    until(() => {
      const t = text();
      return ok(zoom(t)) && t;
    }, what);
  await s.exec(ZOOM_KEY, ["="]);
  const up = await saved("a zoom step saved", (z) => z > start);
  await s.exec(ZOOM_KEY, ["-"]);
  return [up, await saved("the step back saved", (z) => z === start)];
}

/** Whether two settings texts hold the same, the interface zoom aside. */
export function sameBesideZoom(a, b) {
  const { uiZoom: _a, ...x } = JSON.parse(a);
  const { uiZoom: _b, ...y } = JSON.parse(b);
  return JSON.stringify(x) === JSON.stringify(y);
}

/** A scene shown in a floating window with the default template. */
export const floatingPreset = (id, name, extra = {}) => ({
  id,
  name,
  screenTarget: "external-window",
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive: false,
  screenMode: "current",
  ...extra,
});

/** Settings with these scenes, the first active, no transition, the advanced layout, zoom 1. */
export const presetSettings = (presets, extra = {}) => ({
  version: 1,
  uiZoom: 1,
  outputPresets: presets,
  activePresetId: presets[0].id,
  transitionType: "none",
  appMode: "advanced",
  ...extra,
});

/** The console has read a prepared plain song database: it writes it back enciphered at once. */
export function songsRead(root, ms = 20000) {
  return until(
    () =>
      !readFileSync(join(filesDir(root), "songs_db.json"), "utf8")
        .trimStart()
        .startsWith("{"),
    "songs read",
    ms,
  );
}

/** The console shows a chosen song with its slides: the keys act on them from now on. */
export function songShown(s, ms = 20000) {
  return until(
    () =>
      s.exec(
        "const t = document.querySelector('[data-testid=song-title]'); return !!(t && t.textContent.trim()) && !!document.querySelector('[data-slides-body] [data-slide-badge]');",
      ),
    "a song with its slides",
    ms,
  );
}

// ---- finding -----------------------------------------------------------------------------------

/** The first element found `using` (a WebDriver locator strategy), or null. */
export async function find(s, using, value) {
  const found = await s.post("/elements", { using, value });
  return found.length ? found[0][ELEMENT] : null;
}

export const byCss = (s, css, ms) => until(() => find(s, "css selector", css), css, ms);
export const byXpath = (s, xpath, ms) => until(() => find(s, "xpath", xpath), xpath, ms);

/** The first `tag` whose own text is `text` (or holds it, with `contains`). */
export const byText = (s, text, { tag = "button", contains = false, ms } = {}) =>
  byXpath(
    s,
    contains ? `//${tag}[contains(normalize-space(.), "${text}")]` : `//${tag}[normalize-space(.)="${text}"]`,
    ms,
  );

export const exists = (s, css) => s.exec("return !!document.querySelector(arguments[0]);", [css]);

/** The first match's textContent, or null. */
export const textOf = (s, css) =>
  s.exec("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]);

/** The first match's rendered text (innerText), or null. */
export const innerTextOf = (s, css) =>
  s.exec("const e = document.querySelector(arguments[0]); return e ? e.innerText : null;", [css]);

/** Marks the first element matching css whose trimmed text matches the pattern; resolves to it. */
export async function markFirst(s, css, pattern) {
  await until(
    () =>
      s.exec(
        `document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
         const e = [...document.querySelectorAll(arguments[0])].find((x) => new RegExp(arguments[1]).test(x.innerText.trim()));
         if (e) { e.setAttribute('data-e2e-pick', ''); e.scrollIntoView({ block: 'center' }); } return !!e;`,
        [css, pattern],
      ),
    `${css} "${pattern}"`,
  );
  return byCss(s, "[data-e2e-pick]");
}

/** A pattern for markFirst that matches exactly this text. */
export const exactly = (text) => `^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;

// ---- acting --------------------------------------------------------------------------------------

/** A real click on the first element matching css, once nothing covers it (see clickElement). */
export const clickFirst = async (s, css, ms) => clickElement(s, await byCss(s, css, ms));

/** A real click on the first `tag` whose text is `text` (see byText). */
export const clickText = async (s, text, options) => clickElement(s, await byText(s, text, options));

/** A real click (by `click(s, css)`) on the button of `scope` whose trimmed textContent is exactly `label`. */
export async function clickButtonIn(s, scope, label, { click = clickFirst } = {}) {
  await until(
    () =>
      s.exec(
        `document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
         const el = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === arguments[1]);
         if (!el) return false;
         el.setAttribute('data-e2e-target', '');
         el.scrollIntoView({ block: 'center' });
         return true;`,
        [scope, label],
      ),
    `a button "${label}" in ${scope}`,
  );
  await click(s, "[data-e2e-target]");
}

/** A real click, once it is at rest, on the first element matching css whose text matches the pattern. */
export async function clickMatching(s, css, pattern) {
  await markFirst(s, css, pattern);
  await clickCss(s, "[data-e2e-pick]");
}

/** Real key presses in the current window, `mods` held around each key. */
export async function press(s, keys, mods = []) {
  const actions = [];
  for (const k of keys) {
    const v = KEY[k] ?? k;
    for (const m of mods) actions.push({ type: "keyDown", value: KEY[m] ?? m });
    actions.push({ type: "keyDown", value: v }, { type: "keyUp", value: v });
    for (const m of [...mods].reverse()) actions.push({ type: "keyUp", value: KEY[m] ?? m });
  }
  await s.post("/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

/** Types text into the focused element, a key a character. */
export async function typeKeys(s, value) {
  const actions = [];
  for (const ch of value) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await s.post("/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

/** Moves the pointer onto the first element matching css (its hover actions show). */
export async function hover(s, css) {
  const found = await until(async () => (await s.post("/elements", { using: "css selector", value: css }))[0], css);
  await s.post("/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", origin: found, x: 0, y: 0 }],
      },
    ],
  });
}

/** A pointer drag through window points, as the driver's own pointer actions. */
export async function drag(s, points) {
  const actions = [{ type: "pointerMove", duration: 0, x: Math.round(points[0].x), y: Math.round(points[0].y) }];
  actions.push({ type: "pointerDown", button: 0 });
  for (const p of points.slice(1))
    actions.push({ type: "pointerMove", duration: 30, x: Math.round(p.x), y: Math.round(p.y) });
  actions.push({ type: "pointerUp", button: 0 });
  await s.post("/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
  });
}

/**
 * A double click at a window point, as often as the page took the two presses for two single
 * clicks. WebKit counts a second press as a double click only within the display's double-click
 * time (GTK's 400 ms), and the driver sends each press only after the page has handled the one
 * before, so on a busy machine the pair can arrive further apart. The page's own click events
 * tell which it was: once both presses of a try have arrived, a `dblclick` among them means the
 * page got its double click; none means it got two single ones and the operator tries again.
 * Resolves with the number of tries.
 */
export async function doubleClick(s, point, { tries = 20, ms = 30000 } = {}) {
  await s.exec(`
    if (!window.__clicks) {
      window.__clicks = { single: 0, double: 0 };
      document.addEventListener('click', () => window.__clicks.single++, true);
      document.addEventListener('dblclick', () => window.__clicks.double++, true);
    }
    window.__clicks.single = 0;
    window.__clicks.double = 0;
    return true;`);
  const at = { type: "pointerMove", duration: 0, x: Math.round(point.x), y: Math.round(point.y) };
  const press = [
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  for (let n = 1; n <= tries; n++) {
    await s.post("/actions", {
      actions: [
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [at, ...press, ...press] },
      ],
    });
    // The second click of this try is the last event it makes: after it no dblclick can follow.
    const seen = await until(
      () => s.exec("return window.__clicks.single >= arguments[0] && { ...window.__clicks };", [2 * n]),
      "both clicks of the double click",
      ms,
    );
    if (seen.double > 0) return n;
  }
  throw new Error(`${tries} double clicks all arrived as single clicks`);
}

// ---- other windows and pictures --------------------------------------------------------------------

/** Runs a script in the window labelled `label`, read through the host from the console: the
 *  driver's window switch moves the focus (an output that loses it may act on that) and, on a busy
 *  machine, once left a request unanswered. */
export async function inWindow(s, label, script, args = []) {
  try {
    return await bridgeOk(s, "plugin:window|eval_in", { label, script, args });
  } catch (e) {
    // A window's page that answers nothing for the script's whole time: its stacks, once a
    // session, say whether it is WebKit's media deadlock (which lets the suite run again).
    if (/script timeout|timed out/.test(String(e?.message)) && s.base && !s.stacksTaken) {
      s.stacksTaken = true;
      hangStacks(s.base);
    }
    throw e;
  }
}

/** A WebDriver screenshot of the current page alone, into the shots folder. */
export async function pageShot(s, name) {
  mkdirSync(SHOTS_DIR, { recursive: true });
  writeFileSync(join(SHOTS_DIR, `${name}.png`), Buffer.from(await s.get("/screenshot"), "base64"));
}

/** Closes the session and waits until the program it ran has ended (its files are written). */
export async function endProgram(s, driver, ms = 15000) {
  const pids = programPids(driver);
  await s.close();
  await until(() => !programPids(driver).some((p) => pids.includes(p)), "the program ended", ms);
}

/** In the console: the first song's slide (the first, or `slide`) chosen, then every scene put on
 *  air from the strip, once the strip shows the scenes named in `presets` (those the data folder
 *  holds, loaded after the songs may be) and its button can be pressed. */
export async function allOnAir(s, { slide = 0, presets = [] } = {}) {
  for (const id of presets)
    await until(
      () => s.exec("return !!document.querySelector(`[role=tab][data-preset-id='${arguments[0]}']`);", [id]),
      `the scene ${id} in the strip`,
    );
  await s.exec("document.querySelector('[data-song-id] button').click(); return true;");
  await until(
    () => s.exec(`const b = document.querySelector("[data-vindex='${slide}'] button"); if (b) b.click(); return !!b;`),
    `slide ${slide + 1}`,
  );
  await until(
    () =>
      s.exec(`const b = [...document.querySelectorAll('button')].find((b) => b.innerText.trim().startsWith('بث جميع الشاشات'));
        if (!b || b.disabled) return false;
        b.click();
        return true;`),
    "the button that puts every scene on air",
  );
}

/** A template's dynamic text layer of one liturgy column, white and bold across the screen at
 *  height y. */
export const languageLayer = (id, liturgyLanguage, y, h) => ({
  id,
  type: "text",
  name: id,
  visible: true,
  isDynamic: true,
  dynamicSource: "current",
  liturgyLanguage,
  textAlign: "center",
  fontWeight: "bold",
  color: "#ffffff",
  fontSize: 64,
  x: 96,
  y,
  w: 1728,
  h,
});
