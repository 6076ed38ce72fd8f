import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { readContentPassphrase } from "../build-plugins/contentKey.mjs";
import {
  COMPRESSED_TEXT_PREFIX,
  DataTooLargeError,
  decipherBytes,
  decryptData,
  decryptToText,
  encipherBytes,
  encryptData,
  encryptToText,
  encryptedDataModule,
  fetchEncrypted,
  fetchEncryptedBinary,
} from "./encrypted";

const PASS = readContentPassphrase();
const SAMPLES = ["", "hello", "ترنيمة\nالرب راعيَّ", "Ⲡⲓⲭⲣⲓⲥⲧⲟⲥ 😀", "x".repeat(70_000)];

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("round trips", () => {
  it.each(SAMPLES.map((s) => [s.slice(0, 20), s]))("plain and compressed forms: %j", async (_, text) => {
    const plain = encryptData(text);
    expect(plain.startsWith("U2FsdGVkX1")).toBe(true); // base64 of "Salted__"
    expect(decryptData(plain)).toBe(text);
    expect(await decryptToText(plain)).toBe(text);

    const packed = await encryptToText(text);
    expect(packed.startsWith(COMPRESSED_TEXT_PREFIX)).toBe(true);
    expect(await decryptToText(packed)).toBe(text);
  });

  it("draws a new salt each time", async () => {
    const a = encryptData("same"),
      b = encryptData("same");
    expect(a).not.toBe(b);
    expect([decryptData(a), decryptData(b)]).toEqual(["same", "same"]);
    const c = await encryptToText("same"),
      d = await encryptToText("same");
    expect(c).not.toBe(d);
    expect(await decryptToText(c)).toBe(await decryptToText(d));
  });

  it("the empty text gives a non-empty compressed text", async () => {
    const packed = await encryptToText("");
    expect(packed.length).toBeGreaterThan(COMPRESSED_TEXT_PREFIX.length + 40);
    expect(await decryptToText(packed)).toBe("");
  });

  it("removes exactly one leading byte-order mark in both forms", async () => {
    for (const [input, out] of [
      ["\uFEFFabc", "abc"],
      ["\uFEFF\uFEFFabc", "\uFEFFabc"],
      ["a\uFEFFb", "a\uFEFFb"],
    ]) {
      expect(decryptData(encryptData(input))).toBe(out);
      expect(await decryptToText(await encryptToText(input))).toBe(out);
    }
  });

  it("uses pako where the page has no compression streams, in both directions", async () => {
    const viaStreams = await encryptToText("سلام ✝");
    vi.stubGlobal("CompressionStream", undefined);
    vi.stubGlobal("DecompressionStream", undefined);
    const viaPako = await encryptToText("سلام ✝");
    expect(await decryptToText(viaStreams)).toBe("سلام ✝");
    expect(await decryptToText(viaPako)).toBe("سلام ✝");
    vi.unstubAllGlobals();
    expect(await decryptToText(viaPako)).toBe("سلام ✝");
  });

  // A few kilobytes of gzip standing for megabytes: the limit stops the unpacking, through the
  // page's streams and through pako, and a text at the limit still reads whole.
  it.each([
    ["streams", false],
    ["pako", true],
  ])("a limit on the unpacked bytes holds through %s", async (_, withoutStreams) => {
    const bomb = "[" + '"x",'.repeat(1_000_000) + '"x"]';
    const packed = await encryptToText(bomb);
    expect(packed.length).toBeLessThan(20_000);
    const atLimit = await encryptToText("سلام");
    const plain = encryptData("x".repeat(100));
    if (withoutStreams) vi.stubGlobal("DecompressionStream", undefined);
    await expect(decryptToText(packed, 1_000_000)).rejects.toBeInstanceOf(DataTooLargeError);
    await expect(decryptToText(plain, 99)).rejects.toBeInstanceOf(DataTooLargeError);
    expect(await decryptToText(atLimit, 8)).toBe("سلام");
    expect(await decryptToText(plain, 100)).toBe("x".repeat(100));
    expect((await decryptToText(packed, bomb.length)).length).toBe(bomb.length);
  });

  it("reads the compressed form the same without WebCrypto (crypto-js fallback)", async () => {
    const text = "بالنغمة ✝ ".repeat(500);
    const packed = await encryptToText(text);
    const cut = packed.slice(0, -30);
    const random = globalThis.crypto.getRandomValues.bind(globalThis.crypto);
    vi.stubGlobal("crypto", { getRandomValues: random });
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await decryptToText(packed)).toBe(text);
    await expect(decryptToText(cut)).rejects.toThrow();
    const made = await encryptToText(text);
    vi.unstubAllGlobals();
    expect(await decryptToText(made)).toBe(text);
  });

  it("a GZ1: text always takes the compressed path", async () => {
    // The plain-form container behind the prefix is not a gzip stream, so the compressed path fails.
    await expect(decryptToText(COMPRESSED_TEXT_PREFIX + encryptData("plain"))).rejects.toThrow();
    // A real gzip stream behind the prefix is unpacked.
    const text = COMPRESSED_TEXT_PREFIX + encipherBytes(gzipSync(Buffer.from("packed")), PASS);
    expect(await decryptToText(text)).toBe("packed");
  });

  it("exposes the functions through the namespace object", () => {
    expect(encryptedDataModule.decryptData(encryptedDataModule.encryptData("ok"))).toBe("ok");
    expect(Object.keys(encryptedDataModule).sort()).toEqual([
      "decryptData",
      "decryptToText",
      "encryptData",
      "encryptToText",
      "fetchEncrypted",
      "fetchEncryptedBinary",
    ]);
  });
});

describe("damaged or foreign texts fail cleanly", () => {
  const OTHER = "another-pass-phrase-25chr";

  async function readJson(cipher: string): Promise<unknown> {
    const text = await decryptToText(cipher);
    if (!text) throw new Error("empty");
    return JSON.parse(text);
  }

  it("truncated texts, a wrong pass phrase and garbage never yield a database", async () => {
    const db = JSON.stringify({
      version: 3,
      songs: Array.from({ length: 200 }, (_, i) => ({ id: `s${i}`, title: "ترنيمة", verses: [["سطر"]] })),
    });
    const packed = await encryptToText(db);
    const plain = encryptData(db);
    const foreignPacked = COMPRESSED_TEXT_PREFIX + encipherBytes(gzipSync(Buffer.from(db)), OTHER);
    const foreignPlain = encipherBytes(new TextEncoder().encode(db), OTHER);
    const cases: [string, string][] = [
      ["compressed cut in half", packed.slice(0, Math.floor(packed.length / 2))],
      ["compressed cut by one block", packed.slice(0, packed.length - 24)],
      ["compressed cut by one char", packed.slice(0, -1)],
      ["plain cut by one block", plain.slice(0, plain.length - 24)],
      ["plain cut in half", plain.slice(0, Math.floor(plain.length / 2))],
      ["compressed, other pass phrase", foreignPacked],
      ["plain, other pass phrase", foreignPlain],
      ["not base64", "GZ1:@@@@"],
      ["no salt header", btoa("x".repeat(48))],
      ["empty", ""],
    ];
    for (const [name, cipher] of cases) {
      await expect(readJson(cipher), name).rejects.toThrow();
    }
    expect(await readJson(packed)).toEqual(JSON.parse(db));
  });

  it("a flipped byte in the middle of a compressed text is not accepted silently", async () => {
    const songs = Array.from({ length: 400 }, (_, i) => ({ id: `s${i}`, n: (i * 7919) % 1000 }));
    const packed = await encryptToText(JSON.stringify({ songs }));
    const body = Buffer.from(packed.slice(4), "base64");
    expect(body.length).toBeGreaterThan(600);
    body[Math.floor(body.length / 2)] ^= 0x40;
    await expect(readJson(COMPRESSED_TEXT_PREFIX + body.toString("base64"))).rejects.toThrow();
  });
});

describe("interoperability with the openssl command line", () => {
  const dir = mkdtempSync(join(tmpdir(), "zlm-enc-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const openssl = (args: string[], input: string | Buffer) =>
    execFileSync(
      "openssl",
      ["enc", "-aes-256-cbc", "-md", "md5", "-salt", "-a", "-A", "-pass", "env:ZLM_TEST_PASS", ...args],
      {
        input,
        env: { ...process.env, ZLM_TEST_PASS: PASS },
        timeout: 10_000,
      },
    );

  it("openssl reads what we write (plain and gzip forms)", async () => {
    const text = "الرب راعيَّ فلا يعوزني شيء\nline two";
    expect(openssl(["-d"], encryptData(text)).toString("utf8")).toBe(text);
    const packed = await encryptToText(text);
    const gz = openssl(["-d"], packed.slice(COMPRESSED_TEXT_PREFIX.length));
    const file = join(dir, "t.gz");
    writeFileSync(file, gz);
    expect(execFileSync("gzip", ["-dc", file], { timeout: 10_000 }).toString("utf8")).toBe(text);
  });

  it("we read what openssl writes (plain and gzip forms, wrapped lines too)", async () => {
    const text = "\uFEFFقدوس قدوس قدوس ".repeat(20);
    const cipher = openssl([], Buffer.from(text, "utf8")).toString().trim();
    expect(decryptData(cipher)).toBe(text.slice(1));
    const gzCipher = openssl([], gzipSync(Buffer.from(text, "utf8")))
      .toString()
      .trim();
    expect(await decryptToText(COMPRESSED_TEXT_PREFIX + gzCipher)).toBe(text.slice(1));
    // without -A openssl wraps the base64 every 64 characters
    const wrapped = execFileSync(
      "openssl",
      ["enc", "-aes-256-cbc", "-md", "md5", "-salt", "-a", "-pass", "env:ZLM_TEST_PASS"],
      {
        input: Buffer.from("wrapped", "utf8"),
        env: { ...process.env, ZLM_TEST_PASS: PASS },
        timeout: 10_000,
      },
    ).toString();
    expect(decipherBytes(wrapped, PASS)).toEqual(new Uint8Array(Buffer.from("wrapped")));
  });
});

describe("fetching", () => {
  function stubFetch(status: number, body: string) {
    const fn = vi.fn(async () => new Response(body, { status }));
    vi.stubGlobal("fetch", fn);
    return fn;
  }

  it("deciphers and parses an enciphered asset", async () => {
    const fn = stubFetch(200, await encryptToText(JSON.stringify({ a: [1, "ب"] })));
    expect(await fetchEncrypted("/data-enc/x.json.enc")).toEqual({ a: [1, "ب"] });
    expect(fn).toHaveBeenCalledWith("/data-enc/x.json.enc");
  });

  it.each([404, 500, 300])("status %i rejects with the fetch error text", async (status) => {
    stubFetch(status, encryptData("{}"));
    await expect(fetchEncrypted("/data-enc/missing.json.enc")).rejects.toThrow(
      new Error(`Failed to fetch /data-enc/missing.json.enc: ${status}`),
    );
    await expect(fetchEncryptedBinary("/data-enc/a.mp3.enc", "audio/mpeg")).rejects.toThrow(
      `Failed to fetch /data-enc/a.mp3.enc: ${status}`,
    );
  });

  it("gives an object URL of the deciphered binary", async () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 255, 128]);
    stubFetch(200, encryptData(Buffer.from(bytes).toString("base64")));
    const url = await fetchEncryptedBinary("/data-enc/Instrumental/a.enc", "audio/mpeg");
    expect(url.startsWith("blob:")).toBe(true);
    const { resolveObjectURL } = await import("node:buffer");
    const blob = resolveObjectURL(url)!;
    expect(blob.type).toBe("audio/mpeg");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
    URL.revokeObjectURL(url);
  });
});
