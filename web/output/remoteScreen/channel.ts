// The console's half of the web remote screen: the room, the realtime channel named after it, the
// messages sent on it and the usage counters reported for it.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";
import { DATA_SERVER_URL, PRODUCT_SITE_URL } from "../../services/cloud/config";
import { loadCloudModule } from "../../services/cloud/load";
import { showSnack } from "../../notice/snack";

export const REMOTE_SCREEN_MAX_BYTES = 180_000;
export const ROOM_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
export const ROOM_STORAGE_KEY = "remote-screen-room";
export const USAGE_INTERVAL_MS = 120_000;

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
  k?: string;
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
}

function randomRoomText(length: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (b) => ROOM_ALPHABET[b % ROOM_ALPHABET.length]).join("");
}

function storedRoom(): WebScreenRoom | null {
  try {
    const raw = localStorage.getItem(ROOM_STORAGE_KEY);
    if (!raw) return null;
    const room = JSON.parse(raw) as Partial<WebScreenRoom> | null;
    if (room && typeof room.code === "string" && typeof room.key === "string" && room.code && room.key)
      return { code: room.code, key: room.key };
  } catch {
    // unreadable: a new room replaces it
  }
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

export function remoteScreenLink(): string {
  const room = getRemoteScreenRoom();
  return `${PRODUCT_SITE_URL}/presentation.html?room=${room.code}#k=${room.key}`;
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
      ch.on("broadcast", { event: "hello" }, () => {
        if (lastFull && channel === own) sendRemoteScreenMessage(lastFull);
      });
      ch.on("presence", { event: "sync" }, () => {
        if (channel !== own) return;
        const state = own.presenceState() as Record<string, { role?: unknown }[]>;
        let n = 0;
        for (const records of Object.values(state)) for (const r of records) if (r?.role === "screen") n++;
        setCount(n);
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

export function sendRemoteScreenMessage(message: WebScreenMessage): void {
  const ch = channel;
  if (!ch) return;
  const payload: WebScreenMessage = { ...fitRemoteScreenMessage(message), k: getRemoteScreenRoom().key };
  try {
    void ch.send({ type: "broadcast", event: "slide", payload }).catch(() => {});
  } catch {
    // a lost frame is replaced by the next one
  }
  const n = 1 + screenCount;
  usage.messages += n;
  usage.bytes += n * byteLength(JSON.stringify(payload));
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
