// The auth service: sign-up, password and refresh-token grants, the user, logout and the Google
// authorize redirect, with the hosted service's own error texts. Users live in auth.users.
import { randomBytes, randomUUID } from "node:crypto";
import { signJwt, verifyJwt } from "./jwt.mjs";
import { bearer, send } from "./http.mjs";

const API_VERSION = { "X-Supabase-Api-Version": "2024-01-01" };

export function authError(res, status, code, msg, extra = {}) {
  send(res, status, { code, error_code: code, msg, ...extra }, API_VERSION);
}

function userJson(row, identities) {
  return {
    id: row.id,
    aud: "authenticated",
    role: "authenticated",
    email: row.email ?? "",
    phone: "",
    email_confirmed_at: row.email_confirmed_at,
    confirmed_at: row.email_confirmed_at,
    app_metadata: row.raw_app_meta_data,
    user_metadata: row.raw_user_meta_data,
    identities: identities.map((i) => ({
      identity_id: i.id,
      id: i.provider_id,
      user_id: row.id,
      identity_data: i.identity_data,
      provider: i.provider,
      email: row.email,
      created_at: i.created_at,
      updated_at: i.created_at,
      last_sign_in_at: i.created_at,
    })),
    is_anonymous: false,
    created_at: row.created_at,
    updated_at: row.updated_at,
  };
}

export function createAuth(sb) {
  const { db, opts } = sb;

  async function loadUser(id) {
    const u = await db.query("select * from auth.users where id = $1", [id]);
    if (!u.rows.length) return null;
    const ids = await db.query("select * from auth.identities where user_id = $1 order by created_at", [id]);
    return userJson(u.rows[0], ids.rows);
  }

  // A sign-in stamps last_sign_in_at as the hosted service does; the schema's trigger on that
  // column clears a pending account deletion. A refresh is not a sign-in.
  async function signIn(userId) {
    await db.query("update auth.users set last_sign_in_at = now() where id = $1", [userId]);
    return issueSession(userId);
  }

  async function issueSession(userId, sessionId = randomUUID()) {
    const user = await loadUser(userId);
    const now = Math.floor(Date.now() / 1000);
    const expiresIn = opts.accessTokenSeconds;
    const access = signJwt(
      {
        sub: userId,
        aud: "authenticated",
        role: "authenticated",
        email: user.email,
        session_id: sessionId,
        iat: now,
        exp: now + expiresIn,
        app_metadata: user.app_metadata,
        user_metadata: user.user_metadata,
        is_anonymous: false,
      },
      sb.jwtSecret,
    );
    const refresh = randomBytes(16).toString("hex");
    await db.query("insert into auth.refresh_tokens (token, user_id, session_id) values ($1, $2, $3)", [
      refresh,
      userId,
      sessionId,
    ]);
    return {
      access_token: access,
      token_type: "bearer",
      expires_in: expiresIn,
      expires_at: now + expiresIn,
      refresh_token: refresh,
      user,
    };
  }

  async function createUser({ email, password = null, metadata = {}, confirmed = true, provider = "email" }) {
    const app = { provider, providers: [provider] };
    const r = await db.query(
      `insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data, raw_app_meta_data)
       values ($1, case when $2::text is null then null else crypt($2, gen_salt('bf', 4)) end,
               case when $3 then now() end, $4, $5) returning id`,
      [email, password, confirmed, metadata, app],
    );
    const id = r.rows[0].id;
    await db.query(
      "insert into auth.identities (user_id, provider, provider_id, identity_data) values ($1, $2, $3, $4)",
      [id, provider, provider === "email" ? id : `${provider}-${id}`, { sub: id, email }],
    );
    return loadUser(id);
  }

  /** The claims of the request's bearer token, or null; answers the error itself when it is bad. */
  function claimsOr401(req, res) {
    const token = bearer(req);
    const claims = token ? verifyJwt(token, sb.jwtSecret) : null;
    if (!claims || claims.expired) {
      authError(
        res,
        403,
        "bad_jwt",
        claims?.expired ? "invalid JWT: token is expired" : "invalid JWT: unable to parse or verify signature",
      );
      return null;
    }
    return claims;
  }

  async function sessionAlive(claims) {
    const r = await db.query("select 1 from auth.refresh_tokens where session_id = $1 and not revoked limit 1", [
      claims.session_id,
    ]);
    return r.rows.length > 0;
  }

  const captchaOk = (body) => !opts.requireCaptcha || sb.captcha.consume(body?.gotrue_meta_security?.captcha_token);

  async function signup(ctx) {
    const body = await ctx.json();
    if (!captchaOk(body))
      return authError(
        ctx.res,
        400,
        "captcha_failed",
        "captcha protection: request disallowed (captcha verification process failed)",
      );
    const email = String(body.email ?? "")
      .trim()
      .toLowerCase();
    if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email))
      return authError(ctx.res, 400, "validation_failed", "Unable to validate email address: invalid format");
    const password = String(body.password ?? "");
    if (password.length < 6)
      return authError(ctx.res, 422, "weak_password", "Password should be at least 6 characters.", {
        weak_password: { reasons: ["length"] },
      });
    const exists = await db.query("select 1 from auth.users where email = $1", [email]);
    if (exists.rows.length) return authError(ctx.res, 422, "user_already_exists", "User already registered");
    const user = await createUser({ email, password, metadata: body.data ?? {}, confirmed: opts.autoconfirm });
    sb.signups.push({ email, metadata: body.data ?? {} });
    if (!opts.autoconfirm) return send(ctx.res, 200, user, API_VERSION);
    send(ctx.res, 200, await signIn(user.id), API_VERSION);
  }

  async function token(ctx) {
    const grant = ctx.url.searchParams.get("grant_type");
    const body = await ctx.json();
    if (grant === "password") {
      if (!captchaOk(body))
        return authError(
          ctx.res,
          400,
          "captcha_failed",
          "captcha protection: request disallowed (captcha verification process failed)",
        );
      const r = await db.query(
        "select id, email_confirmed_at from auth.users where email = $1 and encrypted_password = crypt($2, encrypted_password)",
        [
          String(body.email ?? "")
            .trim()
            .toLowerCase(),
          String(body.password ?? ""),
        ],
      );
      if (!r.rows.length) return authError(ctx.res, 400, "invalid_credentials", "Invalid login credentials");
      if (!r.rows[0].email_confirmed_at) return authError(ctx.res, 400, "email_not_confirmed", "Email not confirmed");
      return send(ctx.res, 200, await signIn(r.rows[0].id), API_VERSION);
    }
    if (grant === "refresh_token") {
      const r = await db.query(
        "update auth.refresh_tokens set revoked = true where token = $1 and not revoked returning user_id, session_id",
        [String(body.refresh_token ?? "")],
      );
      if (!r.rows.length)
        return authError(ctx.res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      return send(ctx.res, 200, await issueSession(r.rows[0].user_id, r.rows[0].session_id), API_VERSION);
    }
    authError(ctx.res, 400, "validation_failed", "unsupported_grant_type");
  }

  async function getUser(ctx) {
    const claims = claimsOr401(ctx.req, ctx.res);
    if (!claims) return;
    if (!(await sessionAlive(claims)))
      return authError(ctx.res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
    const user = await loadUser(claims.sub);
    if (!user) return authError(ctx.res, 403, "user_not_found", "User from sub claim in JWT does not exist");
    send(ctx.res, 200, user, API_VERSION);
  }

  async function logout(ctx) {
    const claims = claimsOr401(ctx.req, ctx.res);
    if (!claims) return;
    const scope = ctx.url.searchParams.get("scope") ?? "global";
    const q = {
      global: ["update auth.refresh_tokens set revoked = true where user_id = $1", [claims.sub]],
      local: ["update auth.refresh_tokens set revoked = true where session_id = $1", [claims.session_id]],
      others: [
        "update auth.refresh_tokens set revoked = true where user_id = $1 and session_id <> $2",
        [claims.sub, claims.session_id],
      ],
    }[scope];
    if (!q) return authError(ctx.res, 400, "validation_failed", "invalid scope");
    await db.query(...q);
    sb.logouts.push({ sub: claims.sub, scope });
    send(ctx.res, 204, null, API_VERSION);
  }

  // Google: no provider here; the test user of opts.googleEmail signs in at once and the tokens
  // travel in the redirect's fragment, as the hosted service's implicit flow does.
  async function authorize(ctx) {
    const provider = ctx.url.searchParams.get("provider");
    const redirectTo = ctx.url.searchParams.get("redirect_to") ?? "";
    sb.authorizeRequests.push(ctx.url.toString());
    const site = opts.siteUrl ?? sb.url;
    const target = redirectTo.startsWith(site) ? redirectTo : site;
    if (provider !== "google" || !opts.googleEmail) {
      const err = new URLSearchParams({
        error: "invalid_request",
        error_description: "Unsupported provider: provider is not enabled",
      });
      return send(ctx.res, 302, null, { Location: `${target}#${err}` });
    }
    let r = await db.query("select id from auth.users where email = $1", [opts.googleEmail]);
    const id = r.rows.length
      ? r.rows[0].id
      : (
          await createUser({
            email: opts.googleEmail,
            metadata: { full_name: opts.googleName ?? "Google User" },
            provider: "google",
          })
        ).id;
    const s = await signIn(id);
    const frag = new URLSearchParams({
      access_token: s.access_token,
      expires_at: String(s.expires_at),
      expires_in: String(s.expires_in),
      provider_token: "stand-in-provider-token",
      refresh_token: s.refresh_token,
      token_type: "bearer",
    });
    send(ctx.res, 302, null, { Location: `${target}#${frag}` });
  }

  return {
    createUser,
    issueSession,
    loadUser,
    routes: [
      ["POST", "/auth/v1/signup", signup],
      ["POST", "/auth/v1/token", token],
      ["GET", "/auth/v1/user", getUser],
      ["POST", "/auth/v1/logout", logout],
      ["GET", "/auth/v1/authorize", authorize],
    ],
  };
}
