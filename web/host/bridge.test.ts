// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { __deliverForTest, emitTo, invoke, listen } from "./bridge";

const commands = () =>
  vi.mocked(fetch).mock.calls.map(([, init]) => (init?.headers as Record<string, string>)["X-Zlm-Cmd"]);

beforeEach(() => {
  window.__ZLM__ = { label: "main", platform: "linux", fileBase: "" };
});
afterEach(() => {
  delete window.__ZLM__;
  vi.unstubAllGlobals();
});

it("a listener the host refused is dropped, and the next listen registers again", async () => {
  const fetchMock = vi.fn(async () => new Response("not ready", { status: 500 }));
  vi.stubGlobal("fetch", fetchMock);
  const refused = vi.fn();
  await expect(listen("zlm://window-close-requested", refused)).rejects.toBe("not ready");

  fetchMock.mockImplementation(async () => new Response(""));
  const handler = vi.fn();
  const stop = await listen("zlm://window-close-requested", handler);
  expect(commands()).toEqual(["plugin:event|listen", "plugin:event|listen"]);
  __deliverForTest("zlm://window-close-requested", null);
  expect(refused).not.toHaveBeenCalled();
  expect(handler).toHaveBeenCalledTimes(1);
  stop();
});

it("with the page channel, calls and their failures go through it; a byte answer still goes as a request", async () => {
  const posted: [string, string][] = [];
  const post = vi.fn(async (cmd: string, args: string) => {
    posted.push([cmd, args]);
    if (cmd === "bad") throw new Error("command bad not allowed");
    return cmd === "none" ? "" : JSON.stringify({ echo: JSON.parse(args) });
  });
  window.__ZLM__ = { label: "main", platform: "linux", fileBase: "", post };
  const fetchMock = vi.fn(
    async () =>
      new Response(new Uint8Array([1, 2, 3]), {
        headers: { "content-type": "application/octet-stream" },
      }),
  );
  vi.stubGlobal("fetch", fetchMock);

  await expect(invoke("plugin:app|version", { n: 1, t: "سلام" })).resolves.toEqual({ echo: { n: 1, t: "سلام" } });
  await expect(invoke("none")).resolves.toBeNull();
  // Rejected with the host's text, as on the request path.
  await expect(invoke("bad")).rejects.toBe("command bad not allowed");
  await emitTo("output-a", "live-content", { content: "x" });
  expect(posted.map(([c]) => c)).toEqual(["plugin:app|version", "none", "bad", "plugin:event|emit_to"]);
  expect(JSON.parse(posted[3][1])).toEqual({ target: "output-a", event: "live-content", payload: { content: "x" } });
  expect(fetchMock).not.toHaveBeenCalled();

  const bytes = await invoke<ArrayBuffer>("plugin:fs|read_file", { path: "/a" });
  expect([...new Uint8Array(bytes)]).toEqual([1, 2, 3]);
  expect(commands()).toEqual(["plugin:fs|read_file"]);
  expect(posted).toHaveLength(4);
});
