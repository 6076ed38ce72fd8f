// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { __deliverForTest } from "./bridge";
import { check, type DownloadEvent } from "./updater";

const calls = () =>
  vi.mocked(fetch).mock.calls.map(([, init]) => ({
    cmd: (init?.headers as Record<string, string>)["X-Zlm-Cmd"],
    args: JSON.parse(String(init?.body ?? "{}")),
  }));

beforeEach(() => {
  window.__ZLM__ = { label: "main", platform: "linux", fileBase: "" };
});
afterEach(() => {
  delete window.__ZLM__;
  vi.unstubAllGlobals();
});

const OFFER = {
  rid: 7,
  version: "1.3.0",
  currentVersion: "1.2.6",
  date: null,
  body: "Fixes",
  rawJson: { version: "1.3.0", min_version: "1.3.0" },
};

it("no update is null; an offer carries its answer and the check's time-out and headers", async () => {
  const answers = [null, OFFER];
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify(answers.shift()))),
  );
  expect(await check({ timeoutMs: 15000, headers: { "X-Install-Id": "i-1" } })).toBeNull();
  const u = await check();
  expect(u).toMatchObject({ version: "1.3.0", currentVersion: "1.2.6", body: "Fixes", rawJson: OFFER.rawJson });
  expect(u!.date).toBeUndefined();
  expect(calls()).toEqual([
    { cmd: "plugin:updater|check", args: { timeoutMs: 15000, headers: { "X-Install-Id": "i-1" } } },
    { cmd: "plugin:updater|check", args: { timeoutMs: null, headers: {} } },
  ]);
});

it("download and install reports only its own progress, and a refusal rejects with the host's text", async () => {
  let finish: (r: Response) => void = () => {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      const cmd = (init.headers as Record<string, string>)["X-Zlm-Cmd"];
      if (cmd === "plugin:updater|check") return new Response(JSON.stringify(OFFER));
      return new Promise<Response>((r) => (finish = r));
    }),
  );
  const u = (await check())!;
  const events: DownloadEvent[] = [];
  const done = u.downloadAndInstall((e) => events.push(e));
  await vi.waitFor(() => expect(calls().length).toBe(2));
  const { channel, rid } = calls()[1].args;
  expect(calls()[1].cmd).toBe("plugin:updater|download_and_install");
  expect(rid).toBe(7);
  __deliverForTest("updater://progress", { channel, event: "Started", data: { contentLength: 10 } });
  __deliverForTest("updater://progress", { channel: "someone-else", event: "Progress", data: { chunkLength: 99 } });
  __deliverForTest("updater://progress", { channel, event: "Progress", data: { chunkLength: 4 } });
  __deliverForTest("updater://progress", { channel, event: "Progress", data: { chunkLength: 6 } });
  __deliverForTest("updater://progress", { channel, event: "Finished" });
  finish(new Response(""));
  await done;
  expect(events).toEqual([
    { event: "Started", data: { contentLength: 10 } },
    { event: "Progress", data: { chunkLength: 4 } },
    { event: "Progress", data: { chunkLength: 6 } },
    { event: "Finished" },
  ]);
  // The listener is gone once the call has ended.
  __deliverForTest("updater://progress", { channel, event: "Finished" });
  expect(events).toHaveLength(4);

  const refused = u.downloadAndInstall(() => {});
  await vi.waitFor(() => expect(calls().length).toBe(3));
  finish(new Response("the signature does not match the file", { status: 500 }));
  await expect(refused).rejects.toBe("the signature does not match the file");
});

it("a release without a known length starts with no contentLength", async () => {
  let finish: (r: Response) => void = () => {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) =>
      (init.headers as Record<string, string>)["X-Zlm-Cmd"] === "plugin:updater|check"
        ? new Response(JSON.stringify(OFFER))
        : new Promise<Response>((r) => (finish = r)),
    ),
  );
  const u = (await check())!;
  const events: DownloadEvent[] = [];
  const done = u.downloadAndInstall((e) => events.push(e));
  await vi.waitFor(() => expect(calls().length).toBe(2));
  __deliverForTest("updater://progress", {
    channel: calls()[1].args.channel,
    event: "Started",
    data: { contentLength: null },
  });
  finish(new Response(""));
  await done;
  expect(events).toEqual([{ event: "Started", data: {} }]);
});
