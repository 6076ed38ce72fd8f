// The media library (files, folders, rendered slide images) with the media on air, video
// playback and the audio output.
import type { StateCreator } from "zustand";
import type { MediaLibraryFields, MediaLibrarySlice } from "../types";
import * as ids from "../ids";
import { storeClock, storeServices } from "../services";
import { pushHistory, updateById, type AppFields, type AppState } from "../state";

export function mediaLibraryInitial(): MediaLibraryFields {
  return {
    mediaFiles: [],
    mediaFolders: [],
    selectedMediaFileId: null,
    selectedMediaPageIndex: -1,
    slideImages: {},
    renderingProgress: null,
    audioOutputId: "default",
    videoPlaying: false,
    videoCurrentTime: 0,
    videoLoop: false,
  };
}

export const createMediaLibrarySlice: StateCreator<AppState, [], [], MediaLibrarySlice> = (set, get) => {
  const patchFolder = (id: string, fn: (f: AppFields["mediaFolders"][number]) => AppFields["mediaFolders"][number]) => {
    const list = get().mediaFolders;
    const next = updateById(list, id, fn);
    if (next !== list) set({ mediaFolders: next });
  };

  return {
    ...mediaLibraryInitial(),

    applyRelinkedMedia(relinked) {
      const byId = new Map(relinked.map((f) => [f.id, f]));
      const current = get().mediaFiles;
      if (!current.some((f) => byId.has(f.id))) return;
      // Only the address and the missing mark come from the check: a record the operator
      // changed meanwhile (renamed, moved to a folder) keeps those changes.
      const withLink = (f: (typeof current)[number]) => {
        const r = byId.get(f.id);
        if (!r || r.path !== f.path) return f;
        const { missing: _old, ...rest } = f;
        return r.missing ? { ...rest, url: r.url, missing: true } : { ...rest, url: r.url };
      };
      set({ mediaFiles: current.map(withLink) });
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
          storeServices().clearSlideCache(file.url);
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
    },
  };
};
