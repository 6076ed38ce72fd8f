import { beforeEach, describe, expect, it } from "vitest";
import { SETTINGS_FIELDS } from "../../persistence/settingsFile";
import type { AppFields } from "../state";
import { useAppStore } from "../index";
import { provideStoreServices } from "../services";
import { freshStore } from "../store.fixture";
import { bibleInitial } from "./bible";
import { connectionInitial } from "./connection";
import { crossInitial } from "./crossSlice";
import { layoutInitial } from "./layout";
import { liturgyInitial } from "./liturgy";
import { mediaLibraryInitial } from "./mediaLibrary";
import { persistenceInitial, RESET_FIELDS } from "./persistence";
import { playlistsInitial } from "./playlists";
import { presenterToolsInitial } from "./presenterTools";
import { presetsInitial } from "./presets";
import { songsInitial } from "./songs";
import { templatesInitial } from "./templates";

const SLICE_INITIALS: Record<string, () => object> = {
  songs: songsInitial,
  bible: bibleInitial,
  liturgy: liturgyInitial,
  layout: layoutInitial,
  connection: connectionInitial,
  playlists: playlistsInitial,
  templates: templatesInitial,
  presets: presetsInitial,
  mediaLibrary: mediaLibraryInitial,
  presenterTools: presenterToolsInitial,
  cross: crossInitial,
  persistence: persistenceInitial,
};

/** The initial value of a field, taken from the slice that owns it. */
function sliceInitialOf(key: string): unknown {
  const owners = Object.values(SLICE_INITIALS).filter((init) => key in init());
  expect(owners, key).toHaveLength(1);
  return (owners[0]() as Record<string, unknown>)[key];
}

// A value unlike the initial one for every field the reset or the settings file touches.
const CHANGED: Partial<AppFields> = {
  templates: [{ id: "t-user", name: "mine", defaultImageUrl: "", layers: [] }],
  outputPresets: [
    {
      id: "pr-user",
      name: "user",
      screenTarget: "none",
      screenMode: "black",
      templateId: null,
      layerVisibility: {},
      isLive: false,
    },
  ],
  mediaFiles: [{ id: "m1", name: "a.png", type: "image", url: "/a.png" } as AppFields["mediaFiles"][number]],
  mediaFolders: [{ id: "f1", name: "folder", isOpen: true }],
  slideImages: { m1: ["/p1.png"] },
  selectedMediaFileId: "m1",
  playlists: [{ id: "pl-device", name: "device", items: [], cloud: false, updatedAt: 1 }],
  activePlaylistId: "pl-device",
  theme: "stage",
  fontSize: "lg",
  appMode: "simple",
  uiZoom: 1.25,
  transitionType: "fade",
  slideChunkSize: 2,
  activePresetId: "pr-user",
  fontAutoScale: false,
  showBibleReference: true,
  bibleRefFormat: "short",
  bibleRefPosition: "before",
  bibleRefLayout: "inline",
  bibleWordChunk: 7,
  numberJump: { songs: true, bible: true, liturgy: true, media: true },
  remoteEnabled: false,
};

beforeEach(() => {
  freshStore();
  provideStoreServices({ resetAllData: async () => {} });
});

describe("reset and the slices' initial values", () => {
  it("every field the table or the store resets has a changed value in this test", () => {
    for (const key of RESET_FIELDS) expect(CHANGED, key).toHaveProperty(key);
    for (const f of SETTINGS_FIELDS) expect(CHANGED, f.key).toHaveProperty(f.key);
    for (const [key, value] of Object.entries(CHANGED)) expect(value, key).not.toEqual(sliceInitialOf(key));
  });

  it("the reset restores each slice's own initial value and keeps the settings the table leaves", async () => {
    useAppStore.setState(CHANGED);
    await useAppStore.getState().resetPersistedData();
    const after = useAppStore.getState() as unknown as Record<string, unknown>;
    for (const key of RESET_FIELDS) expect(after[key], key).toEqual(sliceInitialOf(key));
    for (const f of SETTINGS_FIELDS) {
      if (f.key === "playlists") continue;
      expect(after[f.key], f.key).toEqual(f.reset ? sliceInitialOf(f.key) : CHANGED[f.key]);
    }
    // The device's playlists go; none of the account's was there to keep.
    expect(after.playlists).toEqual(sliceInitialOf("playlists"));
    expect(after.activePlaylistId).toEqual(sliceInitialOf("activePlaylistId"));
  });
});
