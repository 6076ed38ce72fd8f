// Songs, slides and what is on air: the library, the selection, the live slide and the presets'
// on-air switches.
import type { LiturgySlide, LiveSlide, Slide, SlideLiturgy, Song, VirtualSlide } from "../../model";
import { getVirtualSlides } from "../../songs";
import {
  getBuiltinSong,
  mergeWithBuiltinSongs,
  normalizeTransitionType,
  setBuiltinSongs,
  songEqualsBuiltin,
} from "../defaults";
import { isBibleSongId, isLiturgySongId, liturgySlideId, liturgySongId, LITURGY_SONG_PREFIX } from "../ids";
import { storeClock, storeServices } from "../services";
import { pushHistory, type AppFields, type AppState } from "../state";
import type { StateCreator } from "zustand";
import type { SongsFields, SongsSlice } from "../types";
import { moduleValues } from "./moduleValues";
import { activePresetOf } from "./presets";

export const LITURGY_SONG_TAG = "الحان وقداسات";
/** Slide steps closer than this are dropped (key repeat, a phone and the keyboard at once). */
export const SLIDE_STEP_GUARD_MS = 40;
/** A step's age beyond this (or not a number) is not believed: the step counts from now. */
export const SLIDE_STEP_MAX_AGE_MS = 10_000;

export function songsInitial(): SongsFields {
  return {
    songs: [],
    songsLoaded: false,
    selectedSongId: null,
    selectedSlideIndex: 0,
    selectedVirtualIndex: 0,
    slideChunkSize: 0,
    searchQuery: "",
    activeTags: [],
    allTags: ["ترانيم"],
    ephemeralSong: null,
    liveSlide: null,
    isLive: false,
    isBlank: false,
    transitionType: "rise",
    liveContentMode: "song",
    liveMediaFileId: null,
    liveMediaPageIndex: 0,
    liveSessionStartTime: null,
    fontAutoScale: true,
  };
}

// ---- lookups the other slices share -------------------------------------------------------

// Id → index of a song list, built once per list identity.
const songIndexCache = new WeakMap<Song[], Map<string, number>>();

export function indexOfSong(songs: Song[], id: string): number {
  let map = songIndexCache.get(songs);
  if (!map) {
    map = new Map();
    for (let i = 0; i < songs.length; i++) if (!map.has(songs[i].id)) map.set(songs[i].id, i);
    songIndexCache.set(songs, map);
  }
  return map.get(id) ?? -1;
}

export function findSong(songs: Song[], id: string): Song | undefined {
  const i = indexOfSong(songs, id);
  return i < 0 ? undefined : songs[i];
}

export function selectedSongOf(s: AppFields): Song | null {
  const id = s.selectedSongId;
  if (id === null) return null;
  if (s.ephemeralSong && s.ephemeralSong.id === id) return s.ephemeralSong;
  return findSong(s.songs, id) ?? null;
}

/**
 * Whether the song id is the open liturgy file. A playlist copy of a liturgy file has a "liturgy-"
 * id too, but the open file's records are not its own.
 */
function isOpenLiturgyFile(s: AppFields, id: string | null): boolean {
  return s.selectedLiturgyPath !== null && id === liturgySongId(s.selectedLiturgyPath);
}

/** The multilingual record that goes with real slide i of the selected song. */
export function liturgyRecordOf(s: AppFields, i: number): SlideLiturgy | undefined {
  const id = s.selectedSongId;
  if (isLiturgySongId(id)) return isOpenLiturgyFile(s, id) ? s.selectedLiturgySlides[i] : undefined;
  if (isBibleSongId(id)) return s.ephemeralSong?.slides[i]?.liturgy;
  return undefined;
}

export function liveOf(
  id: string,
  content: string,
  slide: Slide,
  slideType: Slide["slideType"],
  liturgy: SlideLiturgy | undefined,
): LiveSlide {
  const live: LiveSlide = { id, content };
  if (slideType !== undefined) live.slideType = slideType;
  if (slide.background !== undefined) live.background = slide.background;
  if (slide.reference !== undefined) live.reference = slide.reference;
  if (liturgy !== undefined) live.liturgy = liturgy;
  return live;
}

function snapshotOf(s: AppFields, song: Song, v: VirtualSlide): LiveSlide {
  return liveOf(v.id, v.content, song.slides[v.originalIndex], v.slideType, liturgyRecordOf(s, v.originalIndex));
}

function realSlideSnapshot(s: AppFields, song: Song, i: number): LiveSlide | null {
  const slide = song.slides[i];
  return slide ? liveOf(slide.id, slide.content, slide, slide.slideType, liturgyRecordOf(s, i)) : null;
}

/** The open liturgy file's slide selection also moves its record selection. */
function withLiturgyIndex(s: AppFields, patch: Partial<AppFields>): Partial<AppFields> {
  const id = patch.selectedSongId !== undefined ? patch.selectedSongId : s.selectedSongId;
  if (isOpenLiturgyFile(s, id) && patch.selectedSlideIndex !== undefined) {
    patch.selectedLiturgySlideIndex = patch.selectedSlideIndex;
  }
  return patch;
}

export function liturgySongOf(path: string, title: string, records: LiturgySlide[]): Song {
  return {
    id: liturgySongId(path),
    title,
    tags: [LITURGY_SONG_TAG],
    slides: records.map((r) => ({ id: liturgySlideId(r.SlideID), content: r.Arabic })),
  };
}

/** Whether the live slide was taken from real slide i of the song (whole or a chunk of it). */
function liveComesFrom(live: LiveSlide, song: Song, i: number): boolean {
  const slide = song.slides[i];
  return !!slide && (live.id === slide.id || live.id.startsWith(`${slide.id}-chunk`));
}

/**
 * A zustand slice is one creator: its actions share set and get, and the slide step and the
 * liturgy reopening that close over them.
 */
export const createSongsSlice: StateCreator<AppState, [], [], SongsSlice> = (set, get) => {
  const step = (direction: 1 | -1, ageMs: unknown) => {
    // Keys that queued behind a busy page arrive close together: the guard judges them by when
    // they were pressed, so only a real repeat or a second source at once is dropped.
    const age = typeof ageMs === "number" && ageMs > 0 && ageMs <= SLIDE_STEP_MAX_AGE_MS ? ageMs : 0;
    const t = storeClock.hr() - age;
    if (t - moduleValues.lastSlideStep < SLIDE_STEP_GUARD_MS) return;
    moduleValues.lastSlideStep = t;
    const s = get();
    const song = selectedSongOf(s);
    if (!song) return;
    const virtual = getVirtualSlides(song, s.slideChunkSize);
    const v = virtual[s.selectedVirtualIndex + direction];
    if (!v) return;
    set(
      withLiturgyIndex(s, {
        selectedSlideIndex: v.originalIndex,
        selectedVirtualIndex: v.vIndex,
        liveSlide: snapshotOf(s, song, v),
      }),
    );
  };

  const reopenLiturgy = (id: string, name: string) => {
    const path = id.slice(LITURGY_SONG_PREFIX.length);
    const s = get();
    if (s.selectedLiturgyPath === path && s.selectedLiturgySlides.length > 0) {
      set({ ephemeralSong: liturgySongOf(path, s.selectedLiturgyTitle ?? name, s.selectedLiturgySlides) });
      return;
    }
    storeServices()
      .loadLiturgyEntry({ path, name })
      .then(
        (doc) => {
          const now = get();
          // The operator moved on meanwhile: leave the new selection alone.
          if (now.selectedSongId !== id || now.ephemeralSong !== null) return;
          get().openLiturgyFile(path, doc.Title || name, doc.Slides ?? []);
        },
        (err) => console.error("Failed to load liturgy file:", err),
      );
  };

  return {
    ...songsInitial(),
    loadSongsData(builtinSongs) {
      setBuiltinSongs(builtinSongs);
      const s = get();
      const songs = mergeWithBuiltinSongs(s.songs.filter((song) => song.isCustom === true));
      let selectedSongId = s.selectedSongId;
      // An open Bible chapter or liturgy file is not in the library and stays selected.
      const ephemeral = isBibleSongId(selectedSongId) || isLiturgySongId(selectedSongId);
      if (!ephemeral && (selectedSongId === null || indexOfSong(songs, selectedSongId) < 0)) {
        selectedSongId = songs.length > 0 ? songs[0].id : null;
      }
      set({ songs, songsLoaded: true, selectedSongId });
    },

    selectSong(id) {
      if (typeof id !== "string" || id === "") return;
      const s = get();
      const song = findSong(s.songs, id);
      if (song && (!song.isCustom || song.editedBuiltin)) storeServices().countSongOpen(id);
      const label = song?.title || id;
      const patch: Partial<AppFields> = {
        contentHistory: pushHistory(s.contentHistory, { id, type: "song", label, songId: id }),
        selectedSongId: id,
        selectedSlideIndex: -1,
        selectedVirtualIndex: -1,
        contentColumnMode: "song",
        ephemeralSong: null,
      };
      if (!isLiturgySongId(id)) {
        patch.selectedLiturgyPath = null;
        patch.selectedLiturgySlides = [];
        patch.selectedLiturgySlideIndex = -1;
      } else {
        patch.selectedLiturgySlideIndex = -1;
      }
      set(patch);
      // A liturgy file picked again from the history: show its slides again.
      if (isLiturgySongId(id) && !song) reopenLiturgy(id, label);
    },

    addGeneratedSong(song) {
      set((s) => ({ songs: [song, ...s.songs] }));
    },

    replaceAccountSongs(songs) {
      const s = get();
      const patch: Partial<AppFields> = { songs };
      const selected = s.selectedSongId;
      // A Bible chapter or liturgy file is not in the library and stays selected.
      const generated = isBibleSongId(selected) || isLiturgySongId(selected);
      if (selected !== null && !songs.some((x) => x.id === selected) && !generated) {
        patch.selectedSongId = songs[0]?.id ?? null;
        patch.selectedSlideIndex = -1;
        patch.selectedVirtualIndex = -1;
      }
      set(patch);
    },

    replaceAccountSong(song) {
      set((s) => ({ songs: s.songs.map((x) => (x.id === song.id && x.isCustom === true ? song : x)) }));
    },

    saveSong(input) {
      const s = get();
      let song = input;
      if (!song.isCustom) {
        const builtin = getBuiltinSong(song.id);
        if (builtin && songEqualsBuiltin(song, builtin)) return;
        const { cloud: _cloud, ...rest } = song;
        song = { ...rest, isCustom: true, editedBuiltin: true };
      }
      song = { ...song, updatedAt: storeClock.now() };
      if (song.cloud === undefined) song.cloud = s.accountActive;
      const i = indexOfSong(s.songs, song.id);
      const songs = i >= 0 ? s.songs.map((x, k) => (k === i ? song : x)) : [song, ...s.songs];
      set(withLiturgyIndex(s, { songs, selectedSongId: song.id, selectedSlideIndex: 0, selectedVirtualIndex: 0 }));
    },

    deleteSong(id) {
      const s = get();
      const i = indexOfSong(s.songs, id);
      if (i < 0) return;
      const song = s.songs[i];
      const builtin = song.editedBuiltin ? getBuiltinSong(id) : undefined;
      if (builtin) {
        set({ songs: s.songs.map((x, k) => (k === i ? builtin : x)) });
        return;
      }
      const songs = s.songs.filter((_, k) => k !== i);
      if (s.selectedSongId === id) {
        set({
          songs,
          selectedSongId: songs.length > 0 ? songs[0].id : null,
          selectedSlideIndex: 0,
          selectedVirtualIndex: 0,
        });
      } else {
        set({ songs });
      }
    },

    getSelectedSong() {
      return selectedSongOf(get());
    },
    getSelectedSlide() {
      const s = get();
      return selectedSongOf(s)?.slides[s.selectedSlideIndex] ?? null;
    },
    getNextSlide() {
      const s = get();
      return selectedSongOf(s)?.slides[s.selectedSlideIndex + 1] ?? null;
    },

    selectSlideIndex(index) {
      const s = get();
      const song = selectedSongOf(s);
      if (!song) return;
      const last = Math.max(0, song.slides.length - 1);
      const i = Math.min(last, Math.max(0, Math.trunc(Number.isFinite(index) ? index : 0)));
      const v = getVirtualSlides(song, s.slideChunkSize).find((x) => x.originalIndex === i);
      set(
        withLiturgyIndex(s, {
          selectedSlideIndex: i,
          selectedVirtualIndex: v ? v.vIndex : 0,
          liveSlide: v ? snapshotOf(s, song, v) : realSlideSnapshot(s, song, i),
          liveContentMode: "song",
          selectedMediaFileId: null,
          liveMediaFileId: null,
        }),
      );
    },

    setSlideChunkSize(n) {
      const s = get();
      const song = selectedSongOf(s);
      if (!song) {
        set({ slideChunkSize: n, selectedVirtualIndex: 0 });
        return;
      }
      const virtual = getVirtualSlides(song, n);
      const v = virtual.find((x) => x.originalIndex === s.selectedSlideIndex) ?? virtual[0];
      const patch: Partial<AppFields> = { slideChunkSize: n };
      if (s.selectedSlideIndex < 0) {
        // No slide chosen yet: nothing to follow, and the next step still starts at the top.
        patch.selectedVirtualIndex = -1;
      } else {
        patch.selectedVirtualIndex = v ? v.vIndex : 0;
        // Only follow the live slide when it is this song's selected slide.
        if (v && s.liveSlide && liveComesFrom(s.liveSlide, song, s.selectedSlideIndex)) {
          patch.liveSlide = snapshotOf(s, song, v);
        }
      }
      set(patch);
    },

    selectChunkedSlide(content, index, vIndex) {
      const s = get();
      const song = selectedSongOf(s);
      const slide = song?.slides[index];
      if (!song || !slide) return;
      set(
        withLiturgyIndex(s, {
          selectedSlideIndex: index,
          selectedVirtualIndex: vIndex,
          liveSlide: liveOf(`${slide.id}-chunk`, content, slide, slide.slideType, liturgyRecordOf(s, index)),
          liveContentMode: "song",
          selectedMediaFileId: null,
          liveMediaFileId: null,
        }),
      );
    },

    nextSlide(ageMs) {
      step(1, ageMs);
    },
    prevSlide(ageMs) {
      step(-1, ageMs);
    },

    setSearchQuery(text) {
      set({ searchQuery: text });
    },
    toggleTag(tag) {
      const tags = get().activeTags;
      set({ activeTags: tags.includes(tag) ? tags.filter((t) => t !== tag) : [...tags, tag] });
    },

    togglePresetLive(id) {
      const s = get();
      const at = s.outputPresets.findIndex((p) => p.id === id);
      if (at < 0) return;
      const switchedOn = !s.outputPresets[at].isLive;
      const outputPresets = s.outputPresets.map((p, k) => (k === at ? { ...p, isLive: switchedOn } : p));
      const anyLive = outputPresets.some((p) => p.isLive);
      const patch: Partial<AppFields> = { outputPresets, isLive: anyLive, isBlank: false };
      const mediaSelected = s.contentColumnMode === "media" || s.selectedMediaFileId !== null;
      if (!mediaSelected && !(s.slideChunkSize > 0 && s.liveSlide)) {
        const song = selectedSongOf(s);
        const live = song ? realSlideSnapshot(s, song, s.selectedSlideIndex) : null;
        if (live) patch.liveSlide = live;
      }
      if (switchedOn) {
        patch.liveContentMode = mediaSelected ? "media" : s.contentColumnMode;
        if (mediaSelected) {
          patch.liveMediaFileId = s.selectedMediaFileId;
          patch.liveMediaPageIndex = s.selectedMediaPageIndex === -1 ? 0 : s.selectedMediaPageIndex;
        }
      }
      patch.liveSessionStartTime = anyLive ? (s.liveSessionStartTime ?? storeClock.now()) : null;
      set(patch);
    },

    goLive() {
      const s = get();
      const preset = activePresetOf(s);
      // A preset without a screen never goes on air; one that is on air may always go off.
      if (preset && !preset.isLive && preset.screenTarget === "none") return;
      s.togglePresetLive(s.activePresetId);
    },
    startLive() {
      const s = get();
      const preset = activePresetOf(s);
      if (preset && !preset.isLive && preset.screenTarget !== "none") s.togglePresetLive(preset.id);
    },
    exitLive() {
      const s = get();
      set({
        outputPresets: s.outputPresets.map((p) => (p.isLive ? { ...p, isLive: false } : p)),
        isLive: false,
        liveSessionStartTime: null,
      });
    },
    toggleBlank() {
      const s = get();
      const at = s.outputPresets.findIndex((p) => p.id === s.activePresetId);
      if (at < 0) return;
      const mode = (s.outputPresets[at].screenMode ?? "current") === "black" ? "current" : "black";
      set({
        outputPresets: s.outputPresets.map((p, k) => (k === at ? { ...p, screenMode: mode } : p)),
        isBlank: mode === "black",
      });
    },

    setTransitionType(t) {
      set({ transitionType: normalizeTransitionType(t) });
    },
    setFontAutoScale(v) {
      set({ fontAutoScale: typeof v === "function" ? v(get().fontAutoScale) : v });
    },
  };
};
