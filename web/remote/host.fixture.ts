// A host for tests: the real bridge module over a fetch that answers per command and records
// every call in order.
import { vi } from "vitest";

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type Answer = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export function fakeHost(answers: Record<string, Answer> = {}) {
  const calls: HostCall[] = [];
  window.__ZLM__ = { label: "main", platform: "linux", fileBase: "" };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      const cmd = (init.headers as Record<string, string>)["X-Zlm-Cmd"];
      const args = JSON.parse(String(init.body ?? "{}")) as Record<string, unknown>;
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (!answer) return new Response("", { status: 200 });
      try {
        const value = await answer(args);
        return new Response(value === undefined ? "" : JSON.stringify(value), { status: 200 });
      } catch (err) {
        return new Response(String(err), { status: 500 });
      }
    }),
  );
  return {
    calls,
    /** The texts handed to remote_push_state, in order. */
    pushed: () => calls.filter((c) => c.cmd === "remote_push_state").map((c) => c.args.payload as string),
    clear: () => (calls.length = 0),
  };
}
