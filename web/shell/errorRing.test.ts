// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({
  version: "1.2.6" as string | null,
  platform: "linux x86_64" as string | null,
  opened: [] as string[],
}));
vi.mock("../host/app", () => ({
  getVersion: async () => {
    if (host.version === null) throw new Error("no host");
    return host.version;
  },
  openUrl: async (url: string) => {
    host.opened.push(url);
    return null;
  },
}));
vi.mock("../host/bridge", () => ({
  invoke: async (cmd: string) => {
    if (cmd === "platform_info" && host.platform !== null) return host.platform;
    throw new Error("no host");
  },
  hostPresent: () => false,
}));

import { RecentErrors, whereFromStack } from "../notice/errorRing";
import * as report from "./problemReport";

const at = (n: number) => new Date(Date.UTC(2026, 11, 16, 10, 0, n));
const messages = (ring: RecentErrors) => ring.get().map((e) => e.message);

beforeEach(() => {
  localStorage.clear();
  host.version = "1.2.6";
  host.platform = "linux x86_64";
});

describe("the error ring", () => {
  it("records a repeated newest message once, the same message after another again", async () => {
    const ring = new RecentErrors();
    ["a", "a", "b", "a"].forEach((m, i) => ring.record(new Error(m), undefined, at(i)));
    expect(messages(ring)).toEqual(["a", "b", "a"]);
    expect(JSON.parse(localStorage.getItem("zlm_recent_errors")!).map((e: { message: string }) => e.message)).toEqual([
      "a",
      "b",
      "a",
    ]);
  });

  it("keeps 8: a ninth distinct error drops the oldest", async () => {
    const ring = new RecentErrors();
    for (let i = 1; i <= 9; i++) ring.record(`e${i}`, "here", at(i));
    expect(messages(ring)).toEqual(["e9", "e8", "e7", "e6", "e5", "e4", "e3", "e2"]);
  });

  it("makes an error of a non-error value, and takes the place from the label or the stack", async () => {
    const ring = new RecentErrors();
    ring.record("plain text", "pickTemplateMedia", at(1));
    const e = new Error("from stack");
    e.stack =
      "Error: from stack\n    at f (http://localhost/node_modules/x.js:1:1)\n    at g (zlm://localhost/assets/main.js?v=3:10:5)";
    ring.record(e, undefined, at(2));
    expect(ring.get().map((x) => [x.message, x.where])).toEqual([
      ["from stack", "at g (zlm://localhost/assets/main.js:10:5)"],
      ["plain text", "pickTemplateMedia"],
    ]);
  });

  it("two copies of the module on one storage keep each other's entries", async () => {
    const console_ = new RecentErrors();
    const output = new RecentErrors();
    console_.record("console 1", "c", at(1));
    output.record("output 1", "o", at(2));
    console_.record("console 2", "c", at(3));
    const stored = JSON.parse(localStorage.getItem("zlm_recent_errors")!).map((e: { message: string }) => e.message);
    expect(stored).toEqual(["console 2", "output 1", "console 1"]);
    expect(messages(console_)).toEqual(stored);
  });

  it("reads a missing, unparsable or non-list value as empty", async () => {
    for (const raw of [null, "{oops", '{"a":1}']) {
      if (raw === null) localStorage.removeItem("zlm_recent_errors");
      else localStorage.setItem("zlm_recent_errors", raw);
      const ring = new RecentErrors();
      expect(ring.get()).toEqual([]);
    }
  });

  it("installs the window hooks once", async () => {
    const ring = new RecentErrors();
    ring.installGlobalHooks();
    ring.installGlobalHooks();
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("boom"), message: "boom" }));
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejection, "reason", { value: "rejected" });
    window.dispatchEvent(rejection);
    expect(messages(ring)).toEqual(["rejected", "boom"]);
  });
});

describe("whereFromStack", () => {
  it.each([
    [undefined, ""],
    ["Error: x\n    at a (http://h/node_modules/r.js:1:2)", ""],
    ["Error: x\n    at run (https://example.org/assets/app.js?t=99:12:3)", "at run (assets/app.js:12:3)"],
    ["Error\n  at zlm://localhost/a.js:1:1\n  at b", "at zlm://localhost/a.js:1:1"],
    ["noise\nat " + "x".repeat(200), "at " + "x".repeat(117)],
    ["at " + "😀".repeat(130), "at " + "😀".repeat(117)],
    // WebKit's frames: name@url:line:col, the name empty for an anonymous function
    [
      "run@https://example.org/assets/app.js?t=99:12:3\nglobal code@https://example.org/x.js:1:1",
      "run@assets/app.js:12:3",
    ],
    [
      "forEach@[native code]\nonTick@zlm://localhost/assets/index.js:40:17",
      "onTick@zlm://localhost/assets/index.js:40:17",
    ],
    ["@http://h/node_modules/r.js:1:2\n@http://h/assets/b.js:3:4", "@assets/b.js:3:4"],
    ["global code@zlm://localhost/a.js:1:1", "global code@zlm://localhost/a.js:1:1"],
    ["[native code]\nno place here", ""],
  ])("%j → %j", (stack, want) => {
    expect(whereFromStack(stack)).toBe(want);
  });
});

describe("platform labels", () => {
  it.each([
    ["linux x86_64", "linux x86_64"],
    ["windows x86_64", "Windows 64-bit"],
    ["windows x86", "Windows 32-bit"],
    ["macos aarch64", "macOS — Apple Silicon"],
    ["macos x86_64", "macOS — Intel"],
  ])("host %s → %s", async (answer, want) => {
    host.platform = answer;
    expect(await report.platformLabel()).toBe(want);
  });

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "", "Windows 64-bit"],
    ["Mozilla/5.0 (Windows NT 6.1; WOW64)", "", "Windows 64-bit"],
    ["Mozilla/5.0 (windows nt 6.1)", "", "Windows 32-bit"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "", "macOS"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Linux x86_64", "Linux x86_64"],
    ["Mozilla/5.0 (X11)", "", "غير معروف"],
  ])("user agent %s → %s", async (ua, platform, want) => {
    expect(report.userAgentPlatformLabel(ua, platform)).toBe(want);
  });
});

describe("buildProblemReport", () => {
  it("writes its lines in order, with the crash and the earlier errors but not the crash again", async () => {
    const ring = new RecentErrors();
    ring.record("older", "x", at(1));
    const long = "ب".repeat(300);
    ring.record(new Error(long), "renderer-crash", at(2));
    const crash = new Error(long);
    crash.stack = `Error\n    at boom (zlm://localhost/assets/main.js:1:2)`;
    const text = await report.buildProblemReport(
      { description: "  ", crash, account: "أنا — me@x", section: "الترانيم" },
      at(3),
      ring,
    );
    const lines = text.split("\n");
    expect(lines.slice(0, 6)).toEqual([
      "🛑 تقرير توقف — زلمورا",
      "",
      "📝 المشكلة: (لم يكتب المستخدم وصفاً)",
      "",
      "💻 التطبيق: نسخة سطح المكتب v1.2.6",
      "🖥️ النظام: linux x86_64",
    ]);
    expect(lines[6]).toMatch(/^🕒 الوقت: /);
    expect(lines.slice(7)).toEqual([
      "📍 الشاشة: الترانيم",
      "👤 الحساب: أنا — me@x",
      "",
      `⚠️ الخطأ: ${long}`,
      "   at boom (zlm://localhost/assets/main.js:1:2)",
      "",
      "أخطاء سابقة:",
      expect.stringMatching(/^• .+ — older$/),
    ]);
    expect(ring.get()[0].message).toHaveLength(200);
  });

  it("without a host: version —, platform from the user agent, no account or place lines", async () => {
    host.version = null;
    host.platform = null;
    const text = await report.buildProblemReport({ description: "x" }, new Date(), new RecentErrors());
    expect(text).toContain("💻 التطبيق: نسخة سطح المكتب v—");
    expect(text.startsWith("🐞 تقرير مشكلة — زلمورا")).toBe(true);
    expect(text).not.toMatch(/📍|👤|⚠️|أخطاء سابقة/);
  });

  it("lists at most 5 earlier errors", async () => {
    const ring = new RecentErrors();
    for (let i = 1; i <= 8; i++) ring.record(`e${i}`, "w", at(i));
    const text = await report.buildProblemReport({ description: "d" }, at(9), ring);
    expect(
      text
        .split("\n")
        .filter((l) => l.startsWith("• "))
        .map((l) => l.split(" — ").pop()),
    ).toEqual(["e8", "e7", "e6", "e5", "e4"]);
  });

  it("cuts a long report to exactly 1,800 with …, never halving an emoji, so it still encodes", async () => {
    for (const filler of ["x", "😀", "a😀"]) {
      for (let pad = 0; pad < 2; pad++) {
        const text = await report.buildProblemReport({ description: "p".repeat(pad) + filler.repeat(2000) });
        expect(text.length).toBeLessThanOrEqual(1800);
        expect(text.length).toBeGreaterThanOrEqual(1799);
        expect(text.endsWith("…")).toBe(true);
        expect(() => encodeURIComponent(text)).not.toThrow();
      }
    }
    const ascii = await report.buildProblemReport({ description: "x".repeat(3000) });
    expect(ascii.length).toBe(1800);
  });

  it("cuts stored messages and places on code points", async () => {
    const ring = new RecentErrors();
    for (let pad = 0; pad < 2; pad++) {
      ring.record(new Error("q".repeat(pad) + "😀".repeat(300)), "w" + pad, at(pad));
      const m = ring.get()[0].message;
      expect(() => encodeURIComponent(m)).not.toThrow();
      expect([...m]).toHaveLength(200);
    }
  });

  it("sends the report to the maker's number through the shell", async () => {
    await report.openWhatsAppReport("سلام 😀 & ?");
    expect(host.opened.at(-1)).toMatch(/^https:\/\/wa\.me\/\d*\?text=/);
    expect(decodeURIComponent(host.opened.at(-1)!.split("text=")[1])).toBe("سلام 😀 & ?");
  });
});
