import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile, OutputPreset } from "../content/model";
import { useAppStore, type AppState } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { ON_AIR_FIELDS, presetFontRules, presetParts, sharedParts } from "./onAir";
import { checkPicture, forgetPictures } from "../content/bitmapBound";
import { pngHead } from "../content/bitmapHeads.fixture";

const st = () => useAppStore.getState();

const preset = (extra: Partial<OutputPreset> = {}): OutputPreset => ({
  id: "p",
  name: "p",
  screenTarget: "monitor:0",
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive: true,
  ...extra,
});

/** Runs the derivation over a snapshot, recording every field it reads; a store method is refused. */
function fieldsRead(preset: OutputPreset): Set<string> {
  const read = new Set<string>();
  const snapshot = st();
  const watched = new Proxy(snapshot, {
    get(target, key, receiver) {
      const value = Reflect.get(target, key, receiver);
      // A method reads the store behind the snapshot, where these reads cannot be seen.
      if (typeof value === "function") throw new Error(`the derivation calls the store's ${String(key)}`);
      if (typeof key === "string") read.add(key);
      return value;
    },
  }) as AppState;
  const watchedPreset = watched.outputPresets.find((p) => p.id === preset.id) ?? preset;
  presetParts(watched, watchedPreset, sharedParts(watched));
  presetFontRules(watched, watchedPreset);
  return read;
}

beforeEach(() => {
  freshStore();
  const s = song("s1", ["أول", "ثاني", "ثالث"]);
  useAppStore.setState({ songs: [s] });
  st().selectSong("s1");
  st().selectSlideIndex(1);
});

const pdf: MediaFile = { id: "m1", name: "deck.pdf", type: "pdf", url: "/deck.pdf", pages: [] };

// Each state takes the derivation down other branches: the list must hold what every one reads.
const STATES: [string, () => void, Partial<OutputPreset>][] = [
  ["a song's slide, nothing live", () => {}, {}],
  ["a live slide with its neighbours", () => st().goLive(), {}],
  [
    "a document page on air",
    () =>
      useAppStore.setState({
        liveContentMode: "media",
        liveMediaFileId: "m1",
        mediaFiles: [pdf],
        slideImages: { m1: ["/p1.png", "/p2.png"] },
      }),
    {},
  ],
  [
    "every tool over the slide",
    () =>
      useAppStore.setState({
        timerRunning: true,
        instructionRunning: true,
        drawVisible: true,
        drawStrokes: [
          {
            id: "d",
            color: "#f00",
            size: 4,
            points: [
              { x: 1, y: 1 },
              { x: 2, y: 2 },
            ],
            mode: "pen",
          },
        ],
      }),
    {},
  ],
  ["a preset on its default screen", () => {}, { screenMode: "default", canvasWidth: 1280, canvasHeight: 720 }],
  ["a preset with its own font rules", () => {}, { fontAutoScale: false, fontDelta: 4 }],
];

describe("ON_AIR_FIELDS", () => {
  it.each(STATES)("holds every field the derivation reads: %s", (_, arrange, own) => {
    arrange();
    const p = preset(own);
    useAppStore.setState({ outputPresets: [p] });
    const listed = new Set<string>(ON_AIR_FIELDS);
    const missing = [...fieldsRead(p)].filter((k) => !listed.has(k));
    expect(missing).toEqual([]);
  });

  it("sees the reads behind the neighbours, which a store method would hide", () => {
    // The next slide's text comes from the song list: an edit of it must reach every screen.
    const read = fieldsRead(preset());
    for (const field of ["songs", "selectedSongId", "selectedVirtualIndex", "slideChunkSize", "ephemeralSong"])
      expect(read.has(field), field).toBe(true);
  });
});

describe("pictures refused by their size", () => {
  const huge = pngHead(20000, 20000);
  const BIG = "http://127.0.0.1:9/t/file/m/huge.png";

  it("reach another window's page with no address: the template's, the default screen's and the media's", async () => {
    forgetPictures();
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(huge)),
    );
    try {
      expect(await checkPicture(BIG)).not.toBeNull();
    } finally {
      vi.unstubAllGlobals();
    }
    const tpl = st().templates.find((t) => t.id === "tpl-dark")!;
    const withBig = {
      ...tpl,
      defaultImageUrl: BIG,
      layers: [...tpl.layers, { id: "pic", type: "image" as const, name: "", visible: true, imageUrl: BIG }],
    };
    useAppStore.setState({
      templates: st().templates.map((t) => (t.id === "tpl-dark" ? withBig : t)),
      liveContentMode: "media",
      liveMediaFileId: "m2",
      mediaFiles: [{ id: "m2", name: "huge.png", type: "image", url: BIG, pages: [] }],
    });
    const current = presetParts(st(), preset(), sharedParts(st()));
    expect(current.template!.layers.find((l) => l.id === "pic")!.imageUrl).toBe("");
    expect(current.mediaOverlay).toEqual({ type: "image", url: "" });
    const standing = presetParts(st(), preset({ screenMode: "default" }), sharedParts(st()));
    expect(standing.defaultImageUrl).toBe("");
    // the store keeps the file: a template past the bound is not changed on disk
    expect(st().templates.find((t) => t.id === "tpl-dark")!.defaultImageUrl).toBe(BIG);
  });
});
