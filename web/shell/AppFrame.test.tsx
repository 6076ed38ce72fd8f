// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./help/HelpPage", () => ({ HelpPage: () => <div data-testid="place-HelpPage" /> }));
vi.mock("./help/AccountLimitDialog", () => ({
  AccountLimitDialog: () => <div data-testid="place-AccountLimitDialog" />,
}));
vi.mock("./settings/SettingsPanel", () => ({
  SettingsPanel: () => <div data-testid="place-SettingsPanel" />,
}));
vi.mock("../account/AccountMenu", () => ({ ProfileDetailsGate: () => <div data-testid="place-ProfileDetailsGate" /> }));
vi.mock("../account/signin/PasswordResetDialog", () => ({
  PasswordResetDialog: () => <div data-testid="place-PasswordResetDialog" />,
}));
vi.mock("../output/tools/ToolsOverlay", () => ({ ToolsOverlay: () => <div data-testid="place-ToolsOverlay" /> }));
vi.mock("./LiveStrip", () => ({ LiveStrip: () => <div data-testid="place-LiveStrip" /> }));
vi.mock("../output/live/LiveControlPanel", () => ({
  LiveControlPanel: () => <div data-testid="place-LiveControlPanel" />,
}));
vi.mock("../library/ContentColumn", () => ({ ContentColumn: () => <div data-testid="place-ContentColumn" /> }));
vi.mock("../library/SongsLibraryPanel", () => ({
  SongsLibraryPanel: () => <div data-testid="place-SongsLibraryPanel" />,
}));
vi.mock("../library/PlaylistsPanel", () => ({ PlaylistsPanel: () => <div data-testid="place-PlaylistsPanel" /> }));
vi.mock("../library/MediaLibraryPanel", () => ({
  MediaLibraryPanel: () => <div data-testid="place-MediaLibraryPanel" />,
}));
vi.mock("../library/BiblePanel", () => ({ BiblePanel: () => <div data-testid="place-BiblePanel" /> }));
vi.mock("../library/GlobalSearch", () => ({ GlobalSearch: () => <div data-testid="place-GlobalSearch" /> }));
vi.mock("./Sidebar", () => ({ Sidebar: () => <div data-testid="place-Sidebar" /> }));
vi.mock("../output/StopLiveConfirm", () => ({
  StopLiveConfirm: () => <div data-testid="place-StopLiveConfirm" />,
  stopLiveOutput: () => {},
}));
vi.mock("../ui/contextMenu", async (orig) => ({
  ...(await orig<typeof import("../ui/contextMenu")>()),
  ContextMenuHost: () => <div data-testid="place-ContextMenuHost" />,
}));
vi.mock("../output/remoteScreen/RemoteScreenDialog", () => ({
  RemoteScreenDialog: () => <div data-testid="place-RemoteScreenDialog" />,
}));
vi.mock("../output/NumberJumpIndicator", () => ({
  NumberJumpIndicator: () => <div data-testid="place-NumberJumpIndicator" />,
}));
vi.mock("./PanelResizeHandle", () => ({
  PanelResizeHandle: ({ onResize }: { onResize: (dx: number) => void }) => (
    <button data-testid="resize" onClick={() => onResize(40)} />
  ),
}));
vi.mock("../ui/appVersion", () => ({ useAppVersion: () => null }));
vi.mock("../services/online", async (orig) => ({
  ...(await orig<typeof import("../services/online")>()),
  getSignedInUser: async () => null,
}));

import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { showSnack } from "../notice/snack";
import { autoPanelWidth } from "../content/store";
import { AppFrame } from "./AppFrame";

const st = () => useAppStore.getState();
const setWindowWidth = (w: number) => {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: w });
  act(() => {
    window.dispatchEvent(new Event("resize"));
  });
};

beforeEach(() => {
  freshStore();
  localStorage.setItem("onboarding-done", "1");
  localStorage.setItem("ui-zoom-intro-seen", "1");
});
afterEach(cleanup);

describe("AppFrame", () => {
  it.each([
    [1248, 324],
    [1920, 505],
    [800, 203],
  ])("a %i px window gives both columns %i px", (w, want) => expect(autoPanelWidth(w)).toBe(want));

  it("sizes the columns by the window until a column edge is dragged", () => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 1248 });
    render(<AppFrame />);
    const col = (t: string) => document.querySelector(`[data-tour=${t}]`) as HTMLElement;
    expect([col("col3").style.width, col("col2").style.width]).toEqual(["324px", "324px"]);
    setWindowWidth(1920);
    expect([st().outputWidth, st().slidesWidth]).toEqual([505, 505]);
    fireEvent.click(screen.getAllByTestId("resize")[0]);
    const after = [st().outputWidth, st().slidesWidth];
    expect(st().panelsUserSized).toBe(true);
    setWindowWidth(1248);
    expect([st().outputWidth, st().slidesWidth]).toEqual(after);
  });

  it("lays the advanced columns out live, content, section, rail, with the section's panel", () => {
    render(<AppFrame />);
    const row = screen.getByTestId("column-row");
    const order = [...row.children].map((c) => (c as HTMLElement).dataset.tour ?? (c as HTMLElement).dataset.testid);
    expect(order).toEqual(["col3", "resize", "col2", "resize", "col1", "rail-panel"]);
    expect(screen.getByTestId("place-SongsLibraryPanel")).toBeTruthy();
    act(() => st().setActiveSection("help"));
    expect(screen.getByTestId("place-HelpPage")).toBeTruthy();
    act(() => useAppStore.setState({ activeSection: "nowhere" as never }));
    expect(document.querySelector("[data-tour=col1]")!.textContent).toBe("");
    expect(screen.getByTestId("place-LiveControlPanel")).toBeTruthy();
  });

  it("the simple mode has no dialog hosts: snacks are not shown there; the status bar stays", () => {
    render(<AppFrame />);
    const bar = screen.getByTestId("status-bar");
    act(() => showSnack("في المتقدم"));
    expect(screen.getByTestId("snack").textContent).toBe("في المتقدم");
    fireEvent.click(screen.getByText("بسيط"));
    expect(screen.getByTestId("status-bar")).toBe(bar);
    act(() => showSnack("في البسيط"));
    expect(screen.queryByTestId("snack")).toBeNull();
    for (const host of [
      "PasswordResetDialog",
      "AccountLimitDialog",
      "ProfileDetailsGate",
      "StopLiveConfirm",
      "ContextMenuHost",
      "LiveStrip",
      "Sidebar",
    ]) {
      expect(screen.queryByTestId(`place-${host}`)).toBeNull();
    }
    expect(screen.getByTestId("simple-logo")).toBeTruthy();
    expect(screen.getByTestId("place-ToolsOverlay")).toBeTruthy();
    fireEvent.click(screen.getByText("متقدم"));
    expect(screen.getByTestId("place-ContextMenuHost")).toBeTruthy();
  });

  it("a closed template editor plays its exit, taking no click, and then goes", async () => {
    const editor = () => document.querySelector("[data-template-editor]");
    render(<AppFrame />);
    act(() => st().setEditingTemplate(st().templates[0].id));
    expect(editor()).not.toBeNull();
    act(() => st().setEditingTemplate(null));
    expect(editor()?.hasAttribute("inert")).toBe(true);
    expect((editor() as HTMLElement).style.pointerEvents).toBe("none");
    // the leaving editor still draws the template it had
    expect(editor()?.querySelector("[aria-label='اسم القالب']")).not.toBeNull();
    await waitFor(() => expect(editor()).toBeNull());
  });
});
