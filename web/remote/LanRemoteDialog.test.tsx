// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { LanRemoteDialog } from "./LanRemoteDialog";
import { fakeHost } from "./host.fixture";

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

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const ERROR = "تعذّر الحصول على عنوان الشبكة";
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const qrBox = () => screen.getByTestId("remote-qr");
const img = () => qrBox().querySelector("img");

let answers: Record<string, ReturnType<typeof deferred<unknown>>>;
let host: ReturnType<typeof fakeHost>;

beforeEach(() => {
  freshStore();
  qr.calls = [];
  qr.fail = false;
  answers = {
    remote_open_lan: deferred(),
    get_local_ip: deferred(),
    get_remote_pin: deferred(),
    regenerate_remote_pin: deferred(),
  };
  host = fakeHost(Object.fromEntries(Object.keys(answers).map((cmd) => [cmd, () => answers[cmd].promise])));
});
afterEach(() => {
  cleanup();
  delete window.__ZLM__;
  vi.unstubAllGlobals();
});

async function openReady() {
  render(<LanRemoteDialog onClose={() => {}} />);
  answers.remote_open_lan.resolve(null);
  await settle();
  answers.get_local_ip.resolve("192.168.1.20");
  answers.get_remote_pin.resolve("0427");
  await settle();
}

describe("LanRemoteDialog", () => {
  it("opens the server, then asks address and PIN together, then draws the phone page's address", async () => {
    render(<LanRemoteDialog onClose={() => {}} />);
    expect(qrBox().textContent).toBe("جاري التحميل...");
    expect(qrBox().className).toContain("animate-pulse");
    expect(screen.getByTestId("remote-pin").textContent).toBe("····");
    await settle();
    expect(host.calls.map((c) => c.cmd)).toEqual(["remote_open_lan"]);
    answers.remote_open_lan.resolve(null);
    await settle();
    expect(host.calls.map((c) => c.cmd)).toEqual(["remote_open_lan", "get_local_ip", "get_remote_pin"]);
    answers.get_remote_pin.resolve("0427");
    answers.get_local_ip.resolve("192.168.1.20");
    await settle();
    expect(qr.calls).toEqual([
      ["http://192.168.1.20:7878/?pin=0427", { width: 240, margin: 2, color: { dark: "#ffffff", light: "#00000000" } }],
    ]);
    expect(img()?.getAttribute("alt")).toBe("QR Code");
    expect(qrBox().className).not.toContain("animate-pulse");
    expect(screen.getByTestId("remote-pin").textContent).toBe("0427");
    const address = screen.getByTestId("remote-address");
    expect([address.textContent, address.title, address.dir]).toEqual([
      "http://192.168.1.20:7878",
      "http://192.168.1.20:7878",
      "ltr",
    ]);
  });

  it("the QR and the address carry the port the LAN server listens on this run", async () => {
    window.__ZLM__ = { ...window.__ZLM__!, services: { lanPort: 9123 } };
    await openReady();
    expect(qr.calls.map(([text]) => text)).toEqual(["http://192.168.1.20:9123/?pin=0427"]);
    expect(screen.getByTestId("remote-address").textContent).toBe("http://192.168.1.20:9123");
  });

  it.each([
    ["remote_open_lan", "...", "····"],
    ["get_local_ip", "...", "0427"],
    ["get_remote_pin", "192.168.1.20", "····"],
    ["qrcode", "192.168.1.20", "0427"],
  ])("a failing %s shows the error and keeps what arrived", async (failing, address, pin) => {
    render(<LanRemoteDialog onClose={() => {}} />);
    if (failing === "qrcode") qr.fail = true;
    if (failing === "remote_open_lan") answers.remote_open_lan.reject("refused");
    else answers.remote_open_lan.resolve(null);
    await settle();
    if (failing === "get_local_ip") answers.get_local_ip.reject("no network");
    else answers.get_local_ip.resolve("192.168.1.20");
    if (failing === "get_remote_pin") answers.get_remote_pin.reject("no pin");
    else answers.get_remote_pin.resolve("0427");
    await settle();
    expect(qrBox().textContent).toBe(ERROR);
    expect(img()).toBeNull();
    expect(screen.getByTestId("remote-address").textContent).toBe(`http://${address}:7878`);
    expect(screen.getByTestId("remote-pin").textContent).toBe(pin);
  });

  it("answers that come after closing are dropped", async () => {
    const view = render(<LanRemoteDialog onClose={() => {}} />);
    answers.remote_open_lan.resolve(null);
    await settle();
    view.unmount();
    answers.get_local_ip.resolve("192.168.1.20");
    answers.get_remote_pin.resolve("0427");
    await settle();
    expect(qr.calls).toEqual([]);
  });

  it("a new PIN asks first, then regenerates and redraws; a failure changes nothing", async () => {
    await openReady();
    fireEvent.click(screen.getByTestId("remote-new-pin"));
    expect(host.calls.some((c) => c.cmd === "regenerate_remote_pin")).toBe(false);
    fireEvent.click(screen.getByTestId("remote-confirm-yes"));
    answers.regenerate_remote_pin.reject("busy");
    await settle();
    expect(screen.getByTestId("remote-pin").textContent).toBe("0427");
    expect(screen.getByTestId("remote-confirm")).toBeTruthy();
    expect(qr.calls).toHaveLength(1);

    answers.regenerate_remote_pin = deferred();
    fireEvent.click(screen.getByTestId("remote-confirm-yes"));
    answers.regenerate_remote_pin.resolve("9001");
    await settle();
    expect(screen.getByTestId("remote-pin").textContent).toBe("9001");
    expect(screen.queryByTestId("remote-confirm")).toBeNull();
    expect(qr.calls.map(([text]) => text)).toEqual([
      "http://192.168.1.20:7878/?pin=0427",
      "http://192.168.1.20:7878/?pin=9001",
    ]);
    expect(img()?.getAttribute("src")).toBe(`data:image/png;base64,${btoa("http://192.168.1.20:7878/?pin=9001")}`);
  });

  it.each([
    [0, null, "سيتم فصل كل الأجهزة المتصلة، وعليها مسح الرمز الجديد أو إدخاله للاتصال مجدداً."],
    [1, "1 جهاز", "سيتم فصل 1 جهاز متصل، وعليها مسح الرمز الجديد أو إدخاله للاتصال مجدداً."],
    [3, "3 أجهزة", "سيتم فصل 3 أجهزة متصلة، وعليها مسح الرمز الجديد أو إدخاله للاتصال مجدداً."],
  ])("with %i phones the badge reads %j and the confirmation names them", async (count, badge, sentence) => {
    useAppStore.setState({ remoteConnectedCount: count });
    await openReady();
    expect(screen.queryByTestId("remote-badge")?.textContent ?? null).toBe(badge);
    fireEvent.click(screen.getByTestId("remote-new-pin"));
    const box = screen.getByTestId("remote-confirm");
    expect(box.querySelector("p")?.textContent).toBe(sentence);
    expect(box.querySelector("b")?.textContent ?? null).toBe(
      count > 0 ? sentence.slice(9, sentence.indexOf("،")) : null,
    );
  });

  it("switched off it still opens the server but shows only the switch and the hint", async () => {
    useAppStore.setState({ remoteEnabled: false, remoteConnectedCount: 2 });
    render(<LanRemoteDialog onClose={() => {}} />);
    answers.remote_open_lan.resolve(null);
    await settle();
    expect(host.calls.map((c) => c.cmd)).toContain("get_remote_pin");
    expect(screen.queryByTestId("remote-qr")).toBeNull();
    expect(screen.queryByTestId("remote-badge")).toBeNull();
    expect(screen.getByTestId("remote-status").textContent).toBe("معطّل");
    expect(screen.getByText("قم بتفعيل الخاصية للسماح بالتحكم من الهاتف")).toBeTruthy();
    fireEvent.click(screen.getByTestId("remote-switch"));
    expect(useAppStore.getState().remoteEnabled).toBe(true);
    expect(screen.getByTestId("remote-status").textContent).toBe("مفعّل");
  });

  it("closes from the backdrop and the X, not from a click inside the card", () => {
    const onClose = vi.fn();
    render(<LanRemoteDialog onClose={onClose} />);
    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("lan-remote-dialog"));
    fireEvent.click(screen.getByTestId("lan-remote-close"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
