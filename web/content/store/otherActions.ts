// Every other action: layout, appearance, flags, playlists, templates and layers, presets,
// monitors, the media library, history, presenter tools, the liturgy library and the reset.
import { availableMonitors, currentMonitor, type Monitor } from "../../host/windows";
import { clearSlideCache } from "../../media/slideCache";
import { fetchEncrypted } from "../encrypted";
import {
  buildLibrarySearchEntries,
  LIBRARY_PATH_PREFIX,
  type LiturgyDocument,
  type LiturgyIndexNode,
  type LiturgySearchEntry,
} from "../liturgy";
import type {
  ConnectedMonitor,
  OutputPreset,
  Playlist,
  PlaylistItem,
  Song,
  Template,
  TemplateLayer,
} from "../model";
import { sanitizeInstructionHtml } from "../sanitize";
import {
  DEFAULT_PRESET,
  DEFAULT_PRESET_ID,
  DEFAULT_TEMPLATE,
  DESIGN_HEIGHT,
  DESIGN_WIDTH,
  mergeWithBuiltinSongs,
  normalizePlaylist,
  normalizeTransitionType,
} from "./defaults";
import * as ids from "./ids";
import { storeClock, storeServices } from "./services";
import { findSong, indexOfSong } from "./songActions";
import { pushHistory, type AppFields, type GetState, type OtherActions, type SetState } from "./state";
import { clampUiZoom, resolveUiZoom, stepUiZoomValue } from "./uiZoom";

const LIBRARY_COLUMN_WIDTH = 240;
const FRAME_GUTTER = 48;

/** Limits a column width so that the other columns keep their room. */
export function clampPanelWidth(value: number, least: number, other: number): number {
  const room =
    typeof window === "undefined" || typeof window.innerWidth !== "number"
      ? 640
      : window.innerWidth - other - LIBRARY_COLUMN_WIDTH - FRAME_GUTTER;
  return Math.round(Math.min(Math.max(least, room), Math.max(least, value)));
}

/** Mirrors the theme and the text scale on the page root. */
export function setRootClass(theme: string, fontSize: string): void {
  if (typeof document !== "undefined" && document.documentElement) {
    document.documentElement.className = `theme-${theme} font-scale-${fontSize}`;
  }
}

/** Replaces the record with the id; the same list when there is none (nothing to notify). */
function updateById<T extends { id: string }>(list: T[], id: string, fn: (item: T) => T): T[] {
  const i = list.findIndex((x) => x.id === id);
  if (i < 0) return list;
  const item = fn(list[i]);
  if (item === list[i]) return list;
  const out = list.slice();
  out[i] = item;
  return out;
}

function deepCopy<T>(value: T): T {
  return typeof structuredClone === "function" ? structuredClone(value) : (JSON.parse(JSON.stringify(value)) as T);
}

function isEphemeralId(id: string): boolean {
  return ids.isBibleSongId(id) || ids.isLiturgySongId(id);
}

function playlistItemOf(song: Song, now: number): PlaylistItem {
  const item: PlaylistItem = { id: ids.playlistItemId(now), songId: song.id, title: song.title };
  // Bible chapters and liturgy files are not in the library: the playlist keeps its own copy.
  if (isEphemeralId(song.id)) item.song = { id: song.id, title: song.title, tags: song.tags, slides: song.slides };
  return item;
}

function newLayer(kind: string, id: string, options?: { position?: { x: number; y: number }; shapeKind?: TemplateLayer["shapeKind"] }): TemplateLayer {
  const at = (x: number, y: number) => ({ x: options?.position?.x ?? x, y: options?.position?.y ?? y });
  switch (kind) {
    case "background":
      return { id, type: "background", visible: true, name: "خلفية جديدة", bgType: "color", bgColor: "#000000" };
    case "text":
      return {
        id, type: "text", visible: true, name: "نص", isDynamic: false, staticText: "نص جديد",
        textAlign: "center", fontWeight: "normal", color: "#ffffff", fontSize: 60,
        ...at(96, 400), w: 1728, h: 280,
      };
    case "shape": {
      const shapeKind = options?.shapeKind ?? "circle";
      const line = shapeKind === "line";
      const w = line ? 600 : 400;
      const h = line ? 12 : 400;
      return {
        id, type: "shape", visible: true, shapeKind,
        name: line ? "خط" : shapeKind === "triangle" ? "مثلث" : "دائرة",
        fill: "#ffffff", strokeColor: "#000000", strokeWidth: 0, opacity: 100, rotation: 0,
        ...at((DESIGN_WIDTH - w) / 2, (DESIGN_HEIGHT - h) / 2), w, h,
      };
    }
    case "video":
      return {
        id, type: "video", visible: true, name: "فيديو", videoUrl: "", videoFit: "cover",
        videoLoop: true, videoMuted: true, videoOpacity: 100, rotation: 0,
        ...at(640, 360), w: 640, h: 360,
      };
    default:
      return {
        id, type: "image", visible: true, name: "صورة", imageOpacity: 100, imageFit: "contain",
        ...at(760, 340), w: 400, h: 400,
      };
  }
}

function newTemplate(id: string): Template {
  return {
    id,
    name: "قالب جديد",
    defaultImageUrl: "/assets/background-videos/loop1.mp4",
    layers: [
      {
        id: `bg-${id}`, type: "background", name: "الخلفية", visible: true,
        bgType: "video", bgUrl: "/assets/background-videos/loop1.mp4",
      },
      {
        id: `txt-${id}`, type: "text", name: "نص الآية", visible: true, isDynamic: true,
        dynamicSource: "current", textAlign: "center", fontWeight: "bold", color: "#ffffff",
        fontSize: 72, x: 96, y: 220, w: 1728, h: 640,
      },
    ],
  };
}

function logicalSize(m: Monitor): { width: number; height: number } {
  const scale = m.scaleFactor || 1;
  return { width: Math.round(m.size.width / scale), height: Math.round(m.size.height / scale) };
}

function fileNodesOf(nodes: LiturgyIndexNode[], out: LiturgyIndexNode[]): LiturgyIndexNode[] {
  for (const node of nodes) {
    if (node.isFolder) fileNodesOf(node.children ?? [], out);
    else out.push(node);
  }
  return out;
}

/** Address of an older stand-alone liturgy file. */
function liturgyFileUrl(path: string): string {
  return `${path.startsWith("./data/") ? `/data-enc/${path.slice("./data/".length)}` : path}.enc`;
}

async function searchEntryOfFile(node: LiturgyIndexNode): Promise<LiturgySearchEntry> {
  try {
    const doc = await fetchEncrypted<LiturgyDocument>(liturgyFileUrl(node.path));
    const texts = [node.name, doc?.Title ?? ""];
    for (const r of Array.isArray(doc?.Slides) ? doc.Slides : []) texts.push(r?.Arabic ?? "");
    return { node, text: texts.join(" ") };
  } catch {
    return { node, text: node.name };
  }
}

const SEARCH_BATCH = 10;
let searchIndexGeneration = 0;

export function otherActions(set: SetState, get: GetState): OtherActions {
  const patchPreset = (id: string, fn: (p: OutputPreset) => OutputPreset) => {
    const list = get().outputPresets;
    const next = updateById(list, id, fn);
    if (next !== list) set({ outputPresets: next });
  };
  const patchTemplate = (id: string, fn: (t: Template) => Template) => {
    const list = get().templates;
    const next = updateById(list, id, fn);
    if (next !== list) set({ templates: next });
  };
  const patchLayers = (templateId: string, fn: (layers: TemplateLayer[]) => TemplateLayer[]) => {
    patchTemplate(templateId, (t) => {
      const layers = fn(t.layers);
      return layers === t.layers ? t : { ...t, layers };
    });
  };
  const patchPlaylist = (id: string, fn: (p: Playlist) => Playlist) => {
    const list = get().playlists;
    const next = updateById(list, id, fn);
    if (next !== list) set({ playlists: next });
  };
  const patchFolder = (id: string, fn: (f: AppFields["mediaFolders"][number]) => AppFields["mediaFolders"][number]) => {
    const list = get().mediaFolders;
    const next = updateById(list, id, fn);
    if (next !== list) set({ mediaFolders: next });
  };
  const appendItem = (playlistId: string, song: Song, songs?: Song[]) => {
    const s = get();
    const playlist = s.playlists.find((p) => p.id === playlistId);
    if (!playlist || playlist.items.some((it) => it.songId === song.id)) return;
    const now = storeClock.now();
    const playlists = updateById(s.playlists, playlistId, (p) => ({
      ...p,
      items: [...p.items, playlistItemOf(song, now)],
      updatedAt: now,
    }));
    set(songs ? { playlists, songs } : { playlists });
  };
  const duplicateLayer = (templateId: string, layerId: string, offset: number, suffix: number): string => {
    const id = ids.layerId(storeClock.now(), suffix);
    patchLayers(templateId, (layers) => {
      const i = layers.findIndex((l) => l.id === layerId);
      if (i < 0) return layers;
      const source = layers[i];
      const copy: TemplateLayer = {
        ...deepCopy(source),
        id,
        name: `${source.name} نسخة`,
        x: (source.x ?? 0) + offset,
        y: (source.y ?? 0) + offset,
      };
      return [...layers.slice(0, i), copy, ...layers.slice(i)];
    });
    return id;
  };
  const swapLayer = (templateId: string, layerId: string, by: -1 | 1) => {
    patchLayers(templateId, (layers) => {
      const i = layers.findIndex((l) => l.id === layerId);
      const j = i + by;
      if (i < 0 || j < 0 || j >= layers.length) return layers;
      const out = layers.slice();
      [out[i], out[j]] = [out[j], out[i]];
      return out;
    });
  };
  const layerFontSize = (size: number) => Math.max(8, size);

  return {
    setTransitionType(t) {
      set({ transitionType: normalizeTransitionType(t) });
    },
    setPresetTransition(presetId, t) {
      patchPreset(presetId, (p) => ({ ...p, transitionType: normalizeTransitionType(t) }));
    },
    setActiveSection(section) {
      set({ activeSection: section });
    },
    setOutputWidth(w) {
      set({ outputWidth: clampPanelWidth(w, 160, get().slidesWidth) });
    },
    setSlidesWidth(w) {
      set({ slidesWidth: clampPanelWidth(w, 140, get().outputWidth) });
    },
    setLibraryWidth(w) {
      set({ libraryWidth: Math.min(600, Math.max(180, w)) });
    },
    resizeOutput(dx) {
      const s = get();
      set({ outputWidth: clampPanelWidth(s.outputWidth + dx, 160, s.slidesWidth), panelsUserSized: true });
    },
    resizeSlides(dx) {
      const s = get();
      set({ slidesWidth: clampPanelWidth(s.slidesWidth + dx, 140, s.outputWidth), panelsUserSized: true });
    },

    setTheme(t) {
      setRootClass(t, get().fontSize);
      set({ theme: t });
    },
    setFontSize(size) {
      setRootClass(get().theme, size);
      set({ fontSize: size });
    },
    setAppMode(m) {
      set({ appMode: m });
    },
    setUiZoom(z) {
      set({ uiZoom: z === "auto" ? "auto" : clampUiZoom(z) });
    },
    stepUiZoom(direction) {
      const s = get();
      set({ uiZoom: stepUiZoomValue(resolveUiZoom(s.uiZoom, s.uiZoomAuto), direction) });
    },
    setUiZoomAuto(z) {
      set({ uiZoomAuto: z });
    },

    setVideoPlaying(b) {
      set({ videoPlaying: b });
    },
    setVideoCurrentTime(seconds) {
      set({ videoCurrentTime: seconds });
    },
    setVideoLoop(b) {
      set({ videoLoop: b });
    },
    setAudioOutputId(id) {
      set({ audioOutputId: id });
      if (typeof document === "undefined") return;
      for (const video of Array.from(document.querySelectorAll("video"))) {
        const sink = video as HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };
        if (typeof sink.setSinkId !== "function") continue;
        try {
          sink.setSinkId(id).catch(() => {});
        } catch {
          // a device that went away: the element keeps its output
        }
      }
    },
    setRemoteEnabled(b) {
      set({ remoteEnabled: b });
    },
    setRemoteConnectedCount(n) {
      set({ remoteConnectedCount: n });
    },
    setFontAutoScale(v) {
      set({ fontAutoScale: typeof v === "function" ? v(get().fontAutoScale) : v });
    },
    setAuth(signedIn, name) {
      set({ isSignedIn: signedIn, userName: name });
    },
    requestSignIn(reason) {
      set({ signInRequest: reason });
    },

    setActivePlaylist(id) {
      set({ activePlaylistId: id });
    },
    createPlaylist(name) {
      const s = get();
      const now = storeClock.now();
      const id = ids.playlistId(now);
      set({
        playlists: [...s.playlists, { id, name, items: [], cloud: s.accountActive, updatedAt: now }],
        activePlaylistId: id,
      });
      return id;
    },
    renamePlaylist(id, name) {
      patchPlaylist(id, (p) => ({ ...p, name, updatedAt: storeClock.now() }));
    },
    deletePlaylist(id) {
      const s = get();
      if (!s.playlists.some((p) => p.id === id)) return;
      const playlists = s.playlists.filter((p) => p.id !== id);
      const patch: Partial<AppFields> = { playlists };
      if (s.activePlaylistId === id) patch.activePlaylistId = playlists[0]?.id ?? null;
      set(patch);
    },
    reorderPlaylistItems(id, items) {
      patchPlaylist(id, (p) => ({ ...p, items, updatedAt: storeClock.now() }));
    },
    addToPlaylist(playlistId, songId) {
      const song = findSong(get().songs, songId);
      if (song) appendItem(playlistId, song);
    },
    addSongAndToPlaylist(playlistId, song) {
      const s = get();
      const playlist = s.playlists.find((p) => p.id === playlistId);
      if (!playlist || playlist.items.some((it) => it.songId === song.id)) return;
      appendItem(playlistId, song, indexOfSong(s.songs, song.id) < 0 ? [song, ...s.songs] : undefined);
    },
    removeFromPlaylist(playlistId, itemId) {
      patchPlaylist(playlistId, (p) => ({
        ...p,
        items: p.items.filter((it) => it.id !== itemId),
        updatedAt: storeClock.now(),
      }));
    },
    replaceDevicePlaylists(list) {
      const s = get();
      const account = s.playlists.filter((p) => p.cloud === true);
      const accountIds = new Set(account.map((p) => p.id));
      const device = (Array.isArray(list) ? list : [])
        .filter((p) => p && Array.isArray(p.items) && !accountIds.has(p.id))
        .map((p) => ({ ...normalizePlaylist(p), cloud: false }));
      const playlists = [...device, ...account];
      const keep = s.activePlaylistId !== null && playlists.some((p) => p.id === s.activePlaylistId);
      set({ playlists, activePlaylistId: keep ? s.activePlaylistId : (playlists[0]?.id ?? null) });
    },

    setEditingTemplate(id) {
      set({ editingTemplateId: id });
    },
    addTemplate() {
      const s = get();
      const id = ids.templateId(storeClock.now());
      set({
        templates: [...s.templates, newTemplate(id)],
        editingTemplateId: id,
        outputPresets: updateById(s.outputPresets, s.activePresetId, (p) => ({
          ...p,
          templateId: id,
          layerVisibility: {},
        })),
      });
    },
    updateTemplate(id, patch) {
      patchTemplate(id, (t) => ({ ...t, ...patch }));
    },
    deleteTemplate(id) {
      const s = get();
      if (!s.templates.some((t) => t.id === id)) return;
      set({
        templates: s.templates.filter((t) => t.id !== id),
        outputPresets: s.outputPresets.some((p) => p.templateId === id)
          ? s.outputPresets.map((p) => (p.templateId === id ? { ...p, templateId: null, layerVisibility: {} } : p))
          : s.outputPresets,
      });
    },
    addTemplateLayer(templateId, kind, options) {
      const id = ids.layerId(storeClock.now(), 4);
      patchLayers(templateId, (layers) => [newLayer(kind, id, options), ...layers]);
      return id;
    },
    updateTemplateLayer(templateId, layerId, patch) {
      patchLayers(templateId, (layers) => updateById(layers, layerId, (l) => ({ ...l, ...patch })));
    },
    deleteTemplateLayer(templateId, layerId) {
      patchLayers(templateId, (layers) =>
        layers.some((l) => l.id === layerId) ? layers.filter((l) => l.id !== layerId) : layers,
      );
    },
    deleteTemplateLayers(templateId, layerIds) {
      const gone = new Set(layerIds);
      patchLayers(templateId, (layers) =>
        layers.some((l) => gone.has(l.id)) ? layers.filter((l) => !gone.has(l.id)) : layers,
      );
    },
    reorderTemplateLayers(templateId, layers) {
      patchLayers(templateId, () => layers);
    },
    duplicateTemplateLayer(templateId, layerId, offset = 24) {
      return duplicateLayer(templateId, layerId, offset, 4);
    },
    duplicateTemplateLayers(templateId, layerIds, offset = 24) {
      const made: string[] = [];
      for (const layerId of layerIds) {
        const template = get().templates.find((t) => t.id === templateId);
        if (!template || !template.layers.some((l) => l.id === layerId)) continue;
        made.push(duplicateLayer(templateId, layerId, offset, 5));
      }
      return made;
    },
    bringLayerForward(templateId, layerId) {
      swapLayer(templateId, layerId, -1);
    },
    sendLayerBackward(templateId, layerId) {
      swapLayer(templateId, layerId, 1);
    },
    bumpTemplateFontSize(templateId, delta) {
      patchLayers(templateId, (layers) =>
        layers.map((l) =>
          l.type === "text" && l.isDynamic ? { ...l, fontSize: layerFontSize((l.fontSize ?? 72) + delta) } : l,
        ),
      );
    },
    setTemplateLayerFontSize(templateId, layerId, px) {
      patchLayers(templateId, (layers) => updateById(layers, layerId, (l) => ({ ...l, fontSize: layerFontSize(px) })));
    },

    addOutputPreset() {
      const s = get();
      const id = ids.presetId(storeClock.now());
      const preset: OutputPreset = {
        id,
        name: "إعداد جديد",
        screenTarget: "current-screen",
        screenMode: "current",
        templateId: null,
        layerVisibility: {},
        isLive: false,
      };
      set({ outputPresets: [...s.outputPresets, preset], activePresetId: id });
    },
    removeOutputPreset(id) {
      const s = get();
      if (s.outputPresets.length <= 1 || !s.outputPresets.some((p) => p.id === id)) return;
      const outputPresets = s.outputPresets.filter((p) => p.id !== id);
      const anyLive = outputPresets.some((p) => p.isLive);
      set({
        outputPresets,
        activePresetId: s.activePresetId === id ? outputPresets[0].id : s.activePresetId,
        isLive: anyLive,
        liveSessionStartTime: anyLive ? s.liveSessionStartTime : null,
      });
    },
    renameOutputPreset(id, name) {
      patchPreset(id, (p) => ({ ...p, name }));
    },
    setActivePreset(id) {
      set({ activePresetId: id });
    },
    updateOutputPreset(id, patch) {
      patchPreset(id, (p) => ({ ...p, ...patch }));
    },
    togglePresetLayerVisibility(presetId, layerId) {
      const s = get();
      patchPreset(presetId, (p) => {
        const own = p.layerVisibility?.[layerId];
        const layer = s.templates.find((t) => t.id === p.templateId)?.layers.find((l) => l.id === layerId);
        const current = own ?? layer?.visible ?? true;
        return { ...p, layerVisibility: { ...p.layerVisibility, [layerId]: !current } };
      });
    },
    setPresetScreenMode(id, mode) {
      patchPreset(id, (p) => ({ ...p, screenMode: mode }));
    },
    setAllPresetsScreenMode(mode) {
      set({ outputPresets: get().outputPresets.map((p) => ({ ...p, screenMode: mode })) });
    },
    bumpPresetFontSize(id, delta) {
      patchPreset(id, (p) => ({ ...p, fontDelta: (p.fontDelta ?? 0) + delta, fontAutoScale: false }));
    },
    setPresetFontAutoScale(id, b) {
      patchPreset(id, (p) => ({ ...p, fontAutoScale: b }));
    },

    async refreshConnectedMonitors() {
      try {
        const [all, own] = await Promise.all([availableMonitors(), currentMonitor()]);
        const others = own
          ? all.filter((m) => m.position.x !== own.position.x || m.position.y !== own.position.y)
          : all;
        const consoleScale = own?.scaleFactor || 1;
        const connectedMonitors: ConnectedMonitor[] = others.map((m, i) => ({
          id: `monitor:${i}`,
          label: m.name || `شاشة ${i + 1}`,
          ...logicalSize(m),
          x: Math.round(m.position.x / consoleScale),
          y: Math.round(m.position.y / consoleScale),
          scaleFactor: m.scaleFactor,
        }));
        set(own ? { connectedMonitors, currentMonitorSize: logicalSize(own) } : { connectedMonitors });
      } catch {
        set({ connectedMonitors: [] });
      }
    },
    async refreshCurrentMonitorSize() {
      try {
        const own = await currentMonitor();
        if (own) set({ currentMonitorSize: logicalSize(own) });
      } catch {
        // keep the size we had
      }
    },

    selectMediaFile(id) {
      const s = get();
      const file = s.mediaFiles.find((f) => f.id === id);
      set({
        contentHistory: pushHistory(s.contentHistory, {
          id,
          type: "media",
          label: file?.name || id,
          fileId: id,
          fileType: file?.type ?? "image",
        }),
        selectedMediaFileId: id,
        selectedMediaPageIndex: -1,
        contentColumnMode: "media",
      });
    },
    selectMediaPage(index) {
      set({
        selectedMediaPageIndex: index,
        liveContentMode: "media",
        liveMediaFileId: get().selectedMediaFileId,
        liveMediaPageIndex: index,
      });
    },
    activateLiveMedia(fileId) {
      const page = get().selectedMediaPageIndex;
      set({ liveContentMode: "media", liveMediaFileId: fileId, liveMediaPageIndex: page === -1 ? 0 : page });
    },
    clearMediaFile() {
      set({
        selectedMediaFileId: null,
        liveContentMode: "song",
        liveMediaFileId: null,
        videoPlaying: false,
        videoCurrentTime: 0,
      });
    },
    addMediaFile(file) {
      set({ mediaFiles: [...get().mediaFiles, file] });
    },
    removeMediaFile(id) {
      const s = get();
      const file = s.mediaFiles.find((f) => f.id === id);
      if (!file) return;
      const patch: Partial<AppFields> = { mediaFiles: s.mediaFiles.filter((f) => f.id !== id) };
      if (id in s.slideImages) {
        const { [id]: _gone, ...rest } = s.slideImages;
        patch.slideImages = rest;
      }
      if (s.selectedMediaFileId === id) patch.selectedMediaFileId = null;
      set(patch);
      if (file.url) {
        try {
          clearSlideCache(file.url);
        } catch {
          // the cache is only an optimisation
        }
      }
    },
    addMediaFolder(name) {
      set({ mediaFolders: [...get().mediaFolders, { id: ids.folderId(storeClock.now()), name, isOpen: true }] });
    },
    removeMediaFolder(id) {
      const s = get();
      if (!s.mediaFolders.some((f) => f.id === id)) return;
      set({
        mediaFolders: s.mediaFolders.filter((f) => f.id !== id),
        mediaFiles: s.mediaFiles.some((f) => f.folderId === id)
          ? s.mediaFiles.map((f) => {
              if (f.folderId !== id) return f;
              const { folderId: _old, ...rest } = f;
              return rest;
            })
          : s.mediaFiles,
      });
    },
    renameMediaFolder(id, name) {
      patchFolder(id, (f) => ({ ...f, name }));
    },
    toggleMediaFolder(id) {
      patchFolder(id, (f) => ({ ...f, isOpen: !f.isOpen }));
    },
    moveMediaFileToFolder(fileId, folderId) {
      const list = get().mediaFiles;
      const next = updateById(list, fileId, (f) => {
        const { folderId: _old, ...rest } = f;
        return folderId ? { ...rest, folderId } : rest;
      });
      if (next !== list) set({ mediaFiles: next });
    },
    setSlideImages(fileId, urls) {
      set({ slideImages: { ...get().slideImages, [fileId]: urls } });
    },
    setRenderingProgress(p) {
      set({ renderingProgress: p });
    },

    navigateHistoryEntry(entry) {
      if (!entry) return;
      const s = get();
      if (entry.type === "song") s.selectSong(entry.songId);
      else if (entry.type === "bible") s.generateBibleSong(entry.bookName, entry.chapter, entry.verses, false, false);
      else if (entry.type === "media") s.selectMediaFile(entry.fileId);
    },
    setNumberJump(kind, on) {
      set({ numberJump: { ...get().numberJump, [kind]: on } });
    },

    setActiveToolOverlay(t) {
      set({ activeToolOverlay: t });
    },
    setTimerEnabled(b) {
      set({ timerEnabled: b });
    },
    setTimerMode(m) {
      set({ timerMode: m, timerSeconds: m === "down" ? get().timerInitial : 0, timerRunning: false });
    },
    setTimerInitial(seconds) {
      set(get().timerMode === "down" ? { timerInitial: seconds, timerSeconds: seconds } : { timerInitial: seconds });
    },
    setTimerPosition(p) {
      set({ timerPosition: p });
    },
    startTimer() {
      set({ timerRunning: true, timerEnabled: true });
    },
    pauseTimer() {
      set({ timerRunning: false });
    },
    resetTimer() {
      const s = get();
      set({ timerRunning: false, timerSeconds: s.timerMode === "down" ? s.timerInitial : 0 });
    },
    tickTimer() {
      const s = get();
      if (!s.timerRunning) return;
      if (s.timerMode !== "down") {
        set({ timerSeconds: s.timerSeconds + 1 });
        return;
      }
      const next = Math.max(0, s.timerSeconds - 1);
      set(next === 0 ? { timerSeconds: 0, timerRunning: false } : { timerSeconds: next });
    },
    setTimerFontSize(px) {
      set({ timerFontSize: px });
    },
    setTimerTitle(t) {
      set({ timerTitle: t });
    },
    setTimerTitlePosition(p) {
      set({ timerTitlePosition: p });
    },
    setTimerBgColor(c) {
      set({ timerBgColor: c });
    },
    setInstructionHtml(html) {
      set({ instructionHtml: sanitizeInstructionHtml(html) });
    },
    setInstructionFontSize(px) {
      set({ instructionFontSize: px });
    },
    setInstructionBgColor(c) {
      set({ instructionBgColor: c });
    },
    setInstructionRunning(b) {
      set({ instructionRunning: b });
    },
    setComputedFontSizes(sizes) {
      set({ computedFontSizes: sizes });
    },
    setDrawStrokes(strokes) {
      set({ drawStrokes: strokes });
    },
    setDrawColor(c) {
      set({ drawColor: c });
    },
    setDrawSize(px) {
      set({ drawSize: px });
    },
    setDrawMode(m) {
      set({ drawMode: m });
    },
    setDrawVisible(b) {
      set({ drawVisible: b });
    },
    clearDrawStrokes() {
      set({ drawStrokes: [] });
    },

    setLiturgyDate(d) {
      set({ liturgyDate: d });
    },
    setLiturgyCalMode(m) {
      set({ liturgyCalMode: m });
    },
    loadLiturgyIndex(nodes) {
      set({ liturgyIndex: nodes, liturgyIndexLoaded: true });
    },
    async buildLiturgySearchIndex() {
      // Only the latest build writes: an older one finishing late would bring back a stale tree.
      const generation = ++searchIndexGeneration;
      const index = get().liturgyIndex;
      const library = index.filter((n) => n.path.startsWith(LIBRARY_PATH_PREFIX));
      const entries: LiturgySearchEntry[] = buildLibrarySearchEntries(library);
      const files = fileNodesOf(index.filter((n) => !n.path.startsWith(LIBRARY_PATH_PREFIX)), []);
      for (let i = 0; i < files.length; i += SEARCH_BATCH) {
        entries.push(...(await Promise.all(files.slice(i, i + SEARCH_BATCH).map(searchEntryOfFile))));
      }
      if (generation === searchIndexGeneration) set({ liturgySearchIndex: entries });
    },

    loadPersistedData() {
      return storeServices().loadPersistedData();
    },
    async resetPersistedData(reloadSongs = false) {
      try {
        await storeServices().resetAllData();
      } catch {
        // the defaults are applied whatever the files did
      }
      const s = get();
      const playlists = s.playlists.filter((p) => p.cloud === true);
      const activeStays = s.activePlaylistId !== null && playlists.some((p) => p.id === s.activePlaylistId);
      const patch: Partial<AppFields> = {
        templates: [DEFAULT_TEMPLATE],
        outputPresets: [DEFAULT_PRESET],
        playlists,
        activePlaylistId: activeStays ? s.activePlaylistId : (playlists[0]?.id ?? null),
        mediaFiles: [],
        mediaFolders: [],
        slideImages: {},
        theme: "dark",
        fontSize: "md",
        appMode: "advanced",
        uiZoom: "auto",
        transitionType: "rise",
        slideChunkSize: 0,
        activePresetId: DEFAULT_PRESET_ID,
        selectedMediaFileId: null,
      };
      if (reloadSongs) patch.songs = mergeWithBuiltinSongs([]);
      set(patch);
      setRootClass("dark", "md");
    },
  };
}
