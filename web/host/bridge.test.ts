// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { __deliverForTest, listen } from "./bridge";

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
