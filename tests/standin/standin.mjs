// Stand-in cloud backend and data server for tests: the auth service, the REST subset, the
// realtime channel, "/reset.php", the site's "/app-signin.html", its remote-screen viewer
// "/presentation.html" and "/images/<name>", and a captcha stub, over a throwaway PostgreSQL 15
// cluster that runs backend/migrations/ in order.
//
//   import { startStandin } from "../standin/standin.mjs";
//   const sb = await startStandin({ autoconfirm: true, googleEmail: "g@example.com", lanPort });
//   sb.url, sb.publishableKey        // settings for the client (CLOUD_BACKEND_URL, CLOUD_PUBLISHABLE_KEY)
//   await sb.createUser({ email, password, metadata })   // a confirmed account
//   sb.captcha.mode = "solve" | "error" | "never"; sb.captcha.token()   // a valid one-use token
//   sb.set({ autoconfirm: false })   // change options while running
//   sb.set({ unreachable: true })    // every request cut off, until set back to false; the
//                                    // server still listens and keeps each cut in sb.cutRequests
//                                    // ({method, path, query, at, body, before}: the body it
//                                    // carried; for a preflight the method it asks for)
//   sb.route("GET", "/data/songs/version.json", async (ctx) => ctx.send(200, {...}))   // extend
//   await sb.stall("POST", "/rest/v1/user_songs")   // the next such request came and hangs unanswered
//   const h = sb.hold("POST", "/auth/v1/token"); await h.arrived; h.release()   // held, then answered
//   sb.hold("POST", "/auth/v1/token", { every: true })   // each such request held until release()
//   await h.answered   // the (first) held request was handled and its answer sent
//   await sb.asUser(userId, (client) => client.query(...))   // SQL as that user's role
//   sb.trackReports, sb.realtimeUsage   // bodies of the data server's usage reports
//   sb.viewerReports   // what the "/presentation.html" viewer drew: {type, text, black, seq, at}
//   sb.viewerMedia     // each picture or video it drew, once loaded or failed: {tag, src, ok}
//   sb.requests, sb.cutRequests, sb.resetRequests, sb.logouts, sb.signups, sb.authorizeRequests, sb.realtimeLog
//   await sb.stopHttp()   // the backend becomes unreachable, the database stays
//   await sb.startHttp()  // back on the same address
//   await sb.stop()       // everything, the cluster's folder included
//
// Routes are one table (ROUTES below plus sb.route): [method or "*", path string or RegExp whose
// groups become ctx.params, handler(ctx)]; ctx = {req, res, url, params, json(), text(), send()}.
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { randomBytes } from "node:crypto";
import { readFileSync, readdirSync, realpathSync, statSync } from "node:fs";
import { extname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { startPostgres } from "./postgres.mjs";
import { createAuth } from "./auth.mjs";
import { createRest } from "./rest.mjs";
import { createRealtime } from "./realtime.mjs";
import { readBody, send } from "./http.mjs";

const ROOT = resolve(import.meta.dirname, "../..");
const WEB = resolve(process.env.ZLM_WEB_DIR ?? join(ROOT, "web"));
const PUBLIC = join(WEB, "public");
const requireWeb = createRequire(join(WEB, "package.json"));
const pg = requireWeb("pg");
const { WebSocketServer } = requireWeb("ws");

const DEFAULTS = {
  /** origins answered with CORS headers (the console's own first) */
  origins: ["zlm://localhost"],
  autoconfirm: true,
  requireCaptcha: true,
  accessTokenSeconds: 3600,
  /** the account that the Google authorize redirect signs in ("" = provider disabled) */
  googleEmail: "",
  googleName: "Google User",
  /** where the site's landing page hands the sign-in on: the program's LAN port, or "deeplink" */
  lanPort: 0,
  signInRoad: "loopback",
  /** base address the authorize redirect may return to (default: this stand-in) */
  siteUrl: null,
  /** answer of "/reset.php": null = 200 {ok:true}, else {status, body} */
  resetAnswer: null,
  maxPlaylists: null,
  maxScenes: null,
  port: 0,
  /** status of "/track.php" (null = 200) */
  trackAnswer: null,
  /** cut every request off without an answer (the backend unreachable; set it back to recover) */
  unreachable: false,
};

const CONTENT_TYPES = {
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".webp": "image/webp",
  ".gif": "image/gif",
  ".svg": "image/svg+xml",
  ".mp4": "video/mp4",
  ".webm": "video/webm",
  ".ttf": "font/ttf",
};
const contentTypeOf = (file) => CONTENT_TYPES[extname(file).toLowerCase()] ?? "application/octet-stream";

/** Every file under web/public by its lower-cased name (the first one found wins). */
let publicNames = null;
function publicByName() {
  if (publicNames) return publicNames;
  publicNames = new Map();
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && !publicNames.has(e.name.toLowerCase())) publicNames.set(e.name.toLowerCase(), p);
    }
  };
  walk(PUBLIC);
  return publicNames;
}

/**
 * The file under web/public that "/images/<raw>" names, else null. The path is decoded once and
 * taken apart by "/": an empty, "." or ".." part, a back-slash or a NUL refuses it, and the
 * resolved file (links followed) must still lie inside web/public.
 */
export function publicImage(raw) {
  let path;
  try {
    path = decodeURIComponent(raw);
  } catch {
    return null;
  }
  if (/[\\\0]/.test(path)) return null;
  const parts = path.split("/");
  if (parts.some((p) => p === "" || p === "." || p === "..")) return null;
  const inside = (file) => {
    try {
      const real = realpathSync(file);
      const rel = relative(realpathSync(PUBLIC), real);
      if (rel === "" || rel.startsWith(`..${sep}`) || rel === ".." || isAbsolute(rel)) return null;
      return statSync(real).isFile() ? real : null;
    } catch {
      return null;
    }
  };
  const direct = inside(join(PUBLIC, ...parts));
  if (direct) return direct;
  if (parts.length !== 1) return null;
  const named = publicByName().get(parts[0].toLowerCase());
  return named ? inside(named) : null;
}

// The viewer runs no script but its own: markup in a frame, even a genuinely signed one, stays
// inert (an inline handler is refused by the policy).
const viewerNonce = () => randomBytes(12).toString("base64");
const viewerPolicy = (nonce) => `script-src 'self' 'nonce-${nonce}'; object-src 'none'; base-uri 'none'`;

/** What a frame's signature covers (the console builds the same text). */
export function frameText(room, m) {
  return JSON.stringify([
    "zelmora-frame",
    room,
    m.seq,
    m.type,
    m.html,
    m.full ?? null,
    m.duration ?? null,
    m.font ?? null,
  ]);
}

/** What a screen's answer to a challenge covers. */
export function proofText(room, id, nonce) {
  return JSON.stringify(["zelmora-screen", room, id, nonce]);
}

function viewerPage(sb, nonce) {
  // Joins the room's channel as a screen and says hello; answers each challenge with an HMAC under
  // the fragment's key, which proves it holds the link; draws each "slide" whose signature the
  // fragment's public key verifies and that is later than the last one drawn: a full frame
  // replaces the page, a verse update only the verse container.
  const config = JSON.stringify({ url: sb.url, key: sb.publishableKey });
  return `<!doctype html><html dir="rtl"><meta charset=utf-8><title>Zelmora screen</title>
<style>@font-face{font-family:Tajawal;src:url(/fonts/Tajawal-Regular.ttf)}
@font-face{font-family:Tajawal;font-weight:bold;src:url(/fonts/Tajawal-Bold.ttf)}</style>
<body style="margin:0;background:#000"><div id="root"></div>
<script src="/presentation/supabase.js"></script><script nonce="${nonce}">
const cfg = ${config};
${frameText}
${proofText}
const room = new URLSearchParams(location.search).get("room");
const fragment = new URLSearchParams(location.hash.slice(1));
const key = fragment.get("k");
const publicKey = fragment.get("p");
const root = document.getElementById("root");
const enc = new TextEncoder();
const fromB64 = (t) => Uint8Array.from(atob(t.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
const toB64 = (b) => btoa(String.fromCharCode(...new Uint8Array(b))).replace(/\\+/g, "-").replace(/\\//g, "_").replace(/=+$/, "");
const verifyKey = (async () => publicKey &&
  crypto.subtle.importKey("raw", fromB64(publicKey), { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]))()
  .catch(() => null);
const macKey = (async () => key &&
  crypto.subtle.importKey("raw", enc.encode(key), { name: "HMAC", hash: "SHA-256" }, false, ["sign"]))()
  .catch(() => null);
const report = (m) => {
  const verse = root.querySelector("#verse-container");
  fetch("/presentation/report", { method: "POST", body: JSON.stringify({
    type: m.type, text: (verse ? verse.innerText : root.innerText).trim(), seq: m.seq,
    at: performance.timeOrigin + performance.now(),
    black: !root.querySelector("#verse-container *") && !root.querySelector("img,video"),
  }) });
};
// each picture or video drawn tells once whether it could be loaded
const watchMedia = () => root.querySelectorAll("img,video").forEach((e) => {
  if (e.dataset.watched) return;
  e.dataset.watched = "1";
  const tell = (ok) => fetch("/presentation/media", { method: "POST",
    body: JSON.stringify({ tag: e.tagName.toLowerCase(), src: e.getAttribute("src"), ok }) });
  e.addEventListener(e.tagName === "IMG" ? "load" : "loadeddata", () => tell(true), { once: true });
  e.addEventListener("error", () => tell(false), { once: true });
});
const genuine = async (m) => {
  const k = await verifyKey;
  if (!k || !m || typeof m.sig !== "string" || typeof m.seq !== "number" || typeof m.html !== "string") return false;
  const text = frameText(room, m);
  try {
    return await crypto.subtle.verify({ name: "ECDSA", hash: "SHA-256" }, k, fromB64(m.sig), enc.encode(text));
  } catch {
    return false;
  }
};
let lastSeq = 0;
let checking = Promise.resolve();
const id = "screen-" + crypto.randomUUID();
const client = supabase.createClient(cfg.url, cfg.key, { auth: { persistSession: false } });
const ch = client.channel("screen:" + room, { config: { presence: { key: id } } });
ch.on("broadcast", { event: "slide" }, ({ payload: m }) => {
  // in arrival order, so that a frame still being checked never overtakes a later one
  checking = checking.then(async () => {
    if (!(await genuine(m)) || m.seq <= lastSeq) return;
    lastSeq = m.seq;
    const verse = root.querySelector("#verse-container");
    if (m.type === "update-verse" && verse) verse.innerHTML = m.html;
    else root.innerHTML = m.type === "update-verse" ? m.full : m.html;
    report(m);
    watchMedia();
  });
});
ch.on("broadcast", { event: "challenge" }, async ({ payload }) => {
  const k = await macKey;
  if (!k || typeof payload?.nonce !== "string") return;
  const text = proofText(room, id, payload.nonce);
  const mac = toB64(await crypto.subtle.sign("HMAC", k, enc.encode(text)));
  ch.send({ type: "broadcast", event: "proof", payload: { id, nonce: payload.nonce, mac } });
});
ch.subscribe(async (status) => {
  if (status !== "SUBSCRIBED") return;
  await ch.track({ role: "screen" });
  ch.send({ type: "broadcast", event: "hello", payload: {} });
});
</script></body></html>`;
}

function landingPage(opts) {
  // The product site's landing page: the backend redirected here with the state in the query and
  // the tokens in the fragment; hand both to the program unchanged.
  const road =
    opts.signInRoad === "deeplink"
      ? "zelmora://auth/callback"
      : `http://localhost:${Number(opts.lanPort)}/auth/callback`;
  return `<!doctype html><meta charset=utf-8><title>Zelmora</title><script>
location.replace(${JSON.stringify(road)} + location.search + location.hash);
</script>`;
}

function captchaScript(sb, onload) {
  // Stands in for the provider's widget script: render() answers at once by the stub's mode.
  const fn = /^[A-Za-z_$][\w$]*$/.test(onload ?? "") ? onload : "";
  const mode = sb.captcha.mode;
  const token = mode === "solve" ? sb.captcha.token() : "";
  return `(function(){
var n=0;
window.turnstile={render:function(el,o){n++;var box=typeof el==="string"?document.querySelector(el):el;
if(box){box.textContent="stand-in captcha";box.setAttribute("data-captcha","${mode}");}
setTimeout(function(){${
    mode === "solve"
      ? `o.callback&&o.callback(${JSON.stringify(token)});`
      : `o["error-callback"]&&o["error-callback"]("110200");`
  }},50);return "w"+n;},reset:function(){},remove:function(){}};
${fn ? `window[${JSON.stringify(fn)}]&&window[${JSON.stringify(fn)}]();` : ""}
})();`;
}

/** backend/migrations/NNNN_*.sql, in the order a backend applies them */
export function migrationFiles() {
  const dir = join(ROOT, "backend/migrations");
  return readdirSync(dir)
    .filter((f) => /^\d{4}_.+\.sql$/.test(f))
    .sort()
    .map((f) => join(dir, f));
}

export async function startStandin(options = {}) {
  const opts = { ...DEFAULTS, ...options };
  const cluster = await startPostgres();
  const db = new pg.Pool({
    host: cluster.host,
    port: cluster.port,
    user: cluster.user,
    database: cluster.database,
    max: 8,
  });
  await db.query(readFileSync(join(import.meta.dirname, "platform.sql"), "utf8"));
  for (const f of migrationFiles()) await db.query(readFileSync(f, "utf8"));

  const issued = new Set();
  const sb = {
    opts,
    db,
    cluster,
    jwtSecret: randomBytes(32).toString("hex"),
    publishableKey: `sb_publishable_${randomBytes(24).toString("base64url").slice(0, 31)}`,
    url: "",
    requests: [],
    cutRequests: [],
    resetRequests: [],
    trackReports: [],
    viewerReports: [],
    viewerMedia: [],
    realtimeUsage: [],
    logouts: [],
    signups: [],
    authorizeRequests: [],
    realtimeLog: [],
    tables: new Set(),
    functions: new Map(),
    captcha: {
      mode: "solve",
      token() {
        const t = `stand-in-captcha-${randomBytes(8).toString("hex")}`;
        issued.add(t);
        return t;
      },
      consume(t) {
        return typeof t === "string" && issued.delete(t);
      },
    },
    set(o) {
      Object.assign(opts, o);
    },
  };

  const tables = await db.query("select tablename from pg_tables where schemaname = 'public'");
  for (const r of tables.rows) sb.tables.add(r.tablename);
  const fns = await db.query(
    "select p.proname, p.prorettype::regtype::text as returns from pg_proc p where p.pronamespace = 'public'::regnamespace",
  );
  for (const r of fns.rows) sb.functions.set(r.proname, { returns: r.returns });

  const auth = createAuth(sb);
  const rest = createRest(sb);
  const realtime = createRealtime(sb, WebSocketServer);

  const ROUTES = [
    ...auth.routes,
    ...rest.routes,
    // the data server's usage counters: each report kept with its install id header
    [
      "POST",
      "/track.php",
      async (ctx) => {
        sb.trackReports.push(await ctx.json());
        if (opts.trackAnswer) return ctx.send(opts.trackAnswer, null);
        ctx.send(200, { ok: true });
      },
    ],
    [
      "POST",
      "/realtime-usage.php",
      async (ctx) => {
        sb.realtimeUsage.push(await ctx.json());
        ctx.send(200, { ok: true });
      },
    ],
    [
      "POST",
      "/reset.php",
      async (ctx) => {
        const body = await ctx.json();
        sb.resetRequests.push(body);
        if (opts.resetAnswer) return ctx.send(opts.resetAnswer.status, opts.resetAnswer.body);
        ctx.send(200, { ok: true });
      },
    ],
    // the product site's remote-screen page, built on the client's browser bundle
    [
      "GET",
      "/presentation.html",
      (ctx) => {
        const nonce = viewerNonce();
        ctx.send(200, viewerPage(sb, nonce), {
          "Content-Type": "text/html; charset=utf-8",
          "Content-Security-Policy": viewerPolicy(nonce),
        });
      },
    ],
    [
      "GET",
      "/presentation/supabase.js",
      (ctx) =>
        ctx.send(200, readFileSync(requireWeb.resolve("@supabase/supabase-js/dist/umd/supabase.js")), {
          "Content-Type": "text/javascript; charset=utf-8",
        }),
    ],
    // what the viewer drew, reported by the page itself so that tests can read it
    [
      "POST",
      "/presentation/report",
      async (ctx) => {
        sb.viewerReports.push(await ctx.json());
        ctx.send(200, { ok: true });
      },
    ],
    [
      "POST",
      "/presentation/media",
      async (ctx) => {
        sb.viewerMedia.push(await ctx.json());
        ctx.send(200, { ok: true });
      },
    ],
    [
      "GET",
      /^\/fonts\/(Tajawal-(?:Regular|Bold)\.ttf)$/,
      (ctx) => ctx.send(200, readFileSync(join(WEB, "public", "fonts", ctx.params[0])), { "Content-Type": "font/ttf" }),
    ],
    // the site's copies of the built-in pictures and videos: by path under web/public, or by
    // file name alone (the site keeps them in one flat folder), never outside web/public
    [
      "GET",
      /^\/images\/(.+)$/,
      (ctx) => {
        const file = publicImage(ctx.params[0]);
        if (!file) return ctx.send(404, null);
        ctx.send(200, readFileSync(file), { "Content-Type": contentTypeOf(file) });
      },
    ],
    [
      "GET",
      "/app-signin.html",
      (ctx) => ctx.send(200, landingPage(opts), { "Content-Type": "text/html; charset=utf-8" }),
    ],
    [
      "GET",
      "/captcha/api.js",
      async (ctx) => {
        if (sb.captcha.mode === "never") return; // the script never arrives
        ctx.send(200, captchaScript(sb, ctx.url.searchParams.get("onload")), {
          "Content-Type": "text/javascript; charset=utf-8",
          "Cache-Control": "no-store",
        });
      },
    ],
  ];
  const extra = [];
  const stalls = [];
  const holds = [];

  function cors(req, res) {
    const origin = req.headers.origin;
    if (!origin || !opts.origins.includes(origin)) return {};
    return {
      "Access-Control-Allow-Origin": origin,
      Vary: "Origin",
      "Access-Control-Expose-Headers": "Content-Range, X-Supabase-Api-Version",
    };
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, sb.url);
    // "unreachable": every connection is cut before an answer, as when the network is down; each
    // cut is kept, so that a test can tell that the client did try
    if (sb.opts.unreachable) {
      const at = Date.now();
      // what it carried is kept with it (a write's rows), so that a test can read what was cut off
      const body = await readBody(req).then(
        (b) => (b.length > 0 ? b.toString("utf8") : null),
        () => null,
      );
      // a preflight names the method of the request it comes before
      const before = req.method === "OPTIONS" ? (req.headers["access-control-request-method"] ?? null) : null;
      sb.cutRequests.push({ method: req.method, path: url.pathname, query: url.search, at, body, before });
      return void req.socket.destroy();
    }
    sb.requests.push({ method: req.method, path: url.pathname, query: url.search, at: Date.now() });
    const stall = stalls.findIndex((x) => x.method === req.method && x.path === url.pathname);
    if (stall >= 0) {
      // taken and never answered, until the connection goes
      stalls.splice(stall, 1)[0].arrived();
      return;
    }
    const hold = holds.findIndex((x) => x.method === req.method && x.path === url.pathname);
    if (hold >= 0) {
      // answered as usual once the test lets it go
      const h = holds[hold];
      if (!h.every) holds.splice(hold, 1);
      h.arrived();
      res.once("finish", h.answered);
      await h.released;
    }
    const c = cors(req, res);
    if (req.method === "OPTIONS") {
      if (!c["Access-Control-Allow-Origin"]) return send(res, 403, null);
      return send(res, 204, null, {
        ...c,
        "Access-Control-Allow-Methods": "GET, POST, PATCH, PUT, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "",
        "Access-Control-Max-Age": "600",
      });
    }
    let bodyP;
    const ctx = {
      req,
      url,
      params: [],
      text: () => (bodyP ??= readBody(req)).then((b) => b.toString("utf8")),
      json: async () => {
        const t = await ctx.text();
        if (!t) return null;
        try {
          return JSON.parse(t);
        } catch {
          throw Object.assign(new Error("invalid JSON body"), { status: 400 });
        }
      },
      send: (status, body, headers = {}) => send(res, status, body, { ...c, ...headers }),
    };
    ctx.res = new Proxy(res, {
      get(target, key) {
        if (key === "writeHead") return (status, headers) => target.writeHead(status, { ...c, ...headers });
        const v = target[key];
        return typeof v === "function" ? v.bind(target) : v;
      },
    });
    for (const [method, path, handler] of [...extra, ...ROUTES]) {
      if (method !== "*" && method !== req.method) continue;
      let m;
      if (typeof path === "string") {
        if (path !== url.pathname) continue;
      } else if (!(m = path.exec(url.pathname))) continue;
      ctx.params = m ? m.slice(1) : [];
      try {
        await handler(ctx);
      } catch (e) {
        ctx.send(e.status ?? 500, { message: String(e.message ?? e) });
      }
      return;
    }
    ctx.send(404, { message: "no route" });
  });
  server.on("upgrade", (req, socket, head) => realtime.upgrade(req, socket, head, new URL(req.url, sb.url)));
  await new Promise((r) => server.listen(opts.port, "127.0.0.1", r));
  sb.url = `http://127.0.0.1:${server.address().port}`;
  sb.port = server.address().port;

  let httpOpen = true;
  Object.assign(sb, {
    route(method, path, handler) {
      extra.push([method, path, handler]);
    },
    /** The next request of that method and path is taken and never answered; resolves when it came. */
    stall(method, path) {
      return new Promise((arrived) => stalls.push({ method, path, arrived }));
    },
    /** The next request of that method and path waits until release(), then is answered as usual;
     *  with `every`, each one that comes until release() (a client's retry of a request it gave
     *  up on is held too). `arrived` resolves when the first came, `answered` once it was
     *  handled and answered. */
    hold(method, path, { every = false } = {}) {
      let arrived, release, answered;
      const came = new Promise((r) => (arrived = r));
      const released = new Promise((r) => (release = r));
      const done = new Promise((r) => (answered = r));
      const h = { method, path, every, arrived, released, answered };
      holds.push(h);
      return {
        arrived: came,
        answered: done,
        release() {
          const i = holds.indexOf(h);
          if (i >= 0) holds.splice(i, 1);
          release();
        },
      };
    },
    createUser: auth.createUser,
    issueSession: auth.issueSession,
    loadUser: auth.loadUser,
    asUser: rest.asUser,
    asClaims: rest.asClaims,
    realtime,
    async stopHttp() {
      if (!httpOpen) return;
      httpOpen = false;
      realtime.disconnectAll();
      server.closeAllConnections?.();
      await new Promise((r) => server.close(r));
    },
    /** Listens again on the same port after stopHttp (the database kept its rows meanwhile). */
    async startHttp() {
      if (httpOpen) return;
      await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(sb.port, "127.0.0.1", () => {
          server.off("error", reject);
          resolve();
        });
      });
      httpOpen = true;
    },
    async stop() {
      await sb.stopHttp();
      realtime.close();
      await db.end().catch(() => {});
      cluster.stop();
    },
  });
  return sb;
}
