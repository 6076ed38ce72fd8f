import { afterEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../content/store";
import type { MediaFile } from "../content/model";
import { installMediaAdmissionSubscriber } from "./admission";

const file = (id: string, path?: string): MediaFile =>
  ({ id, name: id, type: "image", path, url: path ? `u:${path}` : "", pages: [] }) as unknown as MediaFile;

describe("media admission follows the library", () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  it("withdraws only paths no entry holds any more", () => {
    const withdraw = vi.fn(async () => null);
    useAppStore.setState({
      mediaFiles: [file("a", "/m/a.jpg"), file("b", "/m/b.mp4"), file("b2", "/m/b.mp4"), file("w")],
    });
    stop = installMediaAdmissionSubscriber(withdraw);
    useAppStore.getState().removeMediaFile("b");
    expect(withdraw).not.toHaveBeenCalled(); // the second entry still shows the same file
    useAppStore.getState().removeMediaFile("b2");
    useAppStore.getState().removeMediaFile("w"); // a web file has no path to withdraw
    expect(withdraw.mock.calls).toEqual([[["/m/b.mp4"]]]);
    useAppStore.setState({ mediaFiles: [] });
    expect(withdraw.mock.calls[1]).toEqual([["/m/a.jpg"]]);
  });

  it("ignores changes that keep the list", () => {
    const withdraw = vi.fn(async () => null);
    useAppStore.setState({ mediaFiles: [file("a", "/m/a.jpg")] });
    stop = installMediaAdmissionSubscriber(withdraw);
    useAppStore.setState({ theme: "light" });
    expect(withdraw).not.toHaveBeenCalled();
  });
});
