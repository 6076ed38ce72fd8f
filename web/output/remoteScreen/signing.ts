// The web remote screen's messages and the pure rules both ends share: the texts a frame's
// signature and a screen's proof cover, the base64url the link carries, the room code as shown,
// and how a message too large for the channel is cut down. The channel signs and sends with them;
// a screen (and the tests' stand-in for one) checks with the same texts.

export const REMOTE_SCREEN_MAX_BYTES = 180_000;
export const ROOM_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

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

export const ECDSA = { name: "ECDSA", namedCurve: "P-256" } as const;
export const ECDSA_SHA256 = { name: "ECDSA", hash: "SHA-256" } as const;

export interface RoomSigner {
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

/** A stored private key (JWK) as a signer; null when it is not a whole P-256 key. */
export async function importSigner(jwk: unknown): Promise<RoomSigner | null> {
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

export function formatRoomCode(code: string): string {
  return `${code.slice(0, 3)} ${code.slice(3)}`;
}

const encoder = new TextEncoder();
export const byteLength = (text: string) => encoder.encode(text).length;

const CSS_DATA_URL = /url\(\s*(["']?)data:[^"')]*\1\s*\)/gi;
const SRC_DATA_URL = /\bsrc\s*=\s*(["'])data:[^"']*\1/gi;

function stripDataUrls(html: string): string {
  return html.replace(CSS_DATA_URL, "none").replace(SRC_DATA_URL, 'src=""');
}

/** The message within the channel's limit: embedded images go first; null when it fits as it is. */
export function reducedMessage(message: WebScreenMessage): WebScreenMessage | null {
  if (byteLength(JSON.stringify(message)) <= REMOTE_SCREEN_MAX_BYTES) return null;
  const reduced: WebScreenMessage = { ...message, html: stripDataUrls(message.html) };
  if (message.type === "update-verse" && message.full !== undefined) reduced.full = stripDataUrls(message.full);
  return reduced;
}
