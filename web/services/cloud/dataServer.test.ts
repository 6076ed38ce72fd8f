import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const session = vi.hoisted(() => ({ token: null as string | null, stored: null as { id: string } | null }));
vi.mock("./config", () => ({ DATA_SERVER_URL: "https://data.example", isSupabaseConfigured: true }));
vi.mock("./load", () => ({
  loadCloudModule: async () => ({
    supabase: {
      auth: {
        getSession: async () => ({ data: { session: session.token ? { access_token: session.token } : null } }),
      },
    },
  }),
}));
vi.mock("./session", () => ({ storedSessionUser: () => session.stored }));
// small bounds, so the cases need no megabytes
vi.mock("../../content/songs", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../content/songs")>()),
  SONG_DB_MAX_DOWNLOAD_BYTES: 4_000,
  SONG_DB_MAX_TEXT_BYTES: 2_000,
}));

import { encryptToText } from "../../content/encrypted";
import { downloadSongsDb, getInstrumentalAudioUrl } from "./dataServer";

beforeEach(() => {
  session.token = null;
  session.stored = null;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the address of an instrumental's audio", () => {
  it("names the file only; the session's token goes in a header", async () => {
    session.token = "eyJ.secret-token.sig";
    const answer = await getInstrumentalAudioUrl("tracks/s12.mp3");
    expect(answer).toEqual({
      url: "https://data.example/audio.php?f=s12.mp3",
      headers: { Authorization: "Bearer eyJ.secret-token.sig" },
    });
    expect("url" in answer && answer.url).not.toContain("secret-token");
  });

  it.each([
    ["signed out", null, "auth-required"],
    ["a stored session that gives no token", { id: "u1" }, "unavailable"],
  ] as const)("%s: no address", async (_what, stored, error) => {
    session.stored = stored;
    expect(await getInstrumentalAudioUrl("s12.mp3")).toEqual({ error });
  });
});

describe("the song database's download", () => {
  const songs = (n: number) => ({
    version: "v2",
    songs: Array.from({ length: n }, (_, i) => ({ id: `s${i}`, title: "ت", verses: [["أ"]] })),
  });

  /** A body sent in pieces of 1,000 bytes; how many were pulled is counted. */
  function served(text: string, headers: Record<string, string> = {}) {
    const bytes = new TextEncoder().encode(text);
    const sent = { pieces: 0 };
    let at = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (at >= bytes.length) return controller.close();
        controller.enqueue(bytes.slice(at, at + 1_000));
        at += 1_000;
        sent.pieces++;
      },
    });
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(body, { status: 200, headers })),
    );
    return sent;
  }

  // The last column: at most how many of the body's pieces may be pulled (a refused body of 50
  // pieces is left unread past the bound, one piece of read-ahead allowed).
  const envelope = async (n: number) => JSON.stringify({ enc: await encryptToText(JSON.stringify(songs(n))) });
  const big = async () => JSON.stringify({ enc: "x".repeat(50_000) });
  it.each([
    ["an edition within both bounds is read", () => envelope(3), {}, songs(3), Infinity],
    ["one that unpacks past the text bound is refused", () => envelope(200), {}, null, Infinity],
    ["a body past the download bound is refused", big, {}, null, 6],
    ["a declared length past the bound is refused unread", big, { "content-length": "50012" }, null, 1],
  ])("%s", async (_what, make, headers: Record<string, string>, want, maxPieces) => {
    const sent = served(await make(), headers);
    expect(await downloadSongsDb()).toEqual(want);
    expect(sent.pieces).toBeLessThanOrEqual(maxPieces);
  });
});
