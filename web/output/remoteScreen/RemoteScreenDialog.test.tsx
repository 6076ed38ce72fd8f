// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import { SNACK_EVENT, type SnackMessage } from "../../notice/snack";
import { RemoteScreenChannel, RemoteScreenContext } from "./channel";
import { formatRoomCode } from "./signing";
import { REMOTE_QR_OPTIONS, RemoteScreenDialog, remoteStatusText } from "./RemoteScreenDialog";
import { screenOf } from "./testScreen";

const qr = vi.hoisted(() => ({ calls: [] as [string, unknown][], fail: false }));
vi.mock("qrcode", () => ({
  default: {
    toDataURL: async (text: string, options: unknown) => {
      qr.calls.push([text, options]);
      if (qr.fail) throw new Error("too long");
      return `data:image/png;base64,${btoa(text)}`;
    },
  },
}));

type Handler = (message?: { payload?: unknown }) => void;
let subscribeStatus = "SUBSCRIBED";
let handlers = new Map<string, Handler>();
let nonces: string[] = [];
let presence: Record<string, { role: string }[]> = {};
const client = {
  channel: () => {
    const ch = {
      on: (type: string, f: { event: string }, cb: Handler) => {
        handlers.set(`${type}:${f.event}`, cb);
        return ch;
      },
      subscribe: (cb: (s: string) => void) => {
        queueMicrotask(() => cb(subscribeStatus));
        return ch;
      },
      track: async () => "ok",
      send: async (m: { event: string; payload: { nonce?: string } }) => {
        if (m.event === "challenge") nonces.push(m.payload.nonce!);
        return "ok";
      },
      presenceState: () => presence,
    };
    return ch;
  },
  removeChannel: async () => "ok",
} as unknown as SupabaseClient;

// each test's console has a channel of its own
let channel: RemoteScreenChannel;
const dialog = (onClose: () => void) => (
  <RemoteScreenContext.Provider value={channel}>
    <RemoteScreenDialog onClose={onClose} />
  </RemoteScreenContext.Provider>
);

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
let snacks: SnackMessage[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent<SnackMessage>).detail);

beforeEach(() => {
  localStorage.clear();
  qr.calls = [];
  qr.fail = false;
  subscribeStatus = "SUBSCRIBED";
  handlers = new Map();
  nonces = [];
  presence = {};
  snacks = [];
  channel = new RemoteScreenChannel(async () => client);
  window.addEventListener(SNACK_EVENT, onSnack);
});
afterEach(() => {
  cleanup();
  channel.dispose();
  window.removeEventListener(SNACK_EVENT, onSnack);
  vi.useRealTimers();
});

describe("remoteStatusText", () => {
  it.each([
    [false, 0, "grey", "في انتظار الشاشة..."],
    [true, 0, "red", "تعذّر الاتصال — تأكد من الإنترنت"],
    [false, 1, "green", "متصل — 1 شاشة"],
    [true, 3, "green", "متصل — 3 شاشات"],
  ])("failed %s, %i screens → %s %s", (failed, n, tone, text) => {
    expect(remoteStatusText(failed, n)).toEqual({ tone, text });
  });
});

describe("RemoteScreenDialog", () => {
  it("outside a console, with no channel running, draws nothing and joins nothing", async () => {
    const joined = vi.spyOn(client, "channel");
    render(<RemoteScreenDialog onClose={() => {}} />);
    await settle();
    expect(screen.queryByTestId("remote-screen-popup")).toBeNull();
    expect(joined).not.toHaveBeenCalled();
  });

  it("shows the room's QR code and code, and follows the screens joining", async () => {
    render(dialog(() => {}));
    const popup = screen.getByTestId("remote-screen-popup");
    expect(popup.parentElement).toBe(document.body);
    expect(screen.getByRole("dialog", { name: "شاشة عن بُعد" })).toBeTruthy();
    expect(screen.getByTestId("remote-status").textContent).toBe("في انتظار الشاشة...");
    const link = await channel.link();
    await waitFor(() =>
      expect(screen.getByTestId("remote-qr").getAttribute("src")).toBe(`data:image/png;base64,${btoa(link)}`),
    );
    expect(qr.calls).toEqual([[link, REMOTE_QR_OPTIONS]]);
    expect(screen.getByTestId("remote-code").textContent).toBe(formatRoomCode(channel.room().code));
    // a screen present is counted once it has answered the challenge
    presence = { controller: [{ role: "controller" }], a: [{ role: "screen" }] };
    act(() => handlers.get("presence:sync")!());
    expect(screen.getByTestId("remote-status").textContent).toBe("في انتظار الشاشة...");
    const proof = await (await screenOf(link)).proof("a", nonces[0]);
    await act(async () => {
      handlers.get("broadcast:proof")!({ payload: proof });
      await channel.idle();
    });
    expect(screen.getByTestId("remote-status").textContent).toBe("متصل — 1 شاشة");
  });

  it("shows the failed state when the channel cannot be joined, and … while the QR code fails", async () => {
    subscribeStatus = "TIMED_OUT";
    qr.fail = true;
    render(dialog(() => {}));
    await settle();
    expect(screen.getByTestId("remote-status").textContent).toBe("تعذّر الاتصال — تأكد من الإنترنت");
    expect(screen.queryByTestId("remote-qr")).toBeNull();
    expect(screen.getByText("…")).toBeTruthy();
  });

  it("copies the link with a check for 1.5 s and a snack", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(dialog(() => {}));
    const link = await channel.link();
    await waitFor(() => expect(screen.getByTestId("remote-qr")).toBeTruthy());
    vi.useFakeTimers();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "نسخ الرابط" })));
    expect(writeText).toHaveBeenCalledWith(link);
    expect(screen.queryByTestId("remote-copied")).toBeTruthy();
    expect(snacks.map((s) => [s.text, s.kind])).toEqual([["نُسخ الرابط", "online"]]);
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.queryByTestId("remote-copied")).toBeNull();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the backdrop", () => fireEvent.mouseDown(screen.getByTestId("remote-screen-popup"))],
    ["إغلاق", () => fireEvent.click(screen.getByRole("button", { name: "إغلاق" }))],
    ["تم", () => fireEvent.click(screen.getByRole("button", { name: "تم" }))],
  ])("closes with %s, and Escape reaches no other handler", (_name, press) => {
    const onClose = vi.fn();
    const other = vi.fn();
    window.addEventListener("keydown", other);
    render(dialog(onClose));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    press();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
    window.removeEventListener("keydown", other);
  });
});
