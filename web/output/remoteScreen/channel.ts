// The console's half of the web remote screen: the room, the realtime channel named after it, the
// messages sent on it and the usage counters reported for it. One channel per run, made by the
// console's runtime; the pure rules both ends share are in signing.ts.
//
// Anyone who knows the six-letter code can join the channel, so nothing secret travels on it. The
// link's fragment, which a browser never sends to a server, carries the room's key and the public
// half of a signing pair that only this console holds: a screen proves it holds the link by
// answering a challenge with an HMAC under the key, and draws only frames signed by the pair.
import { createContext, useCallback, useContext, useSyncExternalStore } from "react";
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";
import { DATA_SERVER_URL, PRODUCT_SITE_URL } from "../../services/cloud/config";
import { loadCloudModule } from "../../services/cloud/load";
import { showSnack } from "../../notice/snack";
import {
  ECDSA,
  ECDSA_SHA256,
  ROOM_ALPHABET,
  byteLength,
  fromBase64Url,
  importSigner,
  proofText,
  reducedMessage,
  signedFrameText,
  toBase64Url,
  type RoomSigner,
  type SignedWebScreenMessage,
  type WebScreenMessage,
  type WebScreenRoom,
} from "./signing";

export const ROOM_STORAGE_KEY = "remote-screen-room";
export const USAGE_INTERVAL_MS = 120_000;
/** At most one challenge, and one full frame for newly proven screens, per interval. */
export const ANSWER_INTERVAL_MS = 2_000;
/** A challenge can be answered this long after it went out. */
export const PROOF_WINDOW_MS = 30_000;

export const CONNECT_FAILED_SNACK = "تعذّر الاتصال بالشاشة عن بُعد — تأكد من الإنترنت.";
export const OVERSIZE_SNACK = "الصورة كبيرة على الشاشة عن بُعد — يظهر النص بدونها. اختر خلفية من المعرض.";

export interface RealtimeUsageCounters {
  messages: number;
  bytes: number;
  sessions: number;
}

export type ClientSource = () => Promise<SupabaseClient | null>;

const defaultClient: ClientSource = async () => (await loadCloudModule()).supabase;
const encoder = new TextEncoder();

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

function screensPresent(ch: RealtimeChannel): string[] {
  const state = ch.presenceState() as Record<string, { role?: unknown }[]>;
  return Object.keys(state).filter((id) => state[id]?.some?.((r) => r?.role === "screen"));
}

function removeChannel(c: SupabaseClient | null, ch: RealtimeChannel | null): void {
  if (!c || !ch) return;
  try {
    void c.removeChannel(ch).catch(() => {});
  } catch {
    // already gone
  }
}

export class RemoteScreenChannel {
  readonly usage: RealtimeUsageCounters = { messages: 0, bytes: 0, sessions: 0 };
  private memoryRoom: WebScreenRoom | null = null;
  private signer: { room: string; ready: Promise<RoomSigner> } | null = null;
  private proofKey: { room: string; ready: Promise<CryptoKey> } | null = null;
  private lastSeq = 0;
  private sending: Promise<void> = Promise.resolve();
  private readonly checking = new Set<Promise<void>>();
  private channel: RealtimeChannel | null = null;
  private client: SupabaseClient | null = null;
  private connecting: Promise<void> | null = null;
  private count = 0;
  private lastFull: WebScreenMessage | null = null;
  private warnedOversize = false;
  private readonly countListeners = new Set<(count: number) => void>();
  private usageTimer: ReturnType<typeof setInterval> | null = null;
  // Screens of the open channel: presence key → whether it has been seen present since it proved.
  private readonly proven = new Map<string, boolean>();
  // Presence keys of screens already challenged, so that a sync challenges only newcomers.
  private readonly challenged = new Set<string>();
  // The last two challenges, each with the screens that answered it (a proof counts once).
  private nonces: { value: string; at: number; used: Set<string> }[] = [];
  private frameOwed = false;

  private readonly challenges = rateBound(() => {
    const ch = this.channel;
    if (!ch) return;
    const value = toBase64Url(crypto.getRandomValues(new Uint8Array(16)));
    this.nonces = [...this.nonces.slice(-1), { value, at: Date.now(), used: new Set() }];
    this.broadcast(ch, "challenge", { nonce: value });
  }, ANSWER_INTERVAL_MS);

  // One full frame serves every screen that proved since the last one.
  private readonly answers = rateBound(() => {
    if (this.frameOwed && this.lastFull) this.send(this.lastFull);
  }, ANSWER_INTERVAL_MS);

  /** `clientSource` answers the backend's realtime client (a test's fake in tests). */
  constructor(private readonly clientSource: ClientSource = defaultClient) {}

  /** The room kept in local storage, else one made for this run (and stored when it can be). */
  room(): WebScreenRoom {
    const stored = storedRoom();
    if (stored) return stored;
    if (this.memoryRoom) return this.memoryRoom;
    this.memoryRoom = { code: randomRoomText(6), key: randomRoomText(16) };
    try {
      localStorage.setItem(ROOM_STORAGE_KEY, JSON.stringify(this.memoryRoom));
    } catch {
      // no storage: the room lives for this run
    }
    return this.memoryRoom;
  }

  /** The room's signing pair, made once per room and kept with it. */
  private roomSigner(): Promise<RoomSigner> {
    const room = this.room();
    const id = `${room.code}:${room.key}`;
    if (this.signer?.room !== id) {
      const ready = loadSigner(room);
      this.signer = { room: id, ready };
      // a failure (no WebCrypto) is tried again by the next caller
      ready.catch(() => {
        if (this.signer?.ready === ready) this.signer = null;
      });
    }
    return this.signer.ready;
  }

  private roomProofKey(): Promise<CryptoKey> {
    const room = this.room();
    const id = `${room.code}:${room.key}`;
    if (this.proofKey?.room !== id) {
      const raw = encoder.encode(room.key);
      this.proofKey = {
        room: id,
        ready: crypto.subtle.importKey("raw", raw, { name: "HMAC", hash: "SHA-256" }, false, ["verify"]),
      };
    }
    return this.proofKey.ready;
  }

  /** The room's link; its fragment holds the key and the public key. */
  async link(): Promise<string> {
    const room = this.room();
    const { publicKey } = await this.roomSigner();
    return `${PRODUCT_SITE_URL}/presentation.html?room=${room.code}#k=${room.key}&p=${publicKey}`;
  }

  /** The screens present that proved they hold the link. */
  screenCount(): number {
    return this.count;
  }

  onScreenCountChange(listener: (count: number) => void): () => void {
    this.countListeners.add(listener);
    return () => this.countListeners.delete(listener);
  }

  private setCount(n: number): void {
    this.count = n;
    for (const l of [...this.countListeners]) l(n);
  }

  isConnected(): boolean {
    return this.channel !== null && this.connecting !== null;
  }

  private forgetScreens(): void {
    this.proven.clear();
    this.challenged.clear();
    this.nonces = [];
    this.frameOwed = false;
    this.challenges.cancel();
    this.answers.cancel();
  }

  /** Counts the present screens that proved they hold the link; challenges newcomers. */
  private recount(ch: RealtimeChannel): void {
    const present = screensPresent(ch);
    const here = new Set(present);
    let newcomer = false;
    for (const id of present) {
      if (this.proven.has(id)) this.proven.set(id, true);
      else if (!this.challenged.has(id)) {
        this.challenged.add(id);
        newcomer = true;
      }
    }
    for (const id of this.challenged) if (!here.has(id)) this.challenged.delete(id);
    // a screen that proved and then left must prove again
    for (const [id, seen] of this.proven) if (seen && !here.has(id)) this.proven.delete(id);
    this.setCount(present.filter((id) => this.proven.has(id)).length);
    if (newcomer) this.challenges.request();
  }

  private async acceptProof(ch: RealtimeChannel, payload: unknown): Promise<void> {
    const { id, nonce, mac } = (payload ?? {}) as Record<string, unknown>;
    if (typeof id !== "string" || typeof nonce !== "string" || typeof mac !== "string") return;
    if (id.length > 200 || mac.length > 100 || this.proven.has(id)) return;
    const issued = this.nonces.find((n) => n.value === nonce);
    if (!issued || issued.used.has(id) || Date.now() - issued.at > PROOF_WINDOW_MS) return;
    let ok = false;
    try {
      const room = this.room();
      const text = encoder.encode(proofText(room.code, id, nonce));
      ok = await crypto.subtle.verify("HMAC", await this.roomProofKey(), fromBase64Url(mac), text);
    } catch {
      ok = false;
    }
    if (!ok || this.channel !== ch || this.proven.has(id) || issued.used.has(id)) return;
    issued.used.add(id);
    this.proven.set(id, false);
    this.recount(ch);
    this.frameOwed = true;
    this.answers.request();
  }

  /** Joins the room's channel; a join under way is shared. */
  connect(): Promise<void> {
    if (this.connecting) return this.connecting;
    let attempt: Promise<void> | undefined;
    attempt = (async () => {
      let c: SupabaseClient | null = null;
      let ch: RealtimeChannel | null = null;
      try {
        c = await this.clientSource();
        if (!c) throw new Error("no backend");
        const room = this.room();
        ch = c.channel(`screen:${room.code}`, {
          config: { broadcast: { self: false }, presence: { key: "controller" } },
        });
        this.channel = ch;
        this.client = c;
        const own = ch;
        // A joining screen says hello; it gets a challenge, and the frame once it has proved.
        ch.on("broadcast", { event: "hello" }, () => {
          if (this.channel === own) this.challenges.request();
        });
        ch.on("broadcast", { event: "proof" }, (message: { payload?: unknown }) => {
          if (this.channel !== own) return;
          const check = this.acceptProof(own, message?.payload);
          this.checking.add(check);
          void check.finally(() => this.checking.delete(check));
        });
        ch.on("presence", { event: "sync" }, () => {
          if (this.channel === own) this.recount(own);
        });
        await new Promise<void>((resolve, reject) => {
          own.subscribe((status) => {
            if (status === "SUBSCRIBED") resolve();
            else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(new Error(status));
          });
        });
        await own.track({ role: "controller" });
        // Closed while joining: this channel is no longer wanted.
        if (this.connecting !== attempt || this.channel !== own) throw new Error("closed");
        this.usage.sessions = 1;
        this.usageTimer ??= setInterval(() => this.flushUsage(), USAGE_INTERVAL_MS);
      } catch (e) {
        if (this.connecting === attempt) this.connecting = null;
        if (this.channel === ch) {
          this.channel = null;
          this.client = null;
        }
        removeChannel(c, ch);
        throw e;
      }
    })();
    this.connecting = attempt;
    return this.connecting;
  }

  /** Leaves the channel, counts no screen and reports the usage counters. */
  disconnect(): void {
    const c = this.client;
    const ch = this.channel;
    this.channel = null;
    this.client = null;
    this.connecting = null;
    this.lastFull = null;
    this.forgetScreens();
    this.setCount(0);
    if (this.usageTimer) clearInterval(this.usageTimer);
    this.usageTimer = null;
    this.flushUsage();
    removeChannel(c, ch);
  }

  /** The message within the channel's limit; the first cut of a run tells the operator once. */
  fit(message: WebScreenMessage): WebScreenMessage {
    const reduced = reducedMessage(message);
    if (!reduced) return message;
    if (!this.warnedOversize) {
      this.warnedOversize = true;
      showSnack(OVERSIZE_SNACK, "offline");
    }
    return reduced;
  }

  private broadcast(ch: RealtimeChannel, event: string, payload: object): void {
    try {
      void ch.send({ type: "broadcast", event, payload }).catch(() => {});
    } catch {
      // a lost frame is replaced by the next one
    }
    const n = 1 + this.count;
    this.usage.messages += n;
    this.usage.bytes += n * byteLength(JSON.stringify(payload));
  }

  private async signFrame(message: WebScreenMessage, seq: number): Promise<SignedWebScreenMessage> {
    const { privateKey } = await this.roomSigner();
    const text = encoder.encode(signedFrameText(this.room().code, { ...message, seq }));
    const sig = new Uint8Array(await crypto.subtle.sign(ECDSA_SHA256, privateKey, text));
    return { ...message, seq, sig: toBase64Url(sig) };
  }

  /** Signs the message and broadcasts it after every message sent before it. */
  send(message: WebScreenMessage): void {
    const ch = this.channel;
    if (!ch) return;
    this.frameOwed = false;
    // Later than every frame before it, also across runs, so that a screen can refuse replays.
    this.lastSeq = Math.max(Date.now(), this.lastSeq + 1);
    const signing = this.signFrame(this.fit(message), this.lastSeq);
    this.sending = this.sending
      .then(() => signing)
      .then(
        (payload) => {
          if (this.channel === ch) this.broadcast(ch, "slide", payload);
        },
        () => {
          // no signing key: an unsigned frame would be refused, so none goes out
        },
      );
  }

  /** Settles once every proof being checked and every message handed over has gone out (tests). */
  async idle(): Promise<void> {
    for (;;) {
      const tail = this.sending;
      await Promise.allSettled([...this.checking, tail]);
      if (this.checking.size === 0 && tail === this.sending) return;
    }
  }

  /** Joins if needed and sends; false (and a snack) when the channel cannot be joined. */
  async publish(message: WebScreenMessage): Promise<boolean> {
    this.lastFull =
      message.type === "full-refresh"
        ? message
        : { type: "full-refresh", html: message.full ?? "", ...(message.font ? { font: message.font } : {}) };
    try {
      await this.connect();
    } catch {
      showSnack(CONNECT_FAILED_SNACK, "error");
      return false;
    }
    this.send(message);
    return true;
  }

  flushUsage(): void {
    const { usage } = this;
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

  /** The end of the run: leaves the channel and forgets its listeners. */
  dispose(): void {
    if (this.channel || this.connecting) this.disconnect();
    this.forgetScreens();
    this.countListeners.clear();
  }
}

/** The console's running channel, handed down to the room dialog and the live panel's badge. */
export const RemoteScreenContext = createContext<RemoteScreenChannel | null>(null);

export function useRemoteScreenChannel(): RemoteScreenChannel | null {
  return useContext(RemoteScreenContext);
}

/** How many proven screens watch the running channel (0 without one). */
export function useRemoteScreenCount(): number {
  const channel = useRemoteScreenChannel();
  const follow = useCallback(
    (changed: () => void) => (channel ? channel.onScreenCountChange(changed) : () => {}),
    [channel],
  );
  return useSyncExternalStore(follow, () => channel?.screenCount() ?? 0);
}
