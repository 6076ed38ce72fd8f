// The stand-in backend against the real pinned client: auth, the row rules in SQL and through
// REST, the procedures, quotas and the realtime channel.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { startStandin } from "./standin.mjs";

const WEB = resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web"));
const requireWeb = createRequire(join(WEB, "package.json"));
const { createClient } = requireWeb("@supabase/supabase-js");
const WebSocket = requireWeb("ws");

let sb;
const users = {};
const client = (key = `t${Math.random()}`) =>
  createClient(sb.url, sb.publishableKey, {
    auth: {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      flowType: "implicit",
      storageKey: key,
    },
    realtime: { transport: WebSocket },
  });

async function signedIn(email) {
  const c = client();
  const { error } = await c.auth.signInWithPassword({
    email,
    password: "secret123",
    options: { captchaToken: sb.captcha.token() },
  });
  assert.equal(error, null);
  return c;
}

before(async () => {
  sb = await startStandin({ maxPlaylists: 3 });
  for (const name of ["amal", "boulos"])
    users[name] = await sb.createUser({ email: `${name}@example.com`, password: "secret123" });
});
after(async () => sb?.stop());

test("auth answers the backend's own error texts", async () => {
  const c = client();
  const cases = [
    [
      { email: "amal@example.com", password: "wrong-one", options: { captchaToken: sb.captcha.token() } },
      /invalid login credentials/i,
    ],
    [{ email: "amal@example.com", password: "secret123" }, /captcha verification process failed/],
    [{ email: "amal@example.com", password: "secret123", options: { captchaToken: "forged" } }, /captcha/],
  ];
  for (const [args, want] of cases) {
    const { data, error } = await c.auth.signInWithPassword(args);
    assert.match(error?.message ?? "", want);
    assert.equal(data.session, null);
  }
  const dup = await c.auth.signUp({
    email: "amal@example.com",
    password: "secret123",
    options: { captchaToken: sb.captcha.token() },
  });
  assert.match(dup.error?.message ?? "", /already registered/);
  // a captcha token is good for one request only
  const t = sb.captcha.token();
  assert.equal(
    (
      await c.auth.signInWithPassword({
        email: "amal@example.com",
        password: "secret123",
        options: { captchaToken: t },
      })
    ).error,
    null,
  );
  const again = await client().auth.signInWithPassword({
    email: "amal@example.com",
    password: "secret123",
    options: { captchaToken: t },
  });
  assert.match(again.error?.message ?? "", /captcha/);
});

test("sign-up keeps its metadata, with and without a session", async () => {
  const meta = {
    username: "Mina",
    display_name: "Mina",
    platform: "windows",
    country_code: "EG",
    city: "Cairo",
    church: "St Mark",
  };
  const open = await client().auth.signUp({
    email: "mina@example.com",
    password: "secret123",
    options: { data: meta, captchaToken: sb.captcha.token() },
  });
  assert.equal(open.error, null);
  assert.ok(open.data.session?.access_token);
  assert.equal(open.data.user.user_metadata.display_name, "Mina");
  const prof = await sb.db.query("select country_code, city, church from public.profiles where id = $1", [
    open.data.user.id,
  ]);
  assert.deepEqual(prof.rows[0], { country_code: "EG", city: "Cairo", church: "St Mark" });

  sb.set({ autoconfirm: false });
  try {
    const c = client();
    const wait = await c.auth.signUp({
      email: "nada@example.com",
      password: "secret123",
      options: { captchaToken: sb.captcha.token() },
    });
    assert.equal(wait.error, null);
    assert.equal(wait.data.session, null);
    const blocked = await c.auth.signInWithPassword({
      email: "nada@example.com",
      password: "secret123",
      options: { captchaToken: sb.captcha.token() },
    });
    assert.match(blocked.error?.message ?? "", /email not confirmed/i);
  } finally {
    sb.set({ autoconfirm: true });
  }
});

test("the policies, not the REST layer, keep each user to their own rows", async () => {
  const a = await signedIn("amal@example.com");
  const b = await signedIn("boulos@example.com");
  const row = (id) => ({ id, title: id, data: { id }, updated_at: new Date().toISOString() });
  assert.equal((await a.from("user_songs").upsert([row("s1"), row("s2")], { onConflict: "user_id,id" })).error, null);
  assert.equal((await b.from("user_songs").upsert([row("s1")], { onConflict: "user_id,id" })).error, null);
  // the same id twice is an update of one's own row
  assert.equal(
    (await a.from("user_songs").upsert([{ ...row("s1"), title: "again" }], { onConflict: "user_id,id" })).error,
    null,
  );

  const mine = await a.from("user_songs").select("id, title, user_id").order("id");
  assert.deepEqual(
    mine.data.map((r) => [r.id, r.title, r.user_id]),
    [
      ["s1", "again", users.amal.id],
      ["s2", "s2", users.amal.id],
    ],
  );
  assert.deepEqual((await b.from("user_songs").select("id")).data, [{ id: "s1" }]);

  // a body naming another user is refused
  const forged = await b.from("user_songs").insert({ ...row("x"), user_id: users.amal.id });
  assert.equal(forged.error?.code, "42501");
  // deletes and updates of another user's rows touch nothing
  await b.from("user_songs").delete().in("id", ["s1", "s2"]);
  await b.from("user_songs").update({ title: "stolen" }).eq("id", "s2");
  assert.equal((await a.from("user_songs").select("id")).data.length, 2);
  assert.deepEqual((await b.from("user_songs").select("id")).data, []);
  // anonymous requests see nothing and may write nothing
  assert.deepEqual((await client().from("user_songs").select("id")).data ?? [], []);
});

test("straight in SQL, each user's role is refused another user's rows", async () => {
  const { amal, boulos } = users;
  await sb.asUser(amal.id, (c) => c.query("insert into user_playlists (id, name, data) values ('p-a', 'A', '{}')"));
  const seen = await sb.asUser(boulos.id, (c) => c.query("select * from user_playlists"));
  assert.equal(seen.rowCount, 0);
  const upd = await sb.asUser(boulos.id, (c) => c.query("update user_playlists set name = 'x' where id = 'p-a'"));
  assert.equal(upd.rowCount, 0);
  const del = await sb.asUser(boulos.id, (c) => c.query("delete from user_playlists where id = 'p-a'"));
  assert.equal(del.rowCount, 0);
  await assert.rejects(
    sb.asUser(boulos.id, (c) =>
      c.query("insert into user_playlists (user_id, id, name, data) values ($1, 'p-b', 'B', '{}')", [amal.id]),
    ),
    /row-level security/,
  );
  await assert.rejects(
    sb.asUser(boulos.id, (c) => c.query("update profiles set church = 'x'")),
    /permission denied/,
  );
  const still = await sb.asUser(amal.id, (c) => c.query("select name from user_playlists"));
  assert.deepEqual(still.rows, [{ name: "A" }]);
});

test("procedures check their caller and details; quotas end in '(<n> max)'", async () => {
  const a = await signedIn("amal@example.com");
  assert.equal(
    (await a.rpc("set_my_details", { p_country: "eg", p_city: " Cairo ", p_church: "St  Mark" })).error,
    null,
  );
  const { data } = await a.from("profiles").select("country_code, city, church").eq("id", users.amal.id).maybeSingle();
  assert.deepEqual(data, { country_code: "EG", city: "Cairo", church: "St Mark" });
  assert.match(
    (await a.rpc("set_my_details", { p_country: "EG", p_city: "Cairo", p_church: "x" })).error?.message,
    /invalid/,
  );
  // the request role of a visitor has no right to call it at all
  assert.match(
    (await client().rpc("set_my_details", { p_country: "EG", p_city: "C", p_church: "xy" })).error?.message,
    /permission denied for function set_my_details/,
  );
  assert.equal((await a.rpc("note_my_platform", { p: "windows" })).error, null);

  const pl = (id) => ({ id, name: id, data: { id, items: [] }, updated_at: new Date().toISOString() });
  await a.from("user_playlists").delete().neq("id", "");
  assert.equal(
    (await a.from("user_playlists").upsert([pl("1"), pl("2"), pl("3")], { onConflict: "user_id,id" })).error,
    null,
  );
  assert.equal(
    (await a.from("user_playlists").upsert([pl("3")], { onConflict: "user_id,id" })).error,
    null,
    "an update is no new row",
  );
  const full = await a.from("user_playlists").upsert([pl("4")], { onConflict: "user_id,id" });
  assert.match(full.error?.message ?? "", /quota[^(]*\(3 max\)/);

  const bad = await fetch(`${sb.url}/rest/v1/user_songs?select=id`, {
    headers: { apikey: sb.publishableKey, Authorization: "Bearer a.b.c" },
  });
  assert.equal(bad.status, 401);
  assert.equal((await bad.json()).code, "PGRST301");
});

test("quotas hold under concurrent inserts: the account ends at its limit exactly", async () => {
  await sb.createUser({ email: "chana@example.com", password: "secret123" });
  const c = await signedIn("chana@example.com");
  const settle = async (inserts) => {
    const results = await Promise.all(inserts);
    for (const r of results) if (r.error) assert.match(r.error.message, /quota[^(]*\(\d+ max\)/);
    return results.filter((r) => r.error === null).length;
  };
  const rows = async (table) => (await c.from(table).select("id")).data?.length;
  // playlists: the suite's limit of 3, every insert at once from none
  const pl = (id) => ({ id, name: id, data: { id, items: [] }, updated_at: new Date().toISOString() });
  const playlists = await settle(Array.from({ length: 24 }, (_, i) => c.from("user_playlists").insert(pl(`c${i}`))));
  assert.equal(playlists, 3);
  assert.equal(await rows("user_playlists"), 3);
  // scenes: the default 20, the last five places taken by fifteen at once
  assert.equal(
    (await c.from("scene_setups").insert(Array.from({ length: 15 }, (_, i) => ({ name: `s${i}` })))).error,
    null,
  );
  const scenes = await settle(Array.from({ length: 15 }, (_, i) => c.from("scene_setups").insert({ name: `t${i}` })));
  assert.equal(scenes, 5);
  assert.equal(await rows("scene_setups"), 20);
});

test("global sign-out ends every session of the user; deletion is marked and sign-in clears it", async () => {
  const one = await signedIn("boulos@example.com");
  const two = await signedIn("boulos@example.com");
  const refresh = (await two.auth.getSession()).data.session.refresh_token;
  assert.equal((await one.rpc("request_account_deletion")).error, null);
  const marked = await sb.db.query("select deletion_requested_at from profiles where id = $1", [users.boulos.id]);
  assert.ok(marked.rows[0].deletion_requested_at);
  assert.equal((await one.auth.signOut()).error, null);
  const r = await two.auth.refreshSession({ refresh_token: refresh });
  assert.match(r.error?.message ?? "", /refresh token not found/i);
  assert.notEqual((await two.auth.getUser()).error, null);
  await signedIn("boulos@example.com");
  const cleared = await sb.db.query("select deletion_requested_at from profiles where id = $1", [users.boulos.id]);
  assert.equal(cleared.rows[0].deletion_requested_at, null);
});

test("the deletion promise: any sign-in clears the mark, the daily purge takes only what is past 14 days", async () => {
  const mark = async (email, daysAgo) => {
    const c = await signedIn(email);
    assert.equal((await c.rpc("request_account_deletion")).error, null);
    await sb.db.query(
      "update profiles set deletion_requested_at = now() - make_interval(days => $2) where id = (select id from auth.users where email = $1)",
      [email, daysAgo],
    );
    return c;
  };
  const markOf = async (email) =>
    (
      await sb.db.query(
        "select p.deletion_requested_at from profiles p join auth.users u on u.id = p.id where u.email = $1",
        [email],
      )
    ).rows[0]?.deletion_requested_at;
  for (const name of ["due", "young", "back", "google"])
    await sb.createUser({ email: `${name}@example.com`, password: "secret123" });

  // a provider sign-in clears it as a password one does: the trigger, not the route, does it
  await mark("google@example.com", 3);
  sb.set({ googleEmail: "google@example.com" });
  const oauth = await client().auth.signInWithOAuth({
    provider: "google",
    options: { redirectTo: `${sb.url}/app-signin.html`, skipBrowserRedirect: true },
  });
  assert.equal((await fetch(oauth.data.url, { redirect: "manual" })).status, 302);
  assert.equal(await markOf("google@example.com"), null);
  // a token refresh is not a sign-in
  const young = await mark("young@example.com", 13);
  const refresh = (await young.auth.getSession()).data.session.refresh_token;
  assert.equal((await young.auth.refreshSession({ refresh_token: refresh })).error, null);
  assert.ok(await markOf("young@example.com"));

  const due = await mark("due@example.com", 15);
  const dueId = (await due.auth.getUser()).data.user.id;
  assert.equal((await due.from("user_songs").insert({ id: "due-song", title: "t", data: {} })).error, null);
  await mark("back@example.com", 15);
  await signedIn("back@example.com");

  // the schedule the migration set is daily, and running its own command purges what is due
  const job = await sb.db.query(
    "select schedule, command from cron.job where jobname = 'zelmora-purge-deleted-accounts'",
  );
  assert.equal(job.rows.length, 1);
  assert.match(job.rows[0].schedule, /^\d+ \d+ \* \* \*$/);
  await sb.db.query(job.rows[0].command);
  const left = await sb.db.query("select email from auth.users where email = any($1) order by email", [
    ["due@example.com", "young@example.com", "back@example.com", "google@example.com"],
  ]);
  assert.deepEqual(
    left.rows.map((r) => r.email),
    ["back@example.com", "google@example.com", "young@example.com"],
  );
  assert.equal(
    (await sb.db.query("select count(*)::int as n from user_songs where user_id = $1", [dueId])).rows[0].n,
    0,
  );

  // only the database runs these two; a signed-in account cannot, through REST or in SQL
  const anyone = await signedIn("amal@example.com");
  const youngId = (await young.auth.getUser()).data.user.id;
  assert.notEqual((await anyone.rpc("purge_deleted_accounts")).error, null);
  assert.notEqual((await anyone.rpc("cancel_account_deletion", { uid: youngId })).error, null);
  await assert.rejects(
    sb.asUser(users.amal.id, (c) => c.query("select public.purge_deleted_accounts()")),
    /permission denied/,
  );
  assert.ok(await markOf("young@example.com"));
});

test("Google authorize returns the test user's tokens in the fragment of the allowed target", async () => {
  sb.set({ googleEmail: "gina@example.com" });
  const c = client();
  const { data } = await c.auth.signInWithOAuth({
    provider: "google",
    options: { redirectTo: `${sb.url}/app-signin.html?state=abc`, skipBrowserRedirect: true },
  });
  const res = await fetch(data.url, { redirect: "manual" });
  assert.equal(res.status, 302);
  const loc = new URL(res.headers.get("location"));
  assert.equal(loc.searchParams.get("state"), "abc");
  const frag = new URLSearchParams(loc.hash.slice(1));
  const set = await c.auth.setSession({
    access_token: frag.get("access_token"),
    refresh_token: frag.get("refresh_token"),
  });
  assert.equal(set.error, null);
  assert.equal(set.data.user.email, "gina@example.com");
  assert.equal(set.data.user.identities[0].provider, "google");
  // another target is not redirected to
  const evil = await fetch(
    `${sb.url}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent("http://evil.test/x")}`,
    { redirect: "manual" },
  );
  assert.ok(new URL(evil.headers.get("location")).href.startsWith(sb.url));
});

test("realtime: join, broadcast in binary frames, presence, leave", async () => {
  const a = await signedIn("amal@example.com");
  const b = await signedIn("amal@example.com");
  const got = [];
  const joins = [];
  const chB = b.channel("room:1", { config: { presence: { key: "b" } } });
  chB.on("broadcast", { event: "slide" }, (m) => got.push(m.payload));
  chB.on("presence", { event: "join" }, ({ key }) => joins.push(key));
  const subscribed = (ch) =>
    new Promise((res, rej) => ch.subscribe((s) => (s === "SUBSCRIBED" ? res() : s !== "CLOSED" && rej(new Error(s)))));
  await subscribed(chB);
  const chA = a.channel("room:1", { config: { presence: { key: "a" }, broadcast: { ack: true } } });
  await subscribed(chA);
  assert.equal(await chA.send({ type: "broadcast", event: "slide", payload: { n: 1 } }), "ok");
  await chA.track({ role: "console" });
  const deadline = Date.now() + 5000;
  while ((got.length < 1 || !joins.includes("a")) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(got, [{ n: 1 }]);
  assert.ok(joins.includes("a"));
  assert.deepEqual(Object.keys(chB.presenceState()).sort(), ["a"]);
  await a.removeChannel(chA);
  while (Object.keys(chB.presenceState()).length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(chB.presenceState(), {});
  await b.removeAllChannels();
});

test("CORS answers only the listed origins; reset requests are recorded", async () => {
  const pre = (origin) =>
    fetch(`${sb.url}/auth/v1/token?grant_type=password`, {
      method: "OPTIONS",
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "apikey,content-type",
      },
    });
  const ok = await pre("zlm://localhost");
  assert.equal(ok.headers.get("access-control-allow-origin"), "zlm://localhost");
  assert.match(ok.headers.get("access-control-allow-headers"), /apikey/);
  const other = await pre("http://evil.test");
  assert.equal(other.headers.get("access-control-allow-origin"), null);

  const res = await fetch(`${sb.url}/reset.php`, { method: "POST", body: JSON.stringify({ email: "a@b.co" }) });
  assert.equal(res.status, 200);
  assert.deepEqual(sb.resetRequests.at(-1), { email: "a@b.co" });
});

test("'/images/' serves web/public by path or by bare name, and nothing outside it", async () => {
  const { request } = await import("node:http");
  const { readFileSync } = await import("node:fs");
  // raw request targets: fetch would resolve the dot segments before sending
  const get = (path) =>
    new Promise((done, fail) => {
      const req = request({ host: "127.0.0.1", port: sb.port, path, method: "GET" }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () =>
          done({ status: res.statusCode, type: res.headers["content-type"], body: Buffer.concat(chunks) }),
        );
      });
      req.on("error", fail);
      req.end();
    });
  const pub = (p) => readFileSync(join(WEB, "public", p));
  for (const [path, file, type] of [
    ["/images/Logo_wide.png", "Logo_wide.png", "image/png"],
    ["/images/assets/default-background/bg2.jpg", "assets/default-background/bg2.jpg", "image/jpeg"],
    ["/images/bg2.jpg", "assets/default-background/bg2.jpg", "image/jpeg"],
    // the site's names are capitalised where the program's files are not
    ["/images/Loop1.mp4", "assets/background-videos/loop1.mp4", "video/mp4"],
    ["/images/Dark%20logo.png", "Dark logo.png", "image/png"],
  ]) {
    const res = await get(path);
    assert.equal(res.status, 200, path);
    assert.equal(res.type, type, path);
    assert.ok(res.body.equals(pub(file)), path);
  }
  for (const path of [
    "/images/../package.json",
    "/images/assets/../../package.json",
    "/images/%2e%2e/package.json",
    "/images/..%2fpackage.json",
    "/images/..%2Fpackage.json",
    "/images/%2e%2e%2fpackage.json",
    "/images/assets%2f..%2f..%2fpackage.json",
    "/images/..%5cpackage.json",
    "/images/%252e%252e%252fpackage.json",
    "/images/%2fetc%2fpasswd",
    "/images//etc/passwd",
    "/images/fonts/",
    "/images/fonts",
    "/images/fonts%2f.%2fTajawal-Bold.ttf",
    "/images/Logo_wide.png%00.txt",
    "/images/%E0%A4%A",
    "/images/package.json",
  ]) {
    const res = await get(path);
    assert.equal(res.status, 404, path);
    assert.ok(!res.body.includes('"name"'), path);
  }
});

test("a held request is answered as usual only once it is let go", async () => {
  const h = sb.hold("POST", "/reset.php");
  let answered = null;
  const held = fetch(`${sb.url}/reset.php`, { method: "POST", body: JSON.stringify({ email: "held@b.co" }) }).then(
    (r) => (answered = r.status),
  );
  await h.arrived;
  // a later request of our own is answered while the held one still waits
  const later = await fetch(`${sb.url}/reset.php`, { method: "POST", body: JSON.stringify({ email: "later@b.co" }) });
  assert.equal(later.status, 200);
  assert.equal(answered, null, "answered before it was let go");
  assert.deepEqual(sb.resetRequests.at(-1), { email: "later@b.co" });
  h.release();
  await held;
  assert.equal(answered, 200);
  assert.deepEqual(sb.resetRequests.at(-1), { email: "held@b.co" });
});

test("a hold on every such request takes each one that comes until it is let go, and none after", async () => {
  const from = sb.requests.length;
  const h = sb.hold("POST", "/reset.php", { every: true });
  const answered = [];
  const reset = (email) =>
    fetch(`${sb.url}/reset.php`, { method: "POST", body: JSON.stringify({ email }) }).then((r) =>
      answered.push([email, r.status]),
    );
  const first = reset("first@b.co");
  await h.arrived;
  const second = reset("second@b.co");
  while (sb.requests.slice(from).filter((r) => r.path === "/reset.php").length < 2)
    await new Promise((r) => setImmediate(r));
  // another path is answered meanwhile (refused: no token)
  assert.equal((await fetch(`${sb.url}/auth/v1/user`)).status, 403);
  assert.deepEqual(answered, [], "answered before it was let go");
  assert.ok(!sb.resetRequests.some((b) => b.email === "first@b.co" || b.email === "second@b.co"));
  h.release();
  await Promise.all([first, second]);
  assert.deepEqual(answered.sort(), [
    ["first@b.co", 200],
    ["second@b.co", 200],
  ]);
  await reset("after@b.co");
  assert.deepEqual(answered.at(-1), ["after@b.co", 200]);
});
