// The console's files through the real host: a corrupt settings file is kept aside and the
// defaults load; a burst of saves cut by kill -9 leaves every file whole; a kill inside the write
// of a settings, template, playlist, media or scene change leaves every file old or new, whole.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { spawn, spawnSync } from "node:child_process";
import os from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { choosePath } from "./lib/fileChooser.mjs";
import {
  clickCss,
  bridgeOk,
  descendants,
  finishOnboarding,
  mainPageReady,
  newSession,
  programPids,
  removeDir,
  startDriver,
  startXvfb,
  tempDataRoot,
  until,
  sleep,
} from "./lib/harness.mjs";
import { ZOOM_KEY, clickMatching, endProgram, exactly, filesDir, hover, typeKeys } from "./lib/page.mjs";
import { makeImage } from "./lib/mediaFixtures.mjs";
import { signInStored } from "./lib/account.mjs";
import { startStandin } from "../standin/standin.mjs";

let xvfb, driver;
const roots = [];

before(async () => {
  xvfb = await startXvfb();
  driver = await startDriver(xvfb.display);
});

after(async () => {
  driver?.stop();
  xvfb?.stop();
  await account?.sb.stop();
  for (const r of roots) removeDir(r);
});

// The stand-in backend and its account, made by the first case that needs them.
let account = null;
const ACCOUNT = { email: "mina@example.com", password: "secret123" };
async function standin() {
  if (account) return account;
  const sb = await startStandin({ requireCaptcha: false });
  const user = await sb.createUser(ACCOUNT);
  // a complete profile: the profile gate stays away
  await sb.asUser(user.id, (c) => c.query("select set_my_details('EG', 'القاهرة', 'مار مرقس')"));
  const services = join(tempDataRoot(), "services.json");
  roots.push(dirname(services));
  writeFileSync(services, JSON.stringify({ cloudBackendUrl: sb.url, cloudPublishableKey: sb.publishableKey }));
  account = { sb, user, args: [`--services=${services}`] };
  return account;
}

async function bootedSession(root, args = [], { onboard = false, session } = {}) {
  const s = session ?? (await newSession(driver, root, args));
  if (onboard) {
    try {
      await mainPageReady(s);
      await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1760, height: 1000 });
      await finishOnboarding(s);
    } catch (e) {
      await s.close();
      throw e;
    }
  }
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

/** A start that neither kept a corrupt copy nor told of a damaged or unwritable file. */
async function assertQuietStart(s, root) {
  const notice = await s.exec(
    "return [...document.querySelectorAll('[role=status], [data-testid=snack]')].map((e) => e.textContent).join(' ');",
  );
  assert.doesNotMatch(notice, /تالف|تعذّر/);
  assert.deepEqual(
    readdirSync(filesDir(root)).filter((n) => n.includes(".corrupt-")),
    [],
  );
}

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
    // A change is saved over the corrupt file as a whole settings file. The key is pressed again
    // while nothing is saved: on a busy machine the first press can come before the console
    // listens for keys.
    await s.exec(ZOOM_KEY, ["="]);
    const saved = await until(async () => {
      try {
        return JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8"));
      } catch {
        await s.exec(ZOOM_KEY, ["="]);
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
    // A first step saved, so that the files the kill may cut exist however slow the machine is.
    // A step made before the console has read its files is not saved by itself: up and down again
    // each second until one is.
    const before = readIf(join(filesDir(root), "settings.json"));
    let presses = 0;
    let pressedAt = 0;
    await until(async () => {
      const now = readIf(join(filesDir(root), "settings.json"));
      if (now !== before && wholeJson(now) && existsSync(join(filesDir(root), "templates.json"))) return true;
      if (Date.now() - pressedAt > 1000) {
        await s.exec(ZOOM_KEY, [presses++ % 2 ? "-" : "="]);
        pressedAt = Date.now();
      }
      return false;
    }, "the burst's first step saved");
    // Alternate the zoom so every save writes new text; stop mid-burst at a different point each round.
    const steps = 6 + round * 3;
    for (let i = 0; i < steps; i++) {
      await s.exec(ZOOM_KEY, [i % 3 === 2 ? "-" : "="]).catch(() => {});
      // Just past the saver's 400 ms delay, so each step starts its own write for the kill to cut.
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

/** Pins the program and its web processes, every thread, to one core shared with two busy
 *  processes (stress-ng), as on a slow machine; gives back what ends that. */
function slowedDown() {
  const cpu = String(os.cpus().length - 1);
  for (const p of descendants(driver.pid))
    spawnSync("taskset", ["-a", "-p", "-c", cpu, String(p.pid)], { stdio: "ignore" });
  const busy = spawn("stress-ng", ["--cpu", "2", "--taskset", cpu, "--quiet"], { stdio: "ignore" });
  return () => {
    busy.kill("SIGTERM");
    return new Promise((done) =>
      busy.exitCode !== null || busy.signalCode !== null ? done() : busy.once("exit", done),
    );
  };
}

for (const slow of [false, true]) {
  test(`closing the console writes a change made just before and then ends the program${slow ? ", also on a slow machine" : ""}`, async () => {
    const root = tempDataRoot();
    roots.push(root);
    const s = await bootedSession(root);
    const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
    // A first change and its save, so the change below is the one that must be flushed.
    await s.exec(ZOOM_KEY, ["-"]);
    await until(() => existsSync(join(filesDir(root), "settings.json")), "first save", 15000);
    const before = JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8")).uiZoom;
    const fast = slow ? slowedDown() : null;
    try {
      // The two steps and the close in one script, inside the 400 ms debounce whatever the
      // machine's pace between driver calls: only the close request itself can write them.
      await s
        .exec(
          `const [zoom] = arguments;
           for (let i = 0; i < 2; i++) window.dispatchEvent(new KeyboardEvent("keydown", { key: zoom, ctrlKey: true, bubbles: true }));
           fetch("/__zlm/ipc", { method: "POST", headers: { "X-Zlm-Bridge": "1", "X-Zlm-Cmd": "plugin:window|close", "Content-Type": "application/json" }, body: JSON.stringify({ label: "main" }) });
           return true;`,
          ["="],
        )
        .catch(() => {});
      await until(() => !programPids(driver).includes(pid), "program ended", slow ? 120000 : 15000);
    } finally {
      await fast?.();
    }
    await s.close();
    const after = JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8")).uiZoom;
    assert.notEqual(after, before);
    assert.ok(after > before, `zoom went up: ${before} → ${after}`);
  });
}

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
    s = await newSession(driver, root, ["--hold-write=settings.json.tmp"]);
    const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
    // Not awaited: once the write is held the host stops (a start-up save can be the one held),
    // and the driver's calls may never answer.
    const changing = bootedSession(root, [], { session: s })
      .then(() => s.exec(ZOOM_KEY, [round % 2 ? "-" : "="]))
      .catch(() => {});
    const inside = await until(() => existsSync(held), "the write held", 60000).catch(() => false);
    if (inside) hits++;
    process.kill(pid, "SIGKILL");
    await until(() => !programPids(driver).includes(pid), "program gone");
    await changing;
    await s.close().catch(() => {});
    assert.equal(readFileSync(settings, "utf8"), old, `settings.json is the old file, whole, after round ${round}`);
  }
  assert.equal(hits, 3, "every kill landed inside a write");
  // Third run: loads the old file without keeping a corrupt copy or telling of one.
  s = await bootedSession(root);
  try {
    await assertQuietStart(s, root);
    assert.equal(zoomOf(), JSON.parse(old).uiZoom);
  } finally {
    await s.close();
  }
});

// ---- kill -9 inside the write of each kind of change ------------------------------------------

const readIf = (p) => (existsSync(p) ? readFileSync(p, "utf8") : null);
const wholeJson = (text) => {
  try {
    return JSON.parse(text)?.version === 1;
  } catch {
    return false;
  }
};

const endRun = (s) => endProgram(s, driver);

/** A new playlist named `name` holding the library's first hymn. */
async function addPlaylist(s, name) {
  const row = '[data-testid=hymn-list] [data-nav-index="0"]';
  await hover(s, row);
  await clickCss(s, `${row} button[aria-label='إضافة لقائمة']`);
  await clickMatching(s, "[data-testid=add-to-playlist-menu] button", "قائمة جديدة");
  await clickCss(s, '[data-testid=add-to-playlist-menu] input[placeholder="اسم القائمة..."]');
  await typeKeys(s, name);
  await typeKeys(s, "\uE007");
}

async function saveNewTextLayer(s) {
  await clickMatching(s, "button, a", "^تحرير$");
  await until(() => s.exec("return !!document.querySelector('[data-template-editor]');"), "the template editor");
  await clickCss(s, "[data-palette-tile='نص']");
  await until(
    () => s.exec("return !!document.querySelector('[data-editor-layer][data-selected]');"),
    "the new layer selected",
  );
  await clickCss(s, "[data-template-editor] header button.bg-primary");
}

const exchange = (root) => join(root, "exchange");
const IMPORTED = " مستورد";

/** "old" or "new": which scene the files hold, once the console's scene tabs show the same
 *  one; throws on a mix. */
async function sceneShown(s, root) {
  const kind = (names) => {
    const imported = names.filter((n) => n.includes(IMPORTED.trim())).length;
    if (imported === 0) return "old";
    if (imported === names.length) return "new";
    throw new Error(`old and new scene mixed: ${JSON.stringify(names)}`);
  };
  const inFiles = kind([
    ...JSON.parse(readFileSync(join(filesDir(root), "settings.json"), "utf8")).outputPresets.map((p) => p.name),
    ...JSON.parse(readFileSync(join(filesDir(root), "templates.json"), "utf8")).templates.map((t) => t.name),
  ]);
  // the tabs show the built-in scene until the files are loaded
  await until(async () => {
    const tabs = await s.exec(
      "return [...document.querySelectorAll('[role=tab][data-preset-id]')].map((t) => t.innerText);",
    );
    return tabs.length > 0 && kind(tabs) === inFiles;
  }, `the console's scenes as in the files (${inFiles})`);
  return inFiles;
}
const SCENES = (root) => join(exchange(root), "scenes.zlmsn");

/** The console's scene exported to SCENES(root), every scene and template renamed, so that an
 *  import changes both files; answers the file's contents. */
async function renamedExport(s, root) {
  mkdirSync(exchange(root), { recursive: true });
  await choosePath(xvfb.display, () => clickCss(s, "button[aria-label='تصدير إعداد المشاهد']"), SCENES(root), {
    title: "تصدير إعداد المشاهد",
    saving: true,
  });
  const f = await until(() => existsSync(SCENES(root)) && JSON.parse(readFileSync(SCENES(root), "utf8")), "the export");
  for (const p of f.outputPresets) p.name = `${p.name}${IMPORTED}`;
  for (const t of f.templates) t.name = `${t.name}${IMPORTED}`;
  writeFileSync(SCENES(root), JSON.stringify(f));
  return f;
}

/** Signed in to the stand-in's account through the session the client keeps; the page reloads. */
async function signedIn(s) {
  // A later round starts signed in already: the mark tells the page before the reload from the new one.
  await s.exec("window.zlmPageBeforeSignIn = true; return true;");
  await signInStored(s, account.sb, ACCOUNT);
  await until(
    async () => {
      const title = await s.exec(
        "return window.zlmPageBeforeSignIn ? null : (document.querySelector('[data-testid=account-button]')?.title ?? null);",
      );
      return title !== null && title !== "تسجيل الدخول";
    },
    "signed in",
    60000,
  );
}

// Each case: the file whose write is held, the files that must stay whole, what the first run
// makes (the old files), and the change cut inside its write.
const CASES = [
  {
    what: "a template save",
    held: "templates.json.tmp",
    watched: ["templates.json", "settings.json"],
    first: (s) => saveNewTextLayer(s),
    change: (s) => saveNewTextLayer(s),
  },
  {
    what: "a playlist change",
    held: "settings.json.tmp",
    watched: ["settings.json", "templates.json"],
    first: (s) => addPlaylist(s, "قداس الأحد"),
    change: (s, root, round) => addPlaylist(s, `صلاة ${round + 1}`),
  },
  {
    what: "a media import",
    held: "media.json.tmp",
    watched: ["media.json", "settings.json"],
    first: async (s, root) => {
      mkdirSync(exchange(root), { recursive: true });
      makeImage(join(exchange(root), "first.png"), "orange");
      makeImage(join(exchange(root), "second.png"), "blue");
      await clickCss(s, "[data-section=media]");
      await choosePath(
        xvfb.display,
        () => clickCss(s, "[data-testid=media-add-device]"),
        join(exchange(root), "first.png"),
      );
    },
    change: async (s, root) => {
      await clickCss(s, "[data-section=media]");
      await choosePath(
        xvfb.display,
        () => clickCss(s, "[data-testid=media-add-device]"),
        join(exchange(root), "second.png"),
      );
    },
  },
  // The import writes both files as one change: cut in its first step it leaves the old scene,
  // cut after that the next start completes the new one; never new templates beside old scenes.
  // The holds of the two files wait for the import's first step, so no start-up save is held.
  ...[
    ["settings_and_templates.json.tmp", "old"],
    ["templates.json.tmp", "new"],
    ["settings.json.tmp", "new"],
  ].map(([held, scene]) => ({
    what: `a scene import (held in ${held.replace(".tmp", "")})`,
    held,
    after: "settings_and_templates.json.tmp",
    firstWritten: "templates.json",
    watched: ["settings.json", "templates.json"],
    scene,
    first: (s, root) => renamedExport(s, root),
    change: (s, root) =>
      choosePath(xvfb.display, () => clickCss(s, "button[aria-label='استيراد إعداد المشاهد']"), SCENES(root), {
        title: "استيراد إعداد المشاهد",
      }),
  })),
  // A scene saved in the account takes the file import's road: the same pair, the same outcomes.
  ...[
    ["settings_and_templates.json.tmp", "old"],
    ["templates.json.tmp", "new"],
    ["settings.json.tmp", "new"],
  ].map(([held, scene]) => ({
    what: `a scene from the account (held in ${held.replace(".tmp", "")})`,
    held,
    after: "settings_and_templates.json.tmp",
    firstWritten: "templates.json",
    watched: ["settings.json", "templates.json"],
    scene,
    account: true,
    // The renamed export, kept in the account as the screens panel's dialog keeps one.
    first: async (s, root) => {
      const { version: _v, exportedAt: _at, ...body } = await renamedExport(s, root);
      await account.sb.asUser(account.user.id, (c) => c.query("delete from scene_setups"));
      await account.sb.asUser(account.user.id, (c) =>
        c.query("insert into scene_setups (name, data) values ($1, $2)", ["إعداد القاعة", body]),
      );
    },
    change: async (s) => {
      await signedIn(s);
      await clickCss(s, "[data-testid=account-button]");
      await clickMatching(s, "[role=menuitem]", exactly("إعدادات المشاهد المحفوظة"));
      await until(
        () => s.exec("return !!document.querySelector('[data-testid=saved-scenes] [data-scene-id]');"),
        "the saved scene listed",
        30000,
      );
      await clickCss(s, "[data-testid=saved-scenes] [data-scene-id]");
      await clickMatching(s, "[data-testid=saved-scenes-question] button", exactly("استيراد"));
    },
  })),
];

for (const c of CASES) {
  test(`kill -9 inside ${c.what} leaves every file old or new, whole, and the next start loads it quietly`, async () => {
    const root = tempDataRoot();
    roots.push(root);
    const path = (n) => join(filesDir(root), n);
    const heldFile = c.held.replace(/\.tmp$/, "");
    const args = c.account ? (await standin()).args : [];
    // Zoom 100 %: page and window pixels agree, so the driver's clicks land where they aim.
    mkdirSync(filesDir(root), { recursive: true });
    writeFileSync(path("settings.json"), JSON.stringify({ version: 1, uiZoom: 1 }));
    // First run: the old files.
    let s = await bootedSession(root, args, { onboard: true });
    try {
      await c.first(s, root);
      const firstWritten = c.firstWritten ?? heldFile;
      await until(() => existsSync(path(firstWritten)), `${firstWritten} written`, 15000);
    } finally {
      await endRun(s);
    }
    const files = Object.fromEntries([heldFile, ...c.watched].map((n) => [n, readIf(path(n))]));
    const held = join(root, "write-held");
    const rounds = 2;
    let hits = 0;
    for (let round = 0; round < rounds; round++) {
      rmSync(held, { force: true });
      s = await newSession(driver, root, [
        ...args,
        `--hold-write=${c.held}`,
        ...(c.after ? [`--hold-after=${c.after}`] : []),
      ]);
      const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
      // The held write stops the host, so the driver's calls may never answer (a start-up save
      // can be the one held): the kill ends them.
      const changing = bootedSession(root, [], { session: s })
        .then(() => c.change(s, root, round))
        .catch((e) => e);
      let inside = false;
      try {
        // the account's road signs in (a reload) and asks the stand-in first: it takes longer
        inside = await until(() => existsSync(held), "the write held", c.account ? 180000 : 60000).catch(() => false);
        if (inside) hits++;
      } finally {
        process.kill(pid, "SIGKILL");
        await until(() => !programPids(driver).includes(pid), "program gone");
        const failed = await changing;
        if (!inside)
          console.log(`${c.what}: no write held in round ${round}; the change: ${failed?.message ?? "done"}`);
        await s.close().catch(() => {});
      }
      // The held file never got its new text; the others are the old file or a whole new one.
      if (c.scene === "new") {
        // cut after the import's first step: the change waits whole for the next start
        const pair = readIf(path(c.after.replace(/\.tmp$/, "")));
        assert.ok(wholeJson(pair), `the import's change is kept whole after round ${round}`);
      } else {
        assert.equal(readIf(path(heldFile)), files[heldFile], `${heldFile} is the old file after round ${round}`);
      }
      for (const n of c.watched) {
        const now = readIf(path(n));
        assert.ok(now === files[n] || wholeJson(now), `${n} is old or new, whole, after round ${round}`);
        files[n] = now;
      }
    }
    console.log(`${c.what}: ${hits} of ${rounds} kills inside the write`);
    assert.equal(hits, rounds, "every kill landed inside a write");
    // The next start: no corrupt copy, no notice, and the files as they were left.
    s = await bootedSession(root, args);
    try {
      await assertQuietStart(s, root);
      for (const n of c.watched) assert.ok(wholeJson(readIf(path(n))), `${n} whole after the quiet start`);
      if (c.scene) {
        const shown = await sceneShown(s, root);
        console.log(`${c.what}: the next start shows the ${shown} scene`);
        assert.equal(shown, c.scene);
      }
    } finally {
      await s.close();
    }
  });
}

test("a refused rename writes settings.json in place; a kill inside that write still loads old or new, quietly", async () => {
  const root = tempDataRoot();
  roots.push(root);
  const settings = join(filesDir(root), "settings.json");
  const zoomIn = (text) => JSON.parse(text).uiZoom;
  mkdirSync(filesDir(root), { recursive: true });
  writeFileSync(settings, JSON.stringify({ version: 1, uiZoom: 1 }));
  // First run: two steps up, saved the usual way.
  let s = await bootedSession(root);
  await s.exec(ZOOM_KEY, ["="]);
  await until(() => wholeJson(readIf(settings)) && zoomIn(readIf(settings)) > 1, "a first step saved", 15000);
  const one = zoomIn(readIf(settings));
  await s.exec(ZOOM_KEY, ["="]);
  await until(() => wholeJson(readIf(settings)) && zoomIn(readIf(settings)) > one, "a second step saved", 15000);
  const old = zoomIn(readIf(settings));
  await endRun(s);
  // Second run: every rename onto settings.json fails, so the write goes to the file itself, and
  // that direct write stops halfway; the kill lands inside it.
  const held = join(root, "write-held");
  rmSync(held, { force: true });
  s = await newSession(driver, root, ["--refuse-rename=settings.json", "--hold-write=settings.json"]);
  const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
  const changing = bootedSession(root, [], { session: s })
    .then(() => s.exec(ZOOM_KEY, ["="]))
    .catch(() => {});
  try {
    await until(() => existsSync(held), "the direct write held", 30000);
  } finally {
    process.kill(pid, "SIGKILL");
    await until(() => !programPids(driver).includes(pid), "program gone");
    await changing;
    await s.close().catch(() => {});
  }
  assert.equal(wholeJson(readIf(settings)), false, "the kill cut the direct write");
  const written = zoomIn(readIf(`${settings}.tmp`));
  assert.ok(written >= old, `the temporary file holds a whole text (zoom ${written})`);
  // Third run: the whole text loads, with no corrupt copy and nothing told; one step down saves
  // a zoom above the first step's, which the defaults would not give.
  s = await bootedSession(root);
  try {
    await assertQuietStart(s, root);
    await s.exec(ZOOM_KEY, ["-"]);
    await until(() => wholeJson(readIf(settings)) && zoomIn(readIf(settings)) < written, "the step down saved", 15000);
    assert.ok(zoomIn(readIf(settings)) >= one, `the loaded zoom was the written one: ${zoomIn(readIf(settings))}`);
  } finally {
    await s.close();
  }
});
