// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { installAudioSinkSubscriber } from "./audioSink";

afterEach(() => {
  document.body.innerHTML = "";
});

it("videos follow the chosen output until the subscriber is removed; a failing device is ignored", () => {
  freshStore();
  const good = document.createElement("video") as HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };
  const gone = document.createElement("video") as typeof good;
  const plain = document.createElement("video");
  good.setSinkId = vi.fn(() => Promise.resolve());
  gone.setSinkId = vi.fn(() => {
    throw new Error("device gone");
  });
  document.body.append(good, gone, plain);

  const uninstall = installAudioSinkSubscriber();
  useAppStore.getState().setAudioOutputId("speakers");
  expect(good.setSinkId).toHaveBeenCalledWith("speakers");
  expect(gone.setSinkId).toHaveBeenCalledWith("speakers");
  expect(useAppStore.getState().audioOutputId).toBe("speakers");

  uninstall();
  useAppStore.getState().setAudioOutputId("headphones");
  expect(good.setSinkId).toHaveBeenCalledTimes(1);
});
