// The console's half of the web remote screen: the room, the realtime channel named after it, the
// messages sent on it and the usage counters reported for it.
//
// Anyone who knows the six-letter code can join the channel, so nothing secret travels on it. The
// link's fragment, which a browser never sends to a server, carries the room's key and the public
// half of a signing pair that only this console holds: a screen proves it holds the link by
// answering a challenge with an HMAC under the key, and draws only frames signed by the pair.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";
import { DATA_SERVER_URL, PRODUCT_SITE_URL } from "../../services/cloud/config";
import { loadCloudModule } from "../../services/cloud/load";
import { showSnack } from "../../notice/snack";

export const REMOTE_SCREEN_MAX_BYTES = 180_000;
export const ROOM_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
export const ROOM_STORAGE_KEY = "remote-screen-room";
export const USAGE_INTERVAL_MS = 120_000;
/** At most one challenge, and one full frame for newly proven screens, per interval. */
export const ANSWER_INTERVAL_MS = 2_000;
/** A challenge can be answered this long after it went out. */
export const PROOF_WINDOW_MS = 30_000;

export const CONNECT_FAILED_SNACK = "تعذّر الاتصال بالشاشة عن بُعد — تأكد من الإنترنت.";
export const OVERSIZE_SNACK = "الصورة كبيرة على الشاشة عن بُعد — يظهر النص بدونها. اختر خلفية من المعرض.";

export interface WebScreenRoom {
  code: string;
  key: string;
}

export interface WebScreenMessage {
  type: "full-refresh" | "update-verse";
  html: string;
  full?: string;
  duration?: number;
  font?: string;
}

/** What goes on the channel: the message, its place in the console's order and its signature. */
export interface SignedWebScreenMessage extends WebScreenMessage {
  seq: number;
  sig: string;
}

export interface RealtimeUsageCounters {
  messages: number;
  bytes: number;
  sessions: number;
}

type ClientSource = () => Promise<SupabaseClient | null>;

const defaultClient: ClientSource = async () => (await loadCloudModule()).supabase;
let clientSource: ClientSource = defaultClient;

let memoryRoom: WebScreenRoom | null = null;
let signer: { room: string; ready: Promise<RoomSigner> } | null = null;
let proofKey: { room: string; ready: Promise<CryptoKey> } | null = null;
let lastSeq = 0;
let sending: Promise<void> = Promise.resolve();
const checking = new Set<Promise<void>>();
let channel: RealtimeChannel | null = null;
let client: SupabaseClient | null = null;
let connecting: Promise<void> | null = null;
let screenCount = 0;
let lastFull: WebScreenMessage | null = null;
let warnedOversize = false;
const countListeners = new Set<(count: number) => void>();
let usageTimer: ReturnType<typeof setInterval> | null = null;
export const usage: RealtimeUsageCounters = { messages: 0, bytes: 0, sessions: 0 };

/** Replaces the backend client and forgets every module value (tests). */
export function resetRemoteScreenChannelForTest(source: ClientSource = defaultClient): void {
  if (usageTimer) clearInterval(usageTimer);
  usageTimer = null;
  clientSource = source;
  memoryRoom = null;
  channel = null;
  client = null;
  connecting = null;
  screenCount = 0;
  lastFull = null;
  warnedOversize = false;
  countListeners.clear();
  Object.assign(usage, { messages: 0, bytes: 0, sessions: 0 });
  signer = null;
  proofKey = null;
  lastSeq = 0;
  sending = Promise.resolve();
  checking.clear();
  forgetScreens();
}

function randomRoomText(length: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (b) => ROOM_ALPHABET[b % ROOM_ALPHABET.length]).join("");
}

interface StoredRoom extends WebScreenRoom {
  /** The private half of the room's signing pair (P-256, as JWK). */
  sign?: JsonWebKey;
}

function storedRecord(): (Partial<StoredRoom> & Record<string, unknown>) | null {
  try {
    const raw = localStorage.getItem(ROOM_STORAGE_KEY);
    const room = raw ? (JSON.parse(raw) as unknown) : null;
    return room && typeof room === "object" ? (room as Partial<StoredRoom> & Record<string, unknown>) : null;
  } catch {
    // unreadable: a new room replaces it
    return null;
  }
}

function storedRoom(): WebScreenRoom | null {
  const room = storedRecord();
  if (room && typeof room.code === "string" && typeof room.key === "string" && room.code && room.key)
    return { code: room.code, key: room.key };
  return null;
}

export function getRemoteScreenRoom(): WebScreenRoom {
  const stored = storedRoom();
  if (stored) return stored;
  if (memoryRoom) return memoryRoom;
  memoryRoom = { code: randomRoomText(6), key: randomRoomText(16) };
  try {
    localStorage.setItem(ROOM_STORAGE_KEY, JSON.stringify(memoryRoom));
  } catch {
    // no storage: the room lives for this run
  }
  return memoryRoom;
}

const ECDSA = { name: "ECDSA", namedCurve: "P-256" } as const;
const ECDSA_SHA256 = { name: "ECDSA", hash: "SHA-256" } as const;

interface RoomSigner {
  privateKey: CryptoKey;
  /** The public key as the link carries it: the uncompressed point, base64url. */
  publicKey: string;
}

export function toBase64Url(bytes: Uint8Array): string {
  let bin = "";
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function fromBase64Url(text: string): Uint8Array<ArrayBuffer> {
  const bin = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

async function importSigner(jwk: unknown): Promise<RoomSigner | null> {
  const k = jwk as JsonWebKey | null;
  if (!k || k.kty !== "EC" || k.crv !== "P-256" || typeof k.d !== "string") return null;
  if (typeof k.x !== "string" || typeof k.y !== "string") return null;
  try {
    const x = fromBase64Url(k.x);
    const y = fromBase64Url(k.y);
    if (x.length !== 32 || y.length !== 32) return null;
    const privateKey = await crypto.subtle.importKey(
      "jwk",
      { kty: "EC", crv: "P-256", d: k.d, x: k.x, y: k.y },
      ECDSA,
      false,
      ["sign"],
    );
    return { privateKey, publicKey: toBase64Url(Uint8Array.from([4, ...x, ...y])) };
  } catch {
    return null;
  }
}

async function loadSigner(room: WebScreenRoom): Promise<RoomSigner> {
  const stored = storedRecord();
  if (stored?.code === room.code && stored.key === room.key) {
    const kept = await importSigner(stored.sign);
    if (kept) return kept;
  }
  const pair = await crypto.subtle.generateKey(ECDSA, true, ["sign", "verify"]);
  const jwk = await crypto.subtle.exportKey("jwk", pair.privateKey);
  try {
    localStorage.setItem(ROOM_STORAGE_KEY, JSON.stringify({ code: room.code, key: room.key, sign: jwk }));
  } catch {
    // no storage: the pair, like the room, lives for this run
  }
  const made = await importSigner(jwk);
  if (!made) throw new Error("no signing key");
  return made;
}

/** The room's signing pair, made once per room and kept with it. */
function roomSigner(): Promise<RoomSigner> {
  const room = getRemoteScreenRoom();
  const id = `${room.code}:${room.key}`;
  if (signer?.room !== id) {
    const ready = loadSigner(room);
    signer = { room: id, ready };
    // a failure (no WebCrypto) is tried again by the next caller
    ready.catch(() => {
      if (signer?.ready === ready) signer = null;
    });
  }
  return signer.ready;
}

/** The room's link; its fragment holds the key and the public key. */
export async function remoteScreenLink(): Promise<string> {
  const room = getRemoteScreenRoom();
  const { publicKey } = await roomSigner();
  return `${PRODUCT_SITE_URL}/presentation.html?room=${room.code}#k=${room.key}&p=${publicKey}`;
}

/** The text a frame's signature covers; a screen builds the same from the fields it received. */
export function signedFrameText(code: string, m: WebScreenMessage & { seq: number }): string {
  return JSON.stringify([
    "zelmora-frame",
    code,
    m.seq,
    m.type,
    m.html,
    m.full ?? null,
    m.duration ?? null,
    m.font ?? null,
  ]);
}

/** The text a screen's proof covers: the room, the screen's presence key and the challenge. */
export function proofText(code: string, id: string, nonce: string): string {
  return JSON.stringify(["zelmora-screen", code, id, nonce]);
}

function roomProofKey(): Promise<CryptoKey> {
  const room = getRemoteScreenRoom();
  const id = `${room.code}:${room.key}`;
  if (proofKey?.room !== id) {
    const raw = encoder.encode(room.key);
    proofKey = {
      room: id,
      ready: crypto.subtle.importKey("raw", raw, { name: "HMAC", hash: "SHA-256" }, false, ["verify"]),
    };
  }
  return proofKey.ready;
}

export function formatRoomCode(code: string): string {
  return `${code.slice(0, 3)} ${code.slice(3)}`;
}

export function getRemoteScreenCount(): number {
  return screenCount;
}

export function onRemoteScreenCountChange(listener: (count: number) => void): () => void {
  countListeners.add(listener);
  return () => countListeners.delete(listener);
}

function setCount(n: number): void {
  screenCount = n;
  for (const l of [...countListeners]) l(n);
}

export function isRemoteScreenConnected(): boolean {
  return channel !== null && connecting !== null;
}

/** Runs at once when idle; calls within the interval after a run make one more run at its end. */
function rateBound(run: () => void, intervalMs: number) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let owed = false;
  const rest = () => {
    timer = setTimeout(() => {
      timer = null;
      if (!owed) return;
      owed = false;
      run();
      rest();
    }, intervalMs);
  };
  return {
    request() {
      if (timer) owed = true;
      else {
        run();
        rest();
      }
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
      owed = false;
    },
  };
}

// Screens of the open channel: presence key → whether it has been seen present since it proved.
const proven = new Map<string, boolean>();
// Presence keys of screens already challenged, so that a sync challenges only newcomers.
const challenged = new Set<string>();
// The last two challenges, each with the screens that answered it (a proof counts once).
let nonces: { value: string; at: number; used: Set<string> }[] = [];
let frameOwed = false;

const challenges = rateBound(() => {
  const ch = channel;
  if (!ch) return;
  const value = toBase64Url(crypto.getRandomValues(new Uint8Array(16)));
  nonces = [...nonces.slice(-1), { value, at: Date.now(), used: new Set() }];
  broadcast(ch, "challenge", { nonce: value });
}, ANSWER_INTERVAL_MS);

// One full frame serves every screen that proved since the last one.
const answers = rateBound(() => {
  if (frameOwed && lastFull) sendRemoteScreenMessage(lastFull);
}, ANSWER_INTERVAL_MS);

function forgetScreens(): void {
  proven.clear();
  challenged.clear();
  nonces = [];
  frameOwed = false;
  challenges.cancel();
  answers.cancel();
}

function screensPresent(ch: RealtimeChannel): string[] {
  const state = ch.presenceState() as Record<string, { role?: unknown }[]>;
  return Object.keys(state).filter((id) => state[id]?.some?.((r) => r?.role === "screen"));
}

/** Counts the present screens that proved they hold the link; challenges newcomers. */
function recount(ch: RealtimeChannel): void {
  const present = screensPresent(ch);
  const here = new Set(present);
  let newcomer = false;
  for (const id of present) {
    if (proven.has(id)) proven.set(id, true);
    else if (!challenged.has(id)) {
      challenged.add(id);
      newcomer = true;
    }
  }
  for (const id of challenged) if (!here.has(id)) challenged.delete(id);
  // a screen that proved and then left must prove again
  for (const [id, seen] of proven) if (seen && !here.has(id)) proven.delete(id);
  setCount(present.filter((id) => proven.has(id)).length);
  if (newcomer) challenges.request();
}

async function acceptProof(ch: RealtimeChannel, payload: unknown): Promise<void> {
  const { id, nonce, mac } = (payload ?? {}) as Record<string, unknown>;
  if (typeof id !== "string" || typeof nonce !== "string" || typeof mac !== "string") return;
  if (id.length > 200 || mac.length > 100 || proven.has(id)) return;
  const issued = nonces.find((n) => n.value === nonce);
  if (!issued || issued.used.has(id) || Date.now() - issued.at > PROOF_WINDOW_MS) return;
  let ok = false;
  try {
    const room = getRemoteScreenRoom();
    const text = encoder.encode(proofText(room.code, id, nonce));
    ok = await crypto.subtle.verify("HMAC", await roomProofKey(), fromBase64Url(mac), text);
  } catch {
    ok = false;
  }
  if (!ok || channel !== ch || proven.has(id) || issued.used.has(id)) return;
  issued.used.add(id);
  proven.set(id, false);
  recount(ch);
  frameOwed = true;
  answers.request();
}

function removeChannel(c: SupabaseClient | null, ch: RealtimeChannel | null): void {
  if (!c || !ch) return;
  try {
    void c.removeChannel(ch).catch(() => {});
  } catch {
    // already gone
  }
}

export function connectRemoteScreen(): Promise<void> {
  if (connecting) return connecting;
  let attempt: Promise<void> | undefined;
  attempt = (async () => {
    let c: SupabaseClient | null = null;
    let ch: RealtimeChannel | null = null;
    try {
      c = await clientSource();
      if (!c) throw new Error("no backend");
      const room = getRemoteScreenRoom();
      ch = c.channel(`screen:${room.code}`, {
        config: { broadcast: { self: false }, presence: { key: "controller" } },
      });
      channel = ch;
      client = c;
      const own = ch;
      // A joining screen says hello; it gets a challenge, and the frame once it has proved.
      ch.on("broadcast", { event: "hello" }, () => {
        if (channel === own) challenges.request();
      });
      ch.on("broadcast", { event: "proof" }, (message: { payload?: unknown }) => {
        if (channel !== own) return;
        const check = acceptProof(own, message?.payload);
        checking.add(check);
        void check.finally(() => checking.delete(check));
      });
      ch.on("presence", { event: "sync" }, () => {
        if (channel === own) recount(own);
      });
      await new Promise<void>((resolve, reject) => {
        own.subscribe((status) => {
          if (status === "SUBSCRIBED") resolve();
          else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(new Error(status));
        });
      });
      await own.track({ role: "controller" });
      // Closed while joining: this channel is no longer wanted.
      if (connecting !== attempt || channel !== own) throw new Error("closed");
      usage.sessions = 1;
      usageTimer ??= setInterval(() => flushRealtimeUsage(), USAGE_INTERVAL_MS);
    } catch (e) {
      if (connecting === attempt) connecting = null;
      if (channel === ch) {
        channel = null;
        client = null;
      }
      removeChannel(c, ch);
      throw e;
    }
  })();
  connecting = attempt;
  return connecting;
}

export function disconnectRemoteScreen(): void {
  const c = client;
  const ch = channel;
  channel = null;
  client = null;
  connecting = null;
  lastFull = null;
  forgetScreens();
  setCount(0);
  if (usageTimer) clearInterval(usageTimer);
  usageTimer = null;
  flushRealtimeUsage();
  removeChannel(c, ch);
}

const encoder = new TextEncoder();
const byteLength = (text: string) => encoder.encode(text).length;

const CSS_DATA_URL = /url\(\s*(["']?)data:[^"')]*\1\s*\)/gi;
const SRC_DATA_URL = /\bsrc\s*=\s*(["'])data:[^"']*\1/gi;

function stripDataUrls(html: string): string {
  return html.replace(CSS_DATA_URL, "none").replace(SRC_DATA_URL, 'src=""');
}

export function fitRemoteScreenMessage(message: WebScreenMessage): WebScreenMessage {
  if (byteLength(JSON.stringify(message)) <= REMOTE_SCREEN_MAX_BYTES) return message;
  const reduced: WebScreenMessage = { ...message, html: stripDataUrls(message.html) };
  if (message.type === "update-verse" && message.full !== undefined) reduced.full = stripDataUrls(message.full);
  if (!warnedOversize) {
    warnedOversize = true;
    showSnack(OVERSIZE_SNACK, "offline");
  }
  return reduced;
}

function broadcast(ch: RealtimeChannel, event: string, payload: object): void {
  try {
    void ch.send({ type: "broadcast", event, payload }).catch(() => {});
  } catch {
    // a lost frame is replaced by the next one
  }
  const n = 1 + screenCount;
  usage.messages += n;
  usage.bytes += n * byteLength(JSON.stringify(payload));
}

async function signFrame(message: WebScreenMessage, seq: number): Promise<SignedWebScreenMessage> {
  const { privateKey } = await roomSigner();
  const text = encoder.encode(signedFrameText(getRemoteScreenRoom().code, { ...message, seq }));
  const sig = new Uint8Array(await crypto.subtle.sign(ECDSA_SHA256, privateKey, text));
  return { ...message, seq, sig: toBase64Url(sig) };
}

/** Signs the message and broadcasts it after every message sent before it. */
export function sendRemoteScreenMessage(message: WebScreenMessage): void {
  const ch = channel;
  if (!ch) return;
  frameOwed = false;
  // Later than every frame before it, also across runs, so that a screen can refuse replays.
  lastSeq = Math.max(Date.now(), lastSeq + 1);
  const signing = signFrame(fitRemoteScreenMessage(message), lastSeq);
  sending = sending
    .then(() => signing)
    .then(
      (payload) => {
        if (channel === ch) broadcast(ch, "slide", payload);
      },
      () => {
        // no signing key: an unsigned frame would be refused, so none goes out
      },
    );
}

/** Settles once every proof being checked and every message handed over has gone out (tests). */
export async function remoteScreenIdle(): Promise<void> {
  for (;;) {
    const tail = sending;
    await Promise.allSettled([...checking, tail]);
    if (checking.size === 0 && tail === sending) return;
  }
}

export async function publishRemoteScreenFrame(message: WebScreenMessage): Promise<boolean> {
  lastFull =
    message.type === "full-refresh"
      ? message
      : { type: "full-refresh", html: message.full ?? "", ...(message.font ? { font: message.font } : {}) };
  try {
    await connectRemoteScreen();
  } catch {
    showSnack(CONNECT_FAILED_SNACK, "error");
    return false;
  }
  sendRemoteScreenMessage(message);
  return true;
}

export function flushRealtimeUsage(): void {
  if (usage.messages === 0 && usage.sessions === 0) return;
  const body = JSON.stringify({ messages: usage.messages, bytes: usage.bytes, sessions: usage.sessions });
  Object.assign(usage, { messages: 0, bytes: 0, sessions: 0 });
  try {
    void fetch(`${DATA_SERVER_URL}/realtime-usage.php`, {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body,
      keepalive: true,
      mode: "no-cors",
    }).catch(() => {});
  } catch {
    // counters are best effort
  }
}
