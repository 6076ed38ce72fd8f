// The REST subset the client uses: select with filters and order, insert, upsert, patch, delete
// and procedure calls. Each request runs in a transaction as the request's role ("anon" or
// "authenticated") with the token's claims set, so the row-level-security policies decide what a
// user sees and may change; identifiers are checked and quoted, values always travel as parameters.
import { verifyJwt } from "./jwt.mjs";
import { bearer, send } from "./http.mjs";

const IDENT = /^[a-z_][a-z0-9_]*$/;
const q = (id) => {
  if (!IDENT.test(id)) throw Object.assign(new Error(`invalid identifier "${id}"`), { rest: [400, "PGRST100"] });
  return `"${id}"`;
};
const OPS = { eq: "=", neq: "<>", gt: ">", gte: ">=", lt: "<", lte: "<=" };
const RESERVED = new Set(["select", "order", "limit", "offset", "on_conflict", "columns"]);

function parseList(text) {
  const m = /^\((.*)\)$/.exec(text);
  if (!m) return null;
  return m[1] === "" ? [] : m[1].split(",").map((v) => v.replace(/^"(.*)"$/, "$1"));
}

function filters(params, args) {
  const where = [];
  for (const [key, raw] of params) {
    if (RESERVED.has(key)) continue;
    const col = q(key);
    const dot = raw.indexOf(".");
    let op = dot < 0 ? raw : raw.slice(0, dot);
    let val = dot < 0 ? "" : raw.slice(dot + 1);
    const not = op === "not";
    if (not) {
      const d = val.indexOf(".");
      op = val.slice(0, d);
      val = val.slice(d + 1);
    }
    let cond;
    if (OPS[op]) {
      args.push(val);
      cond = `${col}::text ${OPS[op]} $${args.length}`;
      if (op !== "eq" && op !== "neq") cond = `${col} ${OPS[op]} $${args.length}`;
    } else if (op === "in") {
      const list = parseList(val);
      if (!list) throw Object.assign(new Error(`invalid list "${val}"`), { rest: [400, "PGRST100"] });
      args.push(list);
      cond = `${col}::text = any($${args.length}::text[])`;
    } else if (op === "is") {
      const v = { null: "null", true: "true", false: "false" }[val];
      if (!v) throw Object.assign(new Error(`invalid is "${val}"`), { rest: [400, "PGRST100"] });
      cond = `${col} is ${v}`;
    } else throw Object.assign(new Error(`unknown operator "${op}"`), { rest: [400, "PGRST100"] });
    where.push(not ? `not (${cond})` : cond);
  }
  return where.length ? ` where ${where.join(" and ")}` : "";
}

function selectList(params) {
  const s = params.get("select");
  if (!s || s === "*") return "*";
  return s
    .split(",")
    .map((c) => q(c.trim()))
    .join(", ");
}

function orderBy(params) {
  const o = params.get("order");
  if (!o) return "";
  const parts = o.split(",").map((p) => {
    const [col, ...mods] = p.split(".");
    let s = q(col);
    for (const m of mods) {
      if (m === "asc" || m === "desc") s += ` ${m}`;
      else if (m === "nullsfirst") s += " nulls first";
      else if (m === "nullslast") s += " nulls last";
    }
    return s;
  });
  return ` order by ${parts.join(", ")}`;
}

function limits(params, args) {
  let s = "";
  for (const k of ["limit", "offset"]) {
    const v = params.get(k);
    if (v !== null) {
      if (!/^\d+$/.test(v)) throw Object.assign(new Error(`invalid ${k}`), { rest: [400, "PGRST100"] });
      args.push(Number(v));
      s += ` ${k} $${args.length}`;
    }
  }
  return s;
}

function pgStatus(code, anon) {
  if (code === "42501") return anon ? 401 : 403;
  if (code === "23505") return 409;
  if (code === "42P01" || code === "42883") return 404;
  return 400;
}

export function createRest(sb) {
  const { db, opts } = sb;

  /** Runs fn(client) in a transaction as the user's role with the claims the policies read. */
  async function asClaims(claims, fn) {
    const client = await db.connect();
    try {
      await client.query("begin");
      await client.query(claims?.role === "authenticated" ? 'set local role "authenticated"' : 'set local role "anon"');
      await client.query(
        "select set_config('request.jwt.claims', $1, true), set_config('zelmora.max_playlists', $2, true), set_config('zelmora.max_scenes', $3, true)",
        [JSON.stringify(claims ?? { role: "anon" }), String(opts.maxPlaylists ?? ""), String(opts.maxScenes ?? "")],
      );
      const out = await fn(client);
      await client.query("commit");
      return out;
    } catch (e) {
      await client.query("rollback").catch(() => {});
      throw e;
    } finally {
      client.release();
    }
  }

  const asUser = (userId, fn) => asClaims({ sub: userId, role: "authenticated", aud: "authenticated" }, fn);

  function claimsOf(ctx) {
    const token = bearer(ctx.req);
    if (!token || token === sb.publishableKey) return (ctx.claims = { role: "anon" });
    const claims = verifyJwt(token, sb.jwtSecret);
    if (!claims) {
      send(ctx.res, 401, { code: "PGRST301", message: "JWSError JWSInvalidSignature", details: null, hint: null });
      return null;
    }
    if (claims.expired) {
      send(ctx.res, 401, { code: "PGRST301", message: "JWT expired", details: null, hint: null });
      return null;
    }
    return (ctx.claims = claims);
  }

  function prefer(req) {
    const p = String(req.headers.prefer ?? "");
    return {
      representation: /return=representation/.test(p),
      merge: /resolution=merge-duplicates/.test(p),
      ignore: /resolution=ignore-duplicates/.test(p),
    };
  }

  async function answerRows(ctx, rows, status = 200) {
    const accept = String(ctx.req.headers.accept ?? "");
    if (accept.includes("application/vnd.pgrst.object+json")) {
      if (rows.length !== 1)
        return send(ctx.res, 406, {
          code: "PGRST116",
          details: `The result contains ${rows.length} rows`,
          hint: null,
          message: "JSON object requested, multiple (or no) rows returned",
        });
      return send(ctx.res, status, rows[0]);
    }
    send(ctx.res, status, rows);
  }

  async function table(ctx) {
    const name = ctx.params[0];
    if (!sb.tables.has(name))
      return send(ctx.res, 404, {
        code: "42P01",
        message: `relation "public.${name}" does not exist`,
        details: null,
        hint: null,
      });
    const claims = claimsOf(ctx);
    if (!claims) return;
    const params = ctx.url.searchParams;
    const t = `public.${q(name)}`;
    const method = ctx.req.method;
    const args = [];
    let sql;
    const pref = prefer(ctx.req);
    if (method === "GET") {
      sql = `select ${selectList(params)} from ${t}${filters(params, args)}${orderBy(params)}${limits(params, args)}`;
    } else if (method === "POST") {
      const body = await ctx.json();
      const rows = Array.isArray(body) ? body : [body];
      const cols = params.get("columns")
        ? params
            .get("columns")
            .split(",")
            .map((c) => c.replace(/"/g, "").trim())
        : [...new Set(rows.flatMap((r) => Object.keys(r ?? {})))];
      const qc = cols.map(q);
      args.push(JSON.stringify(rows));
      sql = `insert into ${t} (${qc.join(", ")}) select ${qc.join(", ")} from jsonb_populate_recordset(null::${t}, $1::jsonb)`;
      const target = params.get("on_conflict");
      if (target && (pref.merge || pref.ignore)) {
        const tc = target.split(",").map((c) => q(c.trim()));
        const upd = qc.filter((c) => !tc.includes(c));
        sql +=
          pref.merge && upd.length
            ? ` on conflict (${tc.join(", ")}) do update set ${upd.map((c) => `${c} = excluded.${c}`).join(", ")}`
            : ` on conflict (${tc.join(", ")}) do nothing`;
      }
      sql += ` returning ${selectList(params)}`;
    } else if (method === "PATCH") {
      const body = await ctx.json();
      const cols = Object.keys(body ?? {});
      if (!cols.length) return send(ctx.res, 204, null);
      args.push(JSON.stringify(body));
      const set = cols.map((c) => `${q(c)} = (jsonb_populate_record(null::${t}, $1::jsonb)).${q(c)}`).join(", ");
      sql = `update ${t} set ${set}${filters(params, args)} returning ${selectList(params)}`;
    } else if (method === "DELETE") {
      sql = `delete from ${t}${filters(params, args)} returning ${selectList(params)}`;
    } else return send(ctx.res, 405, { message: "method not allowed" });

    const result = await asClaims(claims, (c) => c.query(sql, args));
    if (method === "GET") return answerRows(ctx, result.rows);
    if (pref.representation) return answerRows(ctx, result.rows, method === "POST" ? 201 : 200);
    send(ctx.res, method === "POST" ? 201 : 204, null);
  }

  async function rpc(ctx) {
    const name = ctx.params[0];
    const fn = sb.functions.get(name);
    if (!fn)
      return send(ctx.res, 404, {
        code: "PGRST202",
        message: `Could not find the function public.${name} in the schema cache`,
        details: null,
        hint: null,
      });
    const claims = claimsOf(ctx);
    if (!claims) return;
    const body = (await ctx.json()) ?? {};
    const args = [];
    const named = Object.entries(body).map(([k, v]) => {
      args.push(v === null || typeof v !== "object" ? v : JSON.stringify(v));
      return `${q(k)} => $${args.length}`;
    });
    const call = `public.${q(name)}(${named.join(", ")})`;
    const sql = fn.returns === "void" ? `select ${call}` : `select to_jsonb(${call}) as r`;
    const result = await asClaims(claims, (c) => c.query(sql, args));
    if (fn.returns === "void") return send(ctx.res, 204, null);
    send(ctx.res, 200, result.rows[0]?.r ?? null);
  }

  /** PostgreSQL errors as the REST layer reports them. */
  function pgError(ctx, e, claims) {
    if (e.rest) return send(ctx.res, e.rest[0], { code: e.rest[1], message: e.message, details: null, hint: null });
    if (!e.code) throw e;
    send(ctx.res, pgStatus(e.code, !claims || claims.role !== "authenticated"), {
      code: e.code,
      message: e.message,
      details: e.detail ?? null,
      hint: e.hint ?? null,
    });
  }

  const guard = (fn) => async (ctx) => {
    try {
      await fn(ctx);
    } catch (e) {
      pgError(ctx, e, ctx.claims);
    }
  };

  return {
    asClaims,
    asUser,
    routes: [
      ["POST", /^\/rest\/v1\/rpc\/([^/]+)$/, guard(rpc)],
      ["*", /^\/rest\/v1\/([^/]+)$/, guard(table)],
    ],
  };
}
