import { beforeEach, describe, expect, it, vi } from "vitest";

// The console's side of a Google sign-in in the program, over a fake host and cloud module.
const fakes = vi.hoisted(() => ({
  expectSignIn: vi.fn<(state: string) => Promise<null>>(),
  openUrl: vi.fn<(url: string) => Promise<void>>(),
  handler: null as null | ((e: { event: string; payload: unknown; target: string }) => void),
}));
vi.mock("./config", async (orig) => ({ ...(await orig<typeof import("./config")>()), isSupabaseConfigured: true }));
vi.mock("../../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
  listen: async (_event: string, h: NonNullable<typeof fakes.handler>) => {
    fakes.handler = h;
    return () => {};
  },
}));
vi.mock("../../host/app", async (orig) => ({
  ...(await orig<typeof import("../../host/app")>()),
  expectSignIn: fakes.expectSignIn,
  openUrl: fakes.openUrl,
}));
vi.mock("./load", () => ({
  loadCloudModule: async () => ({
    supabase: {
      auth: {
        signInWithOAuth: async () => ({ data: { url: "https://accounts.example/auth" }, error: null }),
        setSession: async () => ({
          data: { user: { email: "m@example.com", user_metadata: { full_name: "Mina" } } },
          error: null,
        }),
      },
    },
  }),
}));

const { signInWithGoogle } = await import("./googleAuth");

beforeEach(() => {
  fakes.handler = null;
  fakes.openUrl.mockReset().mockResolvedValue(undefined);
  fakes.expectSignIn.mockReset();
});

describe("signInWithGoogle in the program", () => {
  it.each([
    ["the host takes the hint", () => Promise.resolve(null)],
    ["the host refuses the hint (an older host)", () => Promise.reject(new Error("unknown command"))],
  ])("%s: the browser opens and the callback signs in", async (_name, answer) => {
    fakes.expectSignIn.mockImplementation(answer);
    const result = signInWithGoogle();
    await vi.waitFor(() => expect(fakes.openUrl).toHaveBeenCalledWith("https://accounts.example/auth"));
    const state = fakes.expectSignIn.mock.calls[0][0];
    fakes.handler!({
      event: "oauth-callback",
      payload: JSON.stringify({ state, access_token: "a", refresh_token: "r" }),
      target: "main",
    });
    expect(await result).not.toHaveProperty("error");
  });
});
