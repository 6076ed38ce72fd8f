// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const { stand } = vi.hoisted(() => ({
  stand:
    (name: string) =>
    ({ onClose }: { onClose: () => void }) => (
      <button type="button" data-testid={`overlay-${name}`} onClick={onClose} />
    ),
}));
vi.mock("../output/remoteScreen/RemoteScreenDialog", () => ({ RemoteScreenDialog: stand("remoteScreen") }));
vi.mock("../remote/LanRemoteDialog", () => ({ LanRemoteDialog: stand("lanRemote") }));
vi.mock("../account/SavedScenesDialog", () => ({ SavedScenesDialog: stand("savedScenes") }));
vi.mock("../library/AccountDialogs", () => ({
  AccountSongsDialog: stand("accountSongs"),
  AccountPlaylistsDialog: stand("accountPlaylists"),
}));
vi.mock("./ProblemReportDialog", () => ({ ProblemReportDialog: stand("problemReport") }));

import type { OverlayName } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { OVERLAYS, OverlayHost } from "./overlays";

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
});
afterEach(cleanup);

const shown = () => [...document.querySelectorAll("[data-testid^=overlay-]")].map((e) => e.getAttribute("data-testid"));

describe("the console's overlays", () => {
  it.each(Object.keys(OVERLAYS) as OverlayName[])("%s opens through the field and its close clears it", (name) => {
    render(<OverlayHost />);
    expect(shown()).toEqual([]);
    act(() => store.getState().openOverlay(name));
    expect(shown()).toEqual([`overlay-${name}`]);
    fireEvent.click(screen.getByTestId(`overlay-${name}`));
    expect([store.getState().overlay, shown()]).toEqual([null, []]);
  });

  it("one at a time: another replaces the open one", () => {
    render(<OverlayHost />);
    act(() => store.getState().openOverlay("lanRemote"));
    act(() => store.getState().openOverlay("accountSongs"));
    expect(shown()).toEqual(["overlay-accountSongs"]);
  });
});
