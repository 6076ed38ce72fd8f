// The console's files through the real host: a corrupt settings file is kept aside and the
// defaults load; a burst of saves cut by kill -9 leaves every file whole.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { newSession, programPids, removeDir, startDriver, startXvfb, tempDataRoot, until } from "./lib/harness.mjs";

let xvfb, driver;
const roots = [];

before(async () => {
  xvfb = await startXvfb();
  driver = await startDriver(xvfb.display);
});

after(() => {
  driver?.stop();
  xvfb?.stop();
  for (const r of roots) removeDir(r);
});

const filesDir = (root) => join(root, "data", "com.zelmora.app", "zelmora");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function bootedSession(root, args = []) {
  const s = await newSession(driver, root, args);
  // Songs are loaded once a hymn of the library can be chosen and its title shows in the status bar.
  await until(
    () =>
      s.exec(
        "const b = document.querySelector('[data-testid=hymn-list] [data-nav-index=\"0\"] button'); if (b) b.click(); const t = document.querySelector('[data-testid=song-title]'); return !!(t && t.textContent);",
      ),
    "songs loaded",
    20000,
  );
  return s;
}

const ZOOM_KEY =
  "window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, bubbles: true })); return true;";

test("a corrupt settings file is kept as a copy with the same bytes and the defaults load", async () => {
  const root = tempDataRoot();
  roots.push(root);
  mkdirSync(filesDir(root), { recursive: true });
  const junk = '{"version":1, "theme": "dark", oops';
  writeFileSync(join(filesDir(root), "settings.json"), junk);
  const s = await bootedSession(root);
  try {
    const copies = await until(() => {
      const l = readdirSync(filesDir(root)).filter((n) => /^settings\.corrupt-\d+\.json$/.test(n));
      return l.length ? l : null;
    }, "corrupt copy");
    assert.equal(copies.length, 1);
    assert.equal(readFileSync(join(filesDir(root), copies[0]), "utf8"), junk);
    // A change is saved over the corrupt file as a whole settings file.
    await s.exec(ZOOM_KEY, ["="]);
    const saved = await until(() => {
      try {
        return JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8"));
      } catch {
        return null;
      }
    }, "settings saved");
    assert.equal(saved.version, 1);
    assert.equal(typeof saved.uiZoom, "number");
  } finally {
    await s.close();
  }
});

test("kill -9 during a burst of saves leaves every file old or new, never torn", async () => {
  const root = tempDataRoot();
  roots.push(root);
  const seen = new Set();
  for (let round = 0; round < 3; round++) {
    const s = await bootedSession(root);
    const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
    // Alternate the zoom so every save writes new text; stop mid-burst at a different point each round.
    const steps = 6 + round * 3;
    for (let i = 0; i < steps; i++) {
      await s.exec(ZOOM_KEY, [i % 3 === 2 ? "-" : "="]).catch(() => {});
      await sleep(430 + (i % 4) * 20);
    }
    process.kill(pid, "SIGKILL");
    await until(() => !programPids(driver).includes(pid), "program gone");
    await s.close();
    for (const name of ["settings.json", "templates.json"]) {
      const p = join(filesDir(root), name);
      assert.ok(existsSync(p), `${name} exists after round ${round}`);
      const parsed = JSON.parse(readFileSync(p, "utf8"));
      assert.equal(parsed.version, 1, `${name} is a whole file after round ${round}`);
      if (name === "settings.json") seen.add(parsed.uiZoom);
    }
  }
  // Saves really happened between the rounds.
  assert.ok(seen.size >= 2, `zoom values saved: ${[...seen]}`);
});

test("closing the console writes a change made just before and then ends the program", async () => {
  const root = tempDataRoot();
  roots.push(root);
  const s = await bootedSession(root);
  const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
  // A first change and its save, so the change below is the one that must be flushed.
  await s.exec(ZOOM_KEY, ["-"]);
  await until(() => existsSync(join(filesDir(root), "settings.json")), "first save", 15000);
  const before = JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8")).uiZoom;
  await s.exec(ZOOM_KEY, ["="]);
  await s.exec(ZOOM_KEY, ["="]);
  // Well inside the 400 ms debounce: the close request itself must write it.
  // The close starts after the script has answered, since the page goes away with it.
  await s.exec(
    "setTimeout(() => fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:window|close', 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'main' }) }), 50); return true;",
  );
  await until(() => !programPids(driver).includes(pid), "program ended", 15000);
  await s.close();
  const after = JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8")).uiZoom;
  assert.notEqual(after, before);
  assert.ok(after > before, `zoom went up: ${before} → ${after}`);
});

test("kill -9 inside a settings write leaves the old file whole and the next start loads it quietly", async () => {
  const root = tempDataRoot();
  roots.push(root);
  const settings = join(filesDir(root), "settings.json");
  const zoomOf = () => JSON.parse(readFileSync(settings, "utf8")).uiZoom;
  // First run: a saved zoom, the "old" file.
  let s = await bootedSession(root);
  await s.exec(ZOOM_KEY, ["="]);
  await until(() => existsSync(settings) && zoomOf() !== undefined, "first save", 15000);
  const old = readFileSync(settings, "utf8");
  await s.close();
  // Second run: the next settings write stops halfway; the kill lands inside it.
  const held = join(root, "write-held");
  let hits = 0;
  for (let round = 0; round < 3; round++) {
    rmSync(held, { force: true });
    s = await bootedSession(root, ["--hold-write=settings.json.tmp"]);
    const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
    await s.exec(ZOOM_KEY, [round % 2 ? "-" : "="]).catch(() => {});
    const inside = await until(() => existsSync(held), "the write held", 15000).catch(() => false);
    if (inside) hits++;
    process.kill(pid, "SIGKILL");
    await until(() => !programPids(driver).includes(pid), "program gone");
    await s.close().catch(() => {});
    assert.equal(readFileSync(settings, "utf8"), old, `settings.json is the old file, whole, after round ${round}`);
  }
  assert.equal(hits, 3, "every kill landed inside a write");
  // Third run: loads the old file without keeping a corrupt copy or telling of one.
  s = await bootedSession(root);
  try {
    const notice = await s.exec(
      "return [...document.querySelectorAll('[role=status]')].map((e) => e.textContent).join(' ');",
    );
    assert.doesNotMatch(notice, /تالف|تعذّر/);
    assert.deepEqual(
      readdirSync(filesDir(root)).filter((n) => n.includes(".corrupt-")),
      [],
    );
    assert.equal(zoomOf(), JSON.parse(old).uiZoom);
  } finally {
    await s.close();
  }
});
