// The console's content model: every field of the store with its initial value.
import type { BibleBook, BibleVerse } from "../bible";
import { formatDateKey, liturgicalToday } from "../calendar";
import type { LiturgyIndexNode, LiturgySearchEntry } from "../liturgy";
import type {
  BibleViewSelection,
  ConnectedMonitor,
  ContentHistoryEntry,
  DrawStroke,
  LayerFontSizes,
  LiturgySlide,
  LiveSlide,
  MediaFile,
  MediaFolder,
  MonitorSize,
  NumberJumpSettings,
  OutputPreset,
  Playlist,
  RenderingProgress,
  ScreenMode,
  Slide,
  Song,
  Template,
  TemplateLayer,
  TemplateLayerType,
  TransitionType,
} from "../model";
import { DEFAULT_PRESET, DEFAULT_PRESET_ID, DEFAULT_TEMPLATE } from "./defaults";
import type { UiZoom } from "./uiZoom";

export type Section = "songs" | "bible" | "playlists" | "media" | "help" | "settings";
export type ContentColumnMode = "song" | "bible" | "media";
export type LiveContentMode = "song" | "bible" | "media";
export type Theme = "dark" | "light" | "stage";
export type FontScale = "sm" | "md" | "lg";
export type AppMode = "advanced" | "simple";
export type ToolOverlay = null | "timer" | "instruction" | "draw";
export type SignInReason = "create" | "download" | "play";
export type NumberJumpKind = keyof NumberJumpSettings;
export type LiturgyCalMode = "greg" | "copt" | "all";

export interface AppFields {
  // songs and selection
  songs: Song[];
  songsLoaded: boolean;
  selectedSongId: string | null;
  selectedSlideIndex: number;
  selectedVirtualIndex: number;
  slideChunkSize: number;
  searchQuery: string;
  activeTags: string[];
  allTags: string[];
  ephemeralSong: Song | null;
  // Bible
  bibleBooks: BibleBook[];
  bibleLoaded: boolean;
  bibleVersion: string;
  bibleVersionLoading: boolean;
  bibleViewVerses: BibleViewSelection | null;
  showBibleReference: boolean;
  bibleRefFormat: string;
  bibleRefPosition: string;
  bibleRefLayout: string;
  bibleWordChunk: number;
  // live state
  liveSlide: LiveSlide | null;
  isLive: boolean;
  isBlank: boolean;
  transitionType: TransitionType;
  liveContentMode: LiveContentMode;
  liveMediaFileId: string | null;
  liveMediaPageIndex: number;
  liveSessionStartTime: number | null;
  fontAutoScale: boolean;
  // layout and appearance
  activeSection: Section;
  contentColumnMode: ContentColumnMode;
  outputWidth: number;
  slidesWidth: number;
  panelsUserSized: boolean;
  libraryWidth: number;
  theme: Theme;
  fontSize: FontScale;
  appMode: AppMode;
  uiZoom: UiZoom;
  uiZoomAuto: number | null;
  // media playback, remote and account flags
  audioOutputId: string;
  videoPlaying: boolean;
  videoCurrentTime: number;
  videoLoop: boolean;
  remoteEnabled: boolean;
  remoteConnectedCount: number;
  isSignedIn: boolean;
  accountActive: boolean;
  userName: string;
  signInRequest: SignInReason | null;
  // playlists, templates, presets and monitors
  playlists: Playlist[];
  activePlaylistId: string | null;
  templates: Template[];
  editingTemplateId: string | null;
  outputPresets: OutputPreset[];
  activePresetId: string;
  connectedMonitors: ConnectedMonitor[];
  currentMonitorSize: MonitorSize | null;
  // presenter tools
  activeToolOverlay: ToolOverlay;
  timerEnabled: boolean;
  timerMode: "up" | "down";
  timerSeconds: number;
  timerInitial: number;
  timerRunning: boolean;
  timerPosition: string;
  timerFontSize: number;
  timerTitle: string;
  timerTitlePosition: "above" | "below";
  timerBgColor: string;
  instructionFontSize: number;
  instructionHtml: string;
  instructionBgColor: string;
  instructionRunning: boolean;
  drawStrokes: DrawStroke[];
  drawColor: string;
  drawSize: number;
  drawMode: "pen" | "highlight" | "eraser";
  drawVisible: boolean;
  computedFontSizes: LayerFontSizes;
  // media library
  mediaFiles: MediaFile[];
  mediaFolders: MediaFolder[];
  selectedMediaFileId: string | null;
  selectedMediaPageIndex: number;
  slideImages: Record<string, string[]>;
  renderingProgress: RenderingProgress | null;
  // history, number jump, liturgy and persistence
  contentHistory: ContentHistoryEntry[];
  numberJump: NumberJumpSettings;
  liturgyIndex: LiturgyIndexNode[];
  liturgyIndexLoaded: boolean;
  liturgySearchIndex: LiturgySearchEntry[];
  selectedLiturgyPath: string | null;
  selectedLiturgyTitle: string | null;
  selectedLiturgySlides: LiturgySlide[];
  selectedLiturgySlideIndex: number;
  liturgyDate: string;
  liturgyCalMode: LiturgyCalMode;
  persistedLoaded: boolean;
}

export interface SongActions {
  loadSongsData(builtinSongs: Song[]): void;
  selectSong(id: string): void;
  saveSong(song: Song): void;
  deleteSong(id: string): void;
  getSelectedSong(): Song | null;
  getSelectedSlide(): Slide | null;
  getNextSlide(): Slide | null;
  selectSlideIndex(index: number): void;
  setSlideChunkSize(n: number): void;
  selectChunkedSlide(content: string, index: number, vIndex: number): void;
  nextSlide(): void;
  prevSlide(): void;
  setSearchQuery(text: string): void;
  toggleTag(tag: string): void;
  goLive(): void;
  startLive(): void;
  exitLive(): void;
  toggleBlank(): void;
  togglePresetLive(id: string): void;
  loadBibleData(books: BibleBook[]): void;
  setBibleVersion(version: string): Promise<void>;
  setBibleView(book: string, chapter: number, verses: BibleVerse[]): void;
  generateBibleSong(
    book: string,
    chapter: number,
    verses: BibleVerse[],
    leaveUnselected?: boolean,
    keepColumn?: boolean,
  ): void;
  regenerateOpenBible(): void;
  toggleBibleReference(): void;
  setBibleRefFormat(format: string): void;
  setBibleRefPosition(position: string): void;
  setBibleRefLayout(layout: string): void;
  setBibleWordChunk(n: number): void;
  openLiturgyFile(path: string, title: string, records: LiturgySlide[]): void;
  selectLiturgySlide(index: number): void;
  closeLiturgyFile(): void;
}

export interface AddLayerOptions {
  position?: { x: number; y: number };
  shapeKind?: "circle" | "triangle" | "line";
}

export interface OtherActions {
  // live presentation and layout
  setTransitionType(t: unknown): void;
  setPresetTransition(presetId: string, t: unknown): void;
  setActiveSection(section: Section): void;
  setOutputWidth(w: number): void;
  setSlidesWidth(w: number): void;
  setLibraryWidth(w: number): void;
  resizeOutput(dx: number): void;
  resizeSlides(dx: number): void;
  // appearance
  setTheme(t: Theme): void;
  setFontSize(s: FontScale): void;
  setAppMode(m: AppMode): void;
  setUiZoom(z: UiZoom): void;
  stepUiZoom(step: number): void;
  setUiZoomAuto(z: number | null): void;
  // media playback, device, remote and account flags
  setVideoPlaying(b: boolean): void;
  setVideoCurrentTime(s: number): void;
  setVideoLoop(b: boolean): void;
  setAudioOutputId(id: string): void;
  setRemoteEnabled(b: boolean): void;
  setRemoteConnectedCount(n: number): void;
  setFontAutoScale(v: boolean | ((current: boolean) => boolean)): void;
  setAuth(signedIn: boolean, name: string): void;
  requestSignIn(reason: SignInReason | null): void;
  // playlists
  setActivePlaylist(id: string | null): void;
  createPlaylist(name: string): string;
  renamePlaylist(id: string, name: string): void;
  deletePlaylist(id: string): void;
  reorderPlaylistItems(id: string, items: Playlist["items"]): void;
  addToPlaylist(playlistId: string, songId: string): void;
  addSongAndToPlaylist(playlistId: string, song: Song): void;
  removeFromPlaylist(playlistId: string, itemId: string): void;
  replaceDevicePlaylists(list: Playlist[]): void;
  // templates and layers
  setEditingTemplate(id: string | null): void;
  addTemplate(): void;
  updateTemplate(id: string, patch: Partial<Template>): void;
  deleteTemplate(id: string): void;
  addTemplateLayer(templateId: string, kind: TemplateLayerType | string, options?: AddLayerOptions): string;
  updateTemplateLayer(templateId: string, layerId: string, patch: Partial<TemplateLayer>): void;
  deleteTemplateLayer(templateId: string, layerId: string): void;
  deleteTemplateLayers(templateId: string, ids: string[]): void;
  reorderTemplateLayers(templateId: string, layers: TemplateLayer[]): void;
  duplicateTemplateLayer(templateId: string, layerId: string, offset?: number): string;
  duplicateTemplateLayers(templateId: string, ids: string[], offset?: number): string[];
  bringLayerForward(templateId: string, layerId: string): void;
  sendLayerBackward(templateId: string, layerId: string): void;
  bumpTemplateFontSize(templateId: string, delta: number): void;
  setTemplateLayerFontSize(templateId: string, layerId: string, px: number): void;
  // output presets
  addOutputPreset(): void;
  removeOutputPreset(id: string): void;
  renameOutputPreset(id: string, name: string): void;
  setActivePreset(id: string): void;
  updateOutputPreset(id: string, patch: Partial<OutputPreset>): void;
  togglePresetLayerVisibility(presetId: string, layerId: string): void;
  setPresetScreenMode(id: string, mode: ScreenMode): void;
  setAllPresetsScreenMode(mode: ScreenMode): void;
  bumpPresetFontSize(id: string, delta: number): void;
  setPresetFontAutoScale(id: string, b: boolean): void;
  // monitors
  refreshConnectedMonitors(): Promise<void>;
  refreshCurrentMonitorSize(): Promise<void>;
  // media library
  selectMediaFile(id: string): void;
  selectMediaPage(index: number): void;
  activateLiveMedia(fileId: string): void;
  clearMediaFile(): void;
  addMediaFile(file: MediaFile): void;
  removeMediaFile(id: string): void;
  addMediaFolder(name: string): void;
  removeMediaFolder(id: string): void;
  renameMediaFolder(id: string, name: string): void;
  toggleMediaFolder(id: string): void;
  moveMediaFileToFolder(fileId: string, folderId?: string | null): void;
  setSlideImages(fileId: string, urls: string[]): void;
  setRenderingProgress(p: RenderingProgress | null): void;
  // history and number jump
  navigateHistoryEntry(entry: ContentHistoryEntry): void;
  setNumberJump(kind: NumberJumpKind, on: boolean): void;
  // presenter tools
  setActiveToolOverlay(t: ToolOverlay): void;
  setTimerEnabled(b: boolean): void;
  setTimerMode(m: "up" | "down"): void;
  setTimerInitial(s: number): void;
  setTimerPosition(p: string): void;
  startTimer(): void;
  pauseTimer(): void;
  resetTimer(): void;
  tickTimer(): void;
  setTimerFontSize(px: number): void;
  setTimerTitle(t: string): void;
  setTimerTitlePosition(p: "above" | "below"): void;
  setTimerBgColor(c: string): void;
  setInstructionHtml(html: string): void;
  setInstructionFontSize(px: number): void;
  setInstructionBgColor(c: string): void;
  setInstructionRunning(b: boolean): void;
  setComputedFontSizes(sizes: LayerFontSizes): void;
  setDrawStrokes(strokes: DrawStroke[]): void;
  setDrawColor(c: string): void;
  setDrawSize(px: number): void;
  setDrawMode(m: "pen" | "highlight" | "eraser"): void;
  setDrawVisible(b: boolean): void;
  clearDrawStrokes(): void;
  // liturgy library
  setLiturgyDate(d: string): void;
  setLiturgyCalMode(m: LiturgyCalMode): void;
  loadLiturgyIndex(nodes: LiturgyIndexNode[]): void;
  buildLiturgySearchIndex(): Promise<void>;
  // persistence
  loadPersistedData(): Promise<void>;
  resetPersistedData(reloadSongs?: boolean): Promise<void>;
}

export type AppState = AppFields & SongActions & OtherActions;

/** Width of the live and content columns for the window the page opens in. */
export function initialPanelWidth(): number {
  return typeof window === "undefined" || typeof window.innerWidth !== "number"
    ? 380
    : Math.floor((window.innerWidth - 48) * 0.27);
}

/** The initial values; widths and the liturgy date are computed when called. */
export function initialFields(now: Date = new Date()): AppFields {
  const width = initialPanelWidth();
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

    bibleBooks: [],
    bibleLoaded: false,
    bibleVersion: "ar",
    bibleVersionLoading: false,
    bibleViewVerses: null,
    showBibleReference: false,
    bibleRefFormat: "full",
    bibleRefPosition: "after",
    bibleRefLayout: "newline",
    bibleWordChunk: 0,

    liveSlide: null,
    isLive: false,
    isBlank: false,
    transitionType: "rise",
    liveContentMode: "song",
    liveMediaFileId: null,
    liveMediaPageIndex: 0,
    liveSessionStartTime: null,
    fontAutoScale: true,

    activeSection: "songs",
    contentColumnMode: "song",
    outputWidth: width,
    slidesWidth: width,
    panelsUserSized: false,
    libraryWidth: 240,
    theme: "dark",
    fontSize: "md",
    appMode: "advanced",
    uiZoom: "auto",
    uiZoomAuto: null,

    audioOutputId: "default",
    videoPlaying: false,
    videoCurrentTime: 0,
    videoLoop: false,
    remoteEnabled: true,
    remoteConnectedCount: 0,
    isSignedIn: false,
    accountActive: false,
    userName: "",
    signInRequest: null,

    playlists: [],
    activePlaylistId: null,
    templates: [DEFAULT_TEMPLATE],
    editingTemplateId: null,
    outputPresets: [DEFAULT_PRESET],
    activePresetId: DEFAULT_PRESET_ID,
    connectedMonitors: [],
    currentMonitorSize: null,

    activeToolOverlay: null,
    timerEnabled: false,
    timerMode: "up",
    timerSeconds: 0,
    timerInitial: 300,
    timerRunning: false,
    timerPosition: "bottom-right",
    timerFontSize: 120,
    timerTitle: "",
    timerTitlePosition: "above",
    timerBgColor: "rgba(0,0,0,0.88)",
    instructionFontSize: 64,
    instructionHtml: "",
    instructionBgColor: "rgba(0,0,0,0.88)",
    instructionRunning: false,
    drawStrokes: [],
    drawColor: "#ff0000",
    drawSize: 4,
    drawMode: "pen",
    drawVisible: false,
    computedFontSizes: {},

    mediaFiles: [],
    mediaFolders: [],
    selectedMediaFileId: null,
    selectedMediaPageIndex: -1,
    slideImages: {},
    renderingProgress: null,

    contentHistory: [],
    numberJump: { songs: false, bible: false, liturgy: false, media: false },
    liturgyIndex: [],
    liturgyIndexLoaded: false,
    liturgySearchIndex: [],
    selectedLiturgyPath: null,
    selectedLiturgyTitle: null,
    selectedLiturgySlides: [],
    selectedLiturgySlideIndex: -1,
    liturgyDate: formatDateKey(liturgicalToday(now)),
    liturgyCalMode: "greg",
    persistedLoaded: false,
  };
}

/** Store setter and getter handed to the action builders. */
export type SetState = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
export type GetState = () => AppState;

/** Recently opened content, newest first, one entry per id, at most 20. */
export const HISTORY_LIMIT = 20;

export function pushHistory(list: ContentHistoryEntry[], entry: ContentHistoryEntry): ContentHistoryEntry[] {
  const out: ContentHistoryEntry[] = [entry];
  for (const e of list) {
    if (out.length >= HISTORY_LIMIT) break;
    if (e.id !== entry.id) out.push(e);
  }
  return out;
}
