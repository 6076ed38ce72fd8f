// The realtime channel in the client's protocol 2.0.0: text frames are JSON arrays
// [join_ref, ref, topic, event, payload]; broadcasts may also come as binary frames (kind 3 from
// the client, kind 4 to the client). Join, heartbeat, leave, access_token, broadcast and presence.
import { randomUUID } from "node:crypto";
import { verifyJwt } from "./jwt.mjs";

const KIND_PUSH = 3;
const KIND_BROADCAST = 4;

function decodeBinaryPush(buf) {
  const [kind, joinRefLen, refLen, topicLen, eventLen, metaLen, encoding] = buf;
  if (kind !== KIND_PUSH) return null;
  let o = 7;
  const take = (n) => {
    const s = buf.subarray(o, o + n).toString("utf8");
    o += n;
    return s;
  };
  const join_ref = take(joinRefLen);
  const ref = take(refLen);
  const topic = take(topicLen);
  const event = take(eventLen);
  const meta = take(metaLen);
  const raw = buf.subarray(o);
  const payload = encoding === 1 ? JSON.parse(raw.toString("utf8")) : raw;
  return {
    join_ref: join_ref || null,
    ref: ref || null,
    topic,
    event: "broadcast",
    payload: { type: "broadcast", event, payload, ...(meta ? { meta: JSON.parse(meta) } : {}) },
    binary: encoding !== 1,
  };
}

function encodeBinaryBroadcast(topic, event, payload, binary) {
  const body = binary ? Buffer.from(payload) : Buffer.from(JSON.stringify(payload ?? {}));
  const t = Buffer.from(topic);
  const e = Buffer.from(event);
  return Buffer.concat([Buffer.from([KIND_BROADCAST, t.length, e.length, 0, binary ? 0 : 1]), t, e, body]);
}

export function createRealtime(sb, WebSocketServer) {
  const wss = new WebSocketServer({ noServer: true });
  /** topic → Set of members {ws, joinRef, config, key, metas} */
  const topics = new Map();
  const sockets = new Set();

  const sendText = (ws, msg) => ws.readyState === 1 && ws.send(JSON.stringify(msg));
  const reply = (ws, m, status, response = {}) =>
    sendText(ws, [m.join_ref, m.ref, m.topic, "phx_reply", { status, response }]);

  function members(topic) {
    let s = topics.get(topic);
    if (!s) topics.set(topic, (s = new Set()));
    return s;
  }

  function presenceState(topic) {
    const state = {};
    for (const m of members(topic)) if (m.metas.length) state[m.key] = { metas: m.metas };
    return state;
  }

  function presenceDiff(topic, joins, leaves) {
    for (const m of members(topic)) sendText(m.ws, [m.joinRef, null, topic, "presence_diff", { joins, leaves }]);
  }

  function leave(member, topic) {
    members(topic).delete(member);
    if (member.metas.length) presenceDiff(topic, {}, { [member.key]: { metas: member.metas } });
    sb.realtimeLog.push({ event: "leave", topic });
  }

  function handle(ws, m, binary) {
    if (m.topic === "phoenix" && m.event === "heartbeat") return reply(ws, m, "ok");
    const find = () => [...members(m.topic)].find((x) => x.ws === ws);
    switch (m.event) {
      case "phx_join": {
        const token = m.payload?.access_token;
        const claims = token && token !== sb.publishableKey ? verifyJwt(token, sb.jwtSecret) : { role: "anon" };
        const config = m.payload?.config ?? {};
        if (!claims || claims.expired) return reply(ws, m, "error", { reason: "Invalid JWT" });
        if (config.private && claims.role !== "authenticated")
          return reply(ws, m, "error", { reason: "You do not have permissions to read from this Channel topic" });
        const old = find();
        if (old) leave(old, m.topic);
        const member = {
          ws,
          joinRef: m.join_ref,
          config,
          claims,
          key: config.presence?.key || randomUUID(),
          metas: [],
        };
        members(m.topic).add(member);
        sb.realtimeLog.push({ event: "join", topic: m.topic, sub: claims.sub ?? null });
        reply(ws, m, "ok", { postgres_changes: [] });
        sendText(ws, [m.join_ref, null, m.topic, "presence_state", presenceState(m.topic)]);
        return;
      }
      case "phx_leave": {
        const member = find();
        if (member) leave(member, m.topic);
        return reply(ws, m, "ok");
      }
      case "access_token": {
        const member = find();
        const claims = verifyJwt(m.payload?.access_token, sb.jwtSecret);
        if (member && claims && !claims.expired) member.claims = claims;
        return reply(ws, m, "ok");
      }
      case "broadcast": {
        const member = find();
        if (!member) return reply(ws, m, "error", { reason: "unmatched topic" });
        const { event, payload } = m.payload ?? {};
        sb.realtimeLog.push({ event: "broadcast", topic: m.topic, name: event });
        for (const other of members(m.topic)) {
          if (other === member && !member.config.broadcast?.self) continue;
          if (other.ws.readyState !== 1) continue;
          if (binary) other.ws.send(encodeBinaryBroadcast(m.topic, event, payload, Buffer.isBuffer(payload)));
          else sendText(other.ws, [null, null, m.topic, "broadcast", { type: "broadcast", event, payload }]);
        }
        if (member.config.broadcast?.ack || m.ref) reply(ws, m, "ok");
        return;
      }
      case "presence": {
        const member = find();
        if (!member) return reply(ws, m, "error", { reason: "unmatched topic" });
        const { event, payload } = m.payload ?? {};
        const leaves = member.metas.length ? { [member.key]: { metas: member.metas } } : {};
        if (event === "track") {
          member.metas = [{ ...(payload ?? {}), phx_ref: randomUUID().slice(0, 12) }];
          presenceDiff(m.topic, { [member.key]: { metas: member.metas } }, leaves);
        } else if (event === "untrack") {
          member.metas = [];
          if (Object.keys(leaves).length) presenceDiff(m.topic, {}, leaves);
        }
        return reply(ws, m, "ok");
      }
      default:
        return reply(ws, m, "error", { reason: `unknown event ${m.event}` });
    }
  }

  wss.on("connection", (ws) => {
    sockets.add(ws);
    ws.on("message", (data, isBinary) => {
      let m;
      try {
        if (isBinary) m = decodeBinaryPush(Buffer.from(data));
        else {
          const [join_ref, ref, topic, event, payload] = JSON.parse(String(data));
          m = { join_ref, ref, topic, event, payload };
        }
      } catch {
        return;
      }
      if (m) handle(ws, m, isBinary);
    });
    ws.on("close", () => {
      sockets.delete(ws);
      for (const [topic, set] of topics) for (const member of [...set]) if (member.ws === ws) leave(member, topic);
    });
  });

  return {
    upgrade(req, socket, head, url) {
      if (url.pathname !== "/realtime/v1/websocket" || url.searchParams.get("apikey") !== sb.publishableKey) {
        socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
    },
    /** Sends a broadcast to every member of a topic, as a server-side publisher would. */
    broadcast(topic, event, payload) {
      for (const m of members(topic))
        sendText(m.ws, [null, null, topic, "broadcast", { type: "broadcast", event, payload }]);
    },
    /** Cuts every client off; new ones may join later. */
    disconnectAll() {
      for (const ws of sockets) ws.terminate();
    },
    close() {
      for (const ws of sockets) ws.terminate();
      wss.close();
    },
  };
}
