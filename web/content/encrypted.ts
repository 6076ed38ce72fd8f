// Enciphered data: OpenSSL's salted pass-phrase format (as `openssl enc -aes-256-cbc -md md5
// -salt -a` writes it), optionally over a gzip stream ("GZ1:" prefix). Used for the built-in
// content, the cached song database and the offline instrumental cache.
//
// The format carries no authentication: a damaged text or another pass phrase is caught only
// when the padding, the gzip stream, the UTF-8 or the JSON happens not to fit. Callers must
// therefore treat any exception, an empty text or a JSON error as unreadable data.
import CryptoJS from "crypto-js";
import { CONTENT_KEY_MASK, CONTENT_KEY_TABLE } from "virtual:zlm-content-key";

export const COMPRESSED_TEXT_PREFIX = "GZ1:";

const DATA_PASS_PHRASE = String.fromCharCode(
  ...CONTENT_KEY_TABLE.map((code, i) => code ^ CONTENT_KEY_MASK[i % CONTENT_KEY_MASK.length]),
);

const SALTED = [0x53, 0x61, 0x6c, 0x74, 0x65, 0x64, 0x5f, 0x5f]; // "Salted__"
const BOM = "\uFEFF";
const utf8Encoder = new TextEncoder();
// ignoreBOM keeps the mark in the text, so exactly one can be removed by stripBom.
const utf8Decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

function stripBom(text: string): string {
  return text.startsWith(BOM) ? text.slice(1) : text;
}

// ---- byte conversions -------------------------------------------------------------------

function bytesToWords(bytes: Uint8Array): CryptoJS.lib.WordArray {
  const words = new Array<number>((bytes.length + 3) >>> 2).fill(0);
  for (let i = 0; i < bytes.length; i++) words[i >>> 2] |= bytes[i] << (24 - (i % 4) * 8);
  return CryptoJS.lib.WordArray.create(words, bytes.length);
}

function wordsToBytes(wa: CryptoJS.lib.WordArray): Uint8Array {
  const { words, sigBytes } = wa;
  const out = new Uint8Array(Math.max(0, sigBytes));
  for (let i = 0; i < out.length; i++) out[i] = (words[i >>> 2] >>> (24 - (i % 4) * 8)) & 0xff;
  return out;
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array {
  // atob skips white space (OpenSSL's -a output wraps lines) and throws on anything else
  // that is not base64.
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    throw new Error("Enciphered text is not valid base64");
  }
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// ---- the container ----------------------------------------------------------------------

/** OpenSSL EVP_BytesToKey with MD5 and one iteration: 32 bytes of key, then 16 of IV. */
function deriveKeyIv(passPhrase: string, salt: Uint8Array) {
  const derived = CryptoJS.kdf.OpenSSL.execute(passPhrase, 256 / 32, 128 / 32, bytesToWords(salt));
  return { key: derived.key, iv: derived.iv };
}

function randomSalt(): Uint8Array {
  const salt = new Uint8Array(8);
  globalThis.crypto.getRandomValues(salt);
  return salt;
}

export function encipherBytes(plain: Uint8Array, passPhrase: string): string {
  const salt = randomSalt();
  const { key, iv } = deriveKeyIv(passPhrase, salt);
  const encrypted = CryptoJS.AES.encrypt(bytesToWords(plain), key, {
    iv,
    mode: CryptoJS.mode.CBC,
    padding: CryptoJS.pad.Pkcs7,
  });
  const body = wordsToBytes(encrypted.ciphertext);
  const out = new Uint8Array(16 + body.length);
  out.set(SALTED, 0);
  out.set(salt, 8);
  out.set(body, 16);
  return bytesToBase64(out);
}

/** Splits the container into salt and cipher text, or throws when it cannot be one. */
function openContainer(cipherText: string): { salt: Uint8Array; body: Uint8Array } {
  const raw = base64ToBytes(cipherText);
  if (raw.length < 32 || SALTED.some((b, i) => raw[i] !== b)) {
    throw new Error("Not an enciphered text");
  }
  const body = raw.subarray(16);
  if (body.length % 16 !== 0) throw new Error("Enciphered text is truncated");
  return { salt: raw.subarray(8, 16), body };
}

export function decipherBytes(cipherText: string, passPhrase: string): Uint8Array {
  const { salt, body } = openContainer(cipherText);
  const { key, iv } = deriveKeyIv(passPhrase, salt);
  const params = CryptoJS.lib.CipherParams.create({ ciphertext: bytesToWords(body) });
  const decrypted = CryptoJS.AES.decrypt(params, key, {
    iv,
    mode: CryptoJS.mode.CBC,
    padding: CryptoJS.pad.NoPadding,
  });
  const bytes = wordsToBytes(decrypted);
  // PKCS#7, checked in full: a wrong pass phrase or a damaged tail almost always fails here.
  const pad = bytes[bytes.length - 1];
  if (!(pad >= 1 && pad <= 16) || pad > bytes.length) throw new Error("Bad padding");
  for (let i = bytes.length - pad; i < bytes.length; i++) {
    if (bytes[i] !== pad) throw new Error("Bad padding");
  }
  return bytes.subarray(0, bytes.length - pad);
}

/**
 * The same as decipherBytes, with the page's native AES where it has one (many times faster
 * on the multi-megabyte data files); WebCrypto checks the padding the same way.
 */
export async function decipherBytesAsync(cipherText: string, passPhrase: string): Promise<Uint8Array> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return decipherBytes(cipherText, passPhrase);
  const { salt, body } = openContainer(cipherText);
  const { key, iv } = deriveKeyIv(passPhrase, salt);
  const aesKey = await subtle.importKey("raw", wordsToBytes(key) as BufferSource, { name: "AES-CBC" }, false, [
    "decrypt",
  ]);
  try {
    const iv16 = wordsToBytes(iv) as BufferSource;
    return new Uint8Array(await subtle.decrypt({ name: "AES-CBC", iv: iv16 }, aesKey, body as BufferSource));
  } catch {
    throw new Error("Bad padding");
  }
}

/**
 * encipherBytes with the page's native AES after the same key derivation: the same container,
 * without blocking the page for seconds on a multi-megabyte text.
 */
export async function encipherBytesAsync(plain: Uint8Array, passPhrase: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return encipherBytes(plain, passPhrase);
  const salt = randomSalt();
  const { key, iv } = deriveKeyIv(passPhrase, salt);
  const aesKey = await subtle.importKey("raw", wordsToBytes(key) as BufferSource, { name: "AES-CBC" }, false, [
    "encrypt",
  ]);
  const body = new Uint8Array(
    await subtle.encrypt({ name: "AES-CBC", iv: wordsToBytes(iv) as BufferSource }, aesKey, plain as BufferSource),
  );
  const out = new Uint8Array(16 + body.length);
  out.set(SALTED, 0);
  out.set(salt, 8);
  out.set(body, 16);
  return bytesToBase64(out);
}

// ---- gzip -------------------------------------------------------------------------------

type Pako = typeof import("pako");
// a cache of the library's one load; a failed load is forgotten, so the next use tries again
let pakoLoad: Promise<Pako> | null = null;

/** pako is only needed where the page has no compression streams; loaded once, on demand. */
function loadPako(): Promise<Pako> {
  if (!pakoLoad) {
    pakoLoad = import("pako").then((m) => ((m as { default?: Pako }).default ?? m) as Pako);
    pakoLoad.catch(() => {
      pakoLoad = null;
    });
  }
  return pakoLoad;
}

async function throughStream(bytes: Uint8Array, stream: GenericTransformStream): Promise<Uint8Array> {
  const piped = new Blob([bytes as BlobPart]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

async function gzip(bytes: Uint8Array): Promise<Uint8Array> {
  if (typeof CompressionStream === "function") {
    return throughStream(bytes, new CompressionStream("gzip"));
  }
  return (await loadPako()).gzip(bytes);
}

/** A text that would unpack past the limit its reader set: it is not unpacked further. */
export class DataTooLargeError extends Error {
  constructor(limit: number) {
    super(`Enciphered text unpacks past ${limit} bytes`);
    this.name = "DataTooLargeError";
  }
}

/**
 * Gunzips and decodes UTF-8 as the pieces come out of the stream (much faster on big texts).
 * A few kilobytes of gzip can stand for gigabytes, so the unpacked bytes are counted as they
 * come and the unpacking stops at the limit.
 */
async function gunzipToText(bytes: Uint8Array, limit: number): Promise<string> {
  const decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
  const parts: string[] = [];
  let size = 0;
  const take = (piece: Uint8Array) => {
    size += piece.length;
    if (size > limit) throw new DataTooLargeError(limit);
    parts.push(decoder.decode(piece, { stream: true }));
  };
  if (typeof DecompressionStream !== "function") {
    const pako = await loadPako();
    const inflate = new pako.Inflate();
    // pako hands out its pieces through onData while push runs; a throw there ends the push
    inflate.onData = (piece) => take(piece as Uint8Array);
    inflate.push(bytes, true);
    if (inflate.err) throw new Error(inflate.msg || "Bad gzip stream");
  } else {
    const reader = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream("gzip")).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      try {
        take(value);
      } catch (err) {
        await reader.cancel().catch(() => undefined);
        throw err;
      }
    }
  }
  parts.push(decoder.decode());
  return parts.join("");
}

// ---- public interface -------------------------------------------------------------------

/** Plain form: the container of the text's UTF-8 bytes. */
export function encryptData(text: string): string {
  return encipherBytes(utf8Encoder.encode(text), DATA_PASS_PHRASE);
}

/** Reads the plain form; one leading byte-order mark is removed. */
export function decryptData(cipherText: string): string {
  return stripBom(utf8Decoder.decode(decipherBytes(cipherText, DATA_PASS_PHRASE)));
}

/** encryptData through the page's native AES (the same plain form). */
export function encryptDataAsync(text: string): Promise<string> {
  return encipherBytesAsync(utf8Encoder.encode(text), DATA_PASS_PHRASE);
}

/** decryptData through the page's native AES. */
export async function decryptDataAsync(cipherText: string): Promise<string> {
  return stripBom(utf8Decoder.decode(await decipherBytesAsync(cipherText, DATA_PASS_PHRASE)));
}

/** Compressed form: "GZ1:" + the container of the gzip stream of the text's UTF-8 bytes. */
export async function encryptToText(text: string): Promise<string> {
  const packed = await gzip(utf8Encoder.encode(text));
  return COMPRESSED_TEXT_PREFIX + encipherBytes(packed, DATA_PASS_PHRASE);
}

/**
 * Reads either form; one leading byte-order mark is removed. With a limit, a text whose UTF-8
 * would pass that many bytes fails with DataTooLargeError before more of it is unpacked.
 */
export async function decryptToText(cipherText: string, limit = Infinity): Promise<string> {
  if (!cipherText.startsWith(COMPRESSED_TEXT_PREFIX)) {
    // the plain form is shorter than its cipher text, which the caller already holds
    const plain = decipherBytes(cipherText, DATA_PASS_PHRASE);
    if (plain.length > limit) throw new DataTooLargeError(limit);
    return stripBom(utf8Decoder.decode(plain));
  }
  const packed = await decipherBytesAsync(cipherText.slice(COMPRESSED_TEXT_PREFIX.length), DATA_PASS_PHRASE);
  return stripBom(await gunzipToText(packed, limit));
}

async function fetchText(url: string): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Failed to fetch ${url}: ${res.status}`);
  return res.text();
}

/** Fetches an enciphered asset and gives its JSON value. */
export async function fetchEncrypted<T = unknown>(url: string): Promise<T> {
  const text = await decryptToText(await fetchText(url));
  return JSON.parse(text) as T;
}

/**
 * Starts fetching an enciphered asset now; the answer deciphers it when called (each call
 * deciphers afresh), so an asset that may not be needed costs only its transfer.
 */
export function prefetchEncrypted<T = unknown>(url: string): () => Promise<T> {
  const raw = fetchText(url);
  // a fetch never read must not count as an unhandled failure
  raw.catch(() => undefined);
  return async () => JSON.parse(await decryptToText(await raw)) as T;
}

/**
 * Fetches an enciphered base64 asset and gives an object URL of its bytes with the given MIME
 * type. The caller owns the URL (revokes it when done).
 */
export async function fetchEncryptedBinary(url: string, mimeType: string): Promise<string> {
  const bytes = base64ToBytes(decryptData(await fetchText(url)));
  return URL.createObjectURL(new Blob([bytes as BlobPart], { type: mimeType }));
}

/** For modules that load this one on demand. */
export const encryptedDataModule = Object.freeze({
  encryptData,
  decryptData,
  encryptToText,
  decryptToText,
  fetchEncrypted,
  fetchEncryptedBinary,
});
