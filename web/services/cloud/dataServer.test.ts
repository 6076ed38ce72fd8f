import { beforeEach, describe, expect, it, vi } from "vitest";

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

import { getInstrumentalAudioUrl } from "./dataServer";

beforeEach(() => {
  session.token = null;
  session.stored = null;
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
