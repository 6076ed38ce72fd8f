// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({
  present: true,
  platform: "linux" as string | null,
  opened: [] as string[],
  openFails: false,
  calls: [] as string[],
}));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  hostPresent: () => host.present,
  hostPlatform: () => host.platform,
}));
vi.mock("../host/app", () => ({
  openUrl: async (url: string) => {
    if (host.openFails) throw "refused";
    host.opened.push(url);
    return null;
  },
  getVersion: async () => "1.2.6",
}));
vi.mock("../host/windows", () => ({
  getCurrentWindow: () =>
    new Proxy({}, { get: (_t, name: string) => () => (host.calls.push(name), Promise.resolve(null)) }),
}));

import { LinkOpener } from "../content/links";
import { installExternalLinkInterceptor } from "./linkInterceptor";
import { MacDragRegion, showsMacDragRegion, showsTitleBar, TITLE_TEXT, WindowsTitleBar } from "./TitleBar";

// each case is a fresh page that has opened nothing yet
let links: LinkOpener;
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  host.present = true;
  host.platform = "linux";
  host.opened = [];
  host.openFails = false;
  host.calls = [];
  links = new LinkOpener();
});
afterEach(cleanup);

describe("openExternalLink", () => {
  it.each([
    [
      "the same link 400 ms apart opens once",
      [
        ["a", 0],
        ["a", 400],
      ],
      ["a"],
    ],
    [
      "1.2 s apart, twice",
      [
        ["a", 0],
        ["a", 1200],
      ],
      ["a", "a"],
    ],
    [
      "A, B, A within a second: all three",
      [
        ["a", 0],
        ["b", 100],
        ["a", 200],
      ],
      ["a", "b", "a"],
    ],
  ] as const)("%s", async (_name, clicks, want) => {
    for (const [url, at] of clicks) links.open(`https://${url}.example/`, at);
    await vi.waitFor(() => expect(host.opened).toHaveLength(want.length));
    await settle();
    expect(host.opened).toEqual(want.map((u) => `https://${u}.example/`));
  });

  it("a failing open is logged, and the address still counts as opened", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    host.openFails = true;
    links.open("https://x.example/", 0);
    await vi.waitFor(() => expect(log).toHaveBeenCalled());
    host.openFails = false;
    links.open("https://x.example/", 500);
    await settle();
    expect(log).toHaveBeenCalledWith("[links] could not open", "https://x.example/", "refused");
    expect(host.opened).toEqual([]);
    log.mockRestore();
  });

  it("without the host it opens a new browsing context without opener", () => {
    host.present = false;
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    links.open("mailto:a@b.c", 0);
    expect(open).toHaveBeenCalledWith("mailto:a@b.c", "_blank", "noopener,noreferrer");
    open.mockRestore();
  });
});

describe("the link interceptor", () => {
  it.each([
    ['<a href="https://x.example/"><b id="t">in</b></a>', true, "https://x.example/"],
    ['<a href="HTTP://X.example/p"><button id="t">b</button></a>', true, "http://x.example/p"],
    ['<a href="mailto:me@x.example" id="t">m</a>', true, "mailto:me@x.example"],
    ['<a href="TEL:+20123" id="t">t</a>', true, "tel:+20123"],
    ['<a href="ftp://x.example/" id="t">f</a>', false, null],
    ['<a href="javascript:void(0)" id="t">script</a>', false, null],
    ['<a id="t">no href</a>', false, null],
    ['<span id="t">no link</span>', false, null],
  ])("%s → intercepted %s", async (html, intercepted, url) => {
    document.body.innerHTML = html;
    const stop = installExternalLinkInterceptor(document, (url) => links.open(url));
    const e = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.getElementById("t")!.dispatchEvent(e);
    stop();
    if (url) await vi.waitFor(() => expect(host.opened).toHaveLength(1));
    await settle();
    expect(e.defaultPrevented).toBe(intercepted);
    expect(host.opened).toEqual(url ? [url] : []);
  });

  it("leaves alone a click whose default the page already cancelled", async () => {
    document.body.innerHTML = '<a href="https://x.example/" id="t">x</a>';
    const a = document.getElementById("t")!;
    a.addEventListener("click", (e) => e.preventDefault());
    const stop = installExternalLinkInterceptor(document, (url) => links.open(url));
    a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    stop();
    await settle();
    expect(host.opened).toEqual([]);
  });
});

describe("title bar and drag strip", () => {
  const facts = (platform: string | null, ua: string) => ({
    platform,
    frameless: true,
    windowsUa: ua.includes("win"),
    macUa: ua.includes("mac"),
  });
  it.each([
    ["linux host", facts("linux", "x11; linux"), true, false],
    ["windows host", facts("windows", "windows nt"), true, false],
    ["macos host", facts("macos", "macintosh"), false, true],
    ["linux host with a framed window", { ...facts("linux", ""), frameless: false }, false, false],
    ["no host, Windows user agent", facts(null, "windows nt"), true, false],
    ["no host, Mac user agent", facts(null, "macintosh"), false, true],
    ["no host, Linux user agent", facts(null, "x11; linux"), false, false],
  ])("%s → title bar %s, Mac strip %s", (_n, f, bar, strip) => {
    expect([showsTitleBar(f), showsMacDragRegion(f)]).toEqual([bar, strip]);
  });

  it("on a frameless Linux window: 32 px bar, the title, the three window buttons, and a press drags", () => {
    render(
      <>
        <WindowsTitleBar />
        <MacDragRegion />
      </>,
    );
    const bar = screen.getByTestId("title-bar");
    expect(bar.className).toContain("h-8");
    expect(screen.getByTestId("title-text").textContent).toBe(TITLE_TEXT);
    expect(TITLE_TEXT.startsWith("زلمورا - ")).toBe(true);
    expect(screen.queryByTestId("mac-drag-region")).toBeNull();
    fireEvent.mouseDown(bar, { button: 0 });
    fireEvent.mouseDown(screen.getByTestId("title-text"), { button: 0 });
    fireEvent.mouseDown(bar, { button: 2 });
    fireEvent.mouseDown(screen.getByTestId("window-close"), { button: 0 });
    fireEvent.click(screen.getByTestId("window-minimize"));
    fireEvent.click(screen.getByTestId("window-maximize"));
    fireEvent.click(screen.getByTestId("window-close"));
    expect(host.calls).toEqual(["startDragging", "startDragging", "minimize", "toggleMaximize", "close"]);
  });
});
