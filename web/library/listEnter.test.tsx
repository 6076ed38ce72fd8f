// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { setStoreClock, useAppStore } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { selectFirstSlide } from "./listEnter";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
  let t = 0;
  setStoreClock({ hr: () => (t += 100) });
  useAppStore.setState({
    songs: [song("s1", ["سطر 1", "سطر 2", "سطر 3"])],
    outputPresets: [
      {
        id: "a",
        name: "a",
        screenTarget: "external-window",
        templateId: "tpl-dark",
        layerVisibility: {},
        isLive: false,
      },
    ],
    activePresetId: "a",
  });
  st().selectSong("s1");
});

describe("Enter on a library list", () => {
  it("selectFirstSlide puts slide 0 on air and lets go of the focus", () => {
    const button = document.body.appendChild(document.createElement("button"));
    button.focus();
    selectFirstSlide();
    expect(st().selectedSlideIndex).toBe(0);
    expect(st().liveSlide?.content).toBe("سطر 1");
    expect(document.activeElement).toBe(document.body);
  });
});
