// The real program under Xvfb: start-up, asset scheme, page bridge, events, persistence of local
// storage, and the single-instance hand-over.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";

import {
  BIN,
  BRIDGE_CALL,
  RECORD_EVENTS,
  bridgeOk,
  launch,
  newSession,
  startProgram,
  teardown,
  until,
  VERSION,
} from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s;

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram());
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("start-up", () => {
  test("main loads index.html from the asset table and knows its host", async () => {
    const url = await until(() => s.get("/url").then((u) => (u.startsWith("zlm://") ? u : null)), "page url");
    assert.equal(url, "zlm://localhost/index.html");
    const frame = await until(
      () =>
        s.exec(
          "return !!document.querySelector('[data-testid=status-bar]') && !!document.querySelector('[data-testid=title-bar]');",
        ),
      "console frame",
    );
    assert.equal(frame, true);
    assert.deepEqual(await s.exec("return [window.__ZLM__.label, window.__ZLM__.platform];"), ["main", "linux"]);
    const handles = await s.get("/window/handles");
    assert.equal(handles.length, 1);
  });

  test("the asset scheme answers types, ranges, HEAD and 404 for missing files", async () => {
    const r = await s.execAsync(`
      const done = arguments[0];
      (async () => {
        const out = {};
        const page = await fetch('/index.html');
        out.pageType = page.headers.get('content-type');
        const css = [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.href)[0];
        const js = [...document.querySelectorAll('script[type=module]')].map((s) => s.src)[0];
        out.jsType = (await fetch(js)).headers.get('content-type');
        out.cssType = css ? (await fetch(css)).headers.get('content-type') : 'none';
        const part = await fetch('/index.html', { headers: { Range: 'bytes=0-14' } });
        out.rangeStatus = part.status;
        out.rangeHeader = part.headers.get('content-range');
        out.rangeText = await part.text();
        out.unsat = (await fetch('/index.html', { headers: { Range: 'bytes=999999-' } })).status;
        const head = await fetch('/index.html', { method: 'HEAD' });
        out.headStatus = head.status;
        out.headLength = head.headers.get('content-length');
        out.missingJs = (await fetch('/assets/missing.js')).status;
        out.missingData = (await fetch('/data-enc/nothing.json.enc')).status;
        out.routeStatus = (await fetch('/some/route')).status;
        out.worker = (await (await fetch('/pptx-worker')).text()).includes('pptx');
        out.acao = page.headers.get('access-control-allow-origin');
        done(out);
      })().catch((e) => done({ error: String(e) }));
    `);
    assert.equal(r.error, undefined);
    assert.match(r.pageType, /^text\/html/);
    assert.match(r.jsType, /^text\/javascript/);
    assert.match(r.cssType, /^text\/css/);
    assert.equal(r.rangeStatus, 206);
    assert.match(r.rangeHeader, /^bytes 0-14\/\d+$/);
    assert.equal(r.rangeText, "<!doctype html>");
    assert.equal(r.unsat, 416);
    assert.equal(r.headStatus, 200);
    assert.ok(Number(r.headLength) > 100);
    assert.equal(r.missingJs, 404);
    assert.equal(r.missingData, 404);
    assert.equal(r.routeStatus, 200);
    assert.equal(r.worker, true);
    assert.equal(r.acao, null);
  });
});

describe("page bridge", () => {
  test("a call round-trips and errors come back as text", async () => {
    const v = await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
    assert.deepEqual(v, { status: 200, body: JSON.stringify(VERSION) });
    const name = await s.execAsync(BRIDGE_CALL, ["plugin:app|name", {}]);
    assert.equal(name.body, '"Zelmora"');
    const unknown = await s.execAsync(BRIDGE_CALL, ["no_such_command", {}]);
    assert.equal(unknown.status, 400);
    assert.match(unknown.body, /no_such_command/);
  });

  test("arguments of the wrong JSON type are refused and the program lives on", async () => {
    const ev = await s.execAsync(BRIDGE_CALL, ["plugin:event|emit", { event: 5 }]);
    assert.equal(ev.status, 400);
    assert.match(ev.body, /event/);
    const to = await s.execAsync(BRIDGE_CALL, ["plugin:event|emit_to", { event: "e2e-ping", target: 7 }]);
    assert.equal(to.status, 400);
    const list = await s.execAsync(BRIDGE_CALL, ["shell:admit_media", []]);
    assert.deepEqual(list, { status: 200, body: '{"refused":[]}' });
    const text = await s.execAsync(BRIDGE_CALL, ["shell:admit_media", { paths: "/tmp/a.mp4" }]);
    assert.deepEqual(text, { status: 200, body: '{"refused":[]}' });
    // Malformed dialog options are refused before any dialog opens.
    for (const options of [{ multiple: "yes" }, { filters: [7] }, { title: 3 }, "x"]) {
      const d = await s.execAsync(BRIDGE_CALL, ["plugin:dialog|open", { options }]);
      assert.equal(d.status, 400, JSON.stringify(options));
    }
    const v = await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
    assert.deepEqual(v, { status: 200, body: JSON.stringify(VERSION) });
  });

  test("an event emitted by the page reaches it, with its payload", async () => {
    await s.exec(RECORD_EVENTS);
    const r = await s.execAsync(BRIDGE_CALL, [
      "plugin:event|emit",
      { event: "e2e-ping", payload: { n: 7, t: "سلام" } },
    ]);
    assert.equal(r.status, 200);
    const got = await until(
      () =>
        s
          .exec("return (window.__events || []).filter((e) => e.event === 'e2e-ping');")
          .then((l) => (l.length ? l : null)),
      "e2e-ping",
    );
    assert.deepEqual(got, [{ event: "e2e-ping", payload: { n: 7, t: "سلام" }, target: null }]);
  });

  test("a page of another origin has its bridge calls refused without harm", async () => {
    // The console's content policy lets no foreign frame load at all, so the probe is a foreign
    // page at the top of a window of its own; it waits for each call's own answer.
    const srv = createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end("<!doctype html><title>foreign</title>");
    });
    await new Promise((r) => srv.listen(0, "127.0.0.1", r));
    const port = srv.address().port;
    const main = (await s.get("/window/handles"))[0];
    const probe = (await s.post("/window/new", { type: "window" })).handle;
    try {
      await s.exec(RECORD_EVENTS);
      await s.post("/window", { handle: probe });
      await s.post("/url", { url: `http://127.0.0.1:${port}/` });
      await until(async () => (await s.exec("return document.title;")) === "foreign", "the foreign page");
      const answers = await s.execAsync(`const done = arguments[0];
        const h = { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:event|emit', 'Content-Type': 'application/json' };
        const body = JSON.stringify({ event: 'foreign-hit', payload: 1 });
        Promise.allSettled([
          fetch('zlm://localhost/__zlm/ipc', { method: 'POST', headers: h, body }),
          fetch('zlm://localhost/__zlm/ipc', { method: 'POST', mode: 'no-cors', body: new Blob([body]) }),
          fetch('zlm://localhost/__zlm/ipc', { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body }),
        ]).then((rs) => done(rs.map((r) => r.status)));`);
      assert.equal(answers.length, 3, "every call was answered");
      await s.post("/window", { handle: main });
      // The program is alive and its own calls still work; the page's emit never arrived.
      const v = await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
      assert.equal(v.status, 200);
      const hits = await s.exec("return window.__events.filter((e) => e.event === 'foreign-hit').length;");
      assert.equal(hits, 0);
      const direct = await s.execAsync(
        `const done = arguments[0];
         fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Cmd': 'plugin:app|version' }, body: '{}' })
           .then((r) => done(r.status));`,
      );
      assert.equal(direct, 403, "a call without the bridge marker is refused");
    } finally {
      await s.post("/window", { handle: probe }).catch(() => {});
      await s.del("/window").catch(() => {});
      await s.post("/window", { handle: main }).catch(() => {});
      srv.close();
    }
  });
});

describe("page channel", () => {
  test("our page calls through it; a page of another origin gets no secret and every message it sends is refused", async () => {
    const own = await s.execAsync(
      `const done = arguments[0];
       Promise.all([
         window.__ZLM__.post('plugin:app|version', '{}'),
         window.__ZLM__.post('plugin:nope|x', '{}').catch((e) => 'refused: ' + e.message),
         window.webkit.messageHandlers.zlm.postMessage({ c: 'plugin:app|version', a: '{}' }).catch((e) => e.message),
       ]).then(done);`,
    );
    assert.equal(own[0], JSON.stringify(VERSION));
    assert.match(own[1], /^refused: ./);
    assert.equal(own[2], "forbidden");

    const page = `<!doctype html><script>
      const body = JSON.stringify({ event: 'foreign-hit', payload: 1 });
      const ch = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zlm;
      window.__answers = [];
      window.__state = { channel: !!ch, post: !!(window.__ZLM__ && window.__ZLM__.post) };
      if (ch) for (const m of [{ c: 'plugin:event|emit', a: body }, { s: '', c: 'plugin:event|emit', a: body }, { s: '0'.repeat(32), c: 'plugin:event|emit', a: body }, body])
        ch.postMessage(m).then((v) => window.__answers.push('answered ' + v), (e) => window.__answers.push(String(e && e.message)));
    </script>`;
    const srv = createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end(page);
    });
    await new Promise((r) => srv.listen(0, "127.0.0.1", r));
    const main = await s.get("/window");
    await s.exec(RECORD_EVENTS);
    try {
      // A window of the program showing a foreign page at the top level.
      const { handle } = await s.post("/window/new", { type: "window" });
      await s.post("/window", { handle });
      await s.post("/url", { url: `http://127.0.0.1:${srv.address().port}/` });
      assert.deepEqual(await s.exec("return window.__state;"), { channel: true, post: false });
      const answers = await until(
        () => s.exec("return window.__answers.length === 4 ? window.__answers : null;"),
        "the channel's answers",
      );
      assert.deepEqual(answers, ["forbidden", "forbidden", "forbidden", "forbidden"]);
    } finally {
      if ((await s.get("/window")) !== main) await s.del("/window").catch(() => {});
      srv.close();
      await s.post("/window", { handle: main });
    }
    // Our own event after the refusals: events reach the console in order, so an event any foreign
    // message had caused would be there before it.
    await bridgeOk(s, "plugin:event|emit", { event: "own-hit", payload: 1 });
    await until(() => s.exec("return window.__events.some((e) => e.event === 'own-hit');"), "our own event");
    const hits = await s.exec("return window.__events.filter((e) => e.event === 'foreign-hit').length;");
    assert.equal(hits, 0);
  });
});

describe("single instance", () => {
  test("a second launch with a sign-in link hands it over and opens no window", async () => {
    await s.exec(RECORD_EVENTS);
    const link = "zelmora://auth/callback?state=s1&code=abc#access_token=t1";
    const code = await launch(driver.env, dataRoot, [link]);
    assert.equal(code, 0);
    const deep = await until(
      () =>
        s
          .exec("return window.__events.filter((e) => e.event === 'deep-link://new-url');")
          .then((l) => (l.length ? l : null)),
      "deep-link event",
    );
    assert.equal(deep.length, 1);
    assert.deepEqual(deep[0].payload, [link]);
    const oauth = await until(
      () =>
        s
          .exec("return window.__events.filter((e) => e.event === 'oauth-callback');")
          .then((l) => (l.length ? l : null)),
      "oauth-callback",
    );
    assert.deepEqual(JSON.parse(oauth[0].payload), { state: "s1", code: "abc", access_token: "t1" });
    // Other command lines only focus the console.
    assert.equal(await launch(driver.env, dataRoot, ["--something", "else"]), 0);
    assert.equal(await launch(driver.env, dataRoot, ["https://example.org/"]), 0);
    // An argument that is not UTF-8 (byte 0xFF, made by the shell) is handed over, not a crash.
    const odd = await new Promise((resolve) => {
      const p = spawn(
        "sh",
        [
          "-c",
          `exec "$0" --automation --data-root="$1" "$(printf 'zelmora://auth/callback?state=s\\377x')"`,
          BIN,
          dataRoot,
        ],
        { env: driver.env, stdio: "ignore" },
      );
      p.on("exit", (code, sig) => resolve(code ?? sig));
    });
    assert.equal(odd, 0, "the second launch with a byte that is not UTF-8");
    // A last sign-in link: the hand-overs arrive in order, so once it is there the ones before it
    // have been taken.
    const fence = "zelmora://auth/callback?state=s2&code=last";
    assert.equal(await launch(driver.env, dataRoot, [fence]), 0);
    const links = await until(
      () =>
        s
          .exec("return window.__events.filter((e) => e.event === 'deep-link://new-url').map((e) => e.payload);")
          .then((l) => (l.length >= 3 ? l : null)),
      "the last link",
    );
    assert.deepEqual(links, [[link], ["zelmora://auth/callback?state=s\ufffdx"], [fence]]);
    assert.equal((await s.get("/window/handles")).length, 1);
  });
});

describe("persistence", () => {
  test("local storage survives a restart", async () => {
    await s.exec("localStorage.setItem('zlm-e2e', 'kept ' + 42); return true;");
    await s.close();
    s = await newSession(driver, dataRoot);
    const v = await until(
      () => s.exec("return document.readyState === 'complete' ? localStorage.getItem('zlm-e2e') : null;"),
      "reloaded page",
    );
    assert.equal(v, "kept 42");
  });
});
