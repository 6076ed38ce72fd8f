// The store's types: every slice's fields and actions, and their union. The slices (slices/) build
// on these and the state (state.ts) re-exports them; this file imports no slice, so no file of the
// store reaches itself again, not even through a type.
import type { HeldBack, LossCause } from "../heldBack";
import type { BibleBook, BibleVerse } from "../bible";
import type { LiturgyIndexNode, LiturgySearchEntry } from "../liturgy";
import type {
  BibleViewSelection,
  ConnectedMonitor,
  ContentHistoryEntry,
  DrawStroke,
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
import type { UiZoom } from "./uiZoom";

export type Section = "songs" | "bible" | "playlists" | "media" | "help" | "settings";
export type ContentColumnMode = "song" | "bible" | "media";
export type LiveContentMode = "song" | "bible" | "media";
export type Theme = "dark" | "light" | "stage";
export type FontScale = "sm" | "md" | "lg";
export type AppMode = "advanced" | "simple";

/** The dialogs the console shows over itself that open through the store (the table in shell/overlays.tsx). */
export type OverlayName =
  "remoteScreen" | "lanRemote" | "savedScenes" | "accountSongs" | "accountPlaylists" | "problemReport";
export type ToolOverlay = null | "timer" | "instruction" | "draw";
export type SignInReason = "create" | "download" | "play";
export type NumberJumpKind = keyof NumberJumpSettings;
export type LiturgyCalMode = "greg" | "copt" | "all";

// Songs, slides and what is on air.
export interface SongsFields {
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
  liveSlide: LiveSlide | null;
  isLive: boolean;
  isBlank: boolean;
  transitionType: TransitionType;
  liveContentMode: LiveContentMode;
  liveMediaFileId: string | null;
  liveMediaPageIndex: number;
  liveSessionStartTime: number | null;
  fontAutoScale: boolean;
}

export interface SongsActions {
  loadSongsData(builtinSongs: Song[]): void;
  selectSong(id: string): void;
  saveSong(song: Song): void;
  /**
   * Puts a song made elsewhere (a media file's slides, a playlist's frozen copy) at the top of the
   * library as it is: none of saveSong's rules (edit time, account flag, liturgy index) apply,
   * since it is no edit of the operator's.
   */
  addGeneratedSong(song: Song): void;
  /** The library as the account sync composes it (account and device songs over the built-in ones); a selected song that is gone moves on. */
  replaceAccountSongs(songs: Song[]): void;
  /** A song the account now holds, in the place of its device copy. */
  replaceAccountSong(song: Song): void;
  deleteSong(id: string): void;
  getSelectedSong(): Song | null;
  getSelectedSlide(): Slide | null;
  getNextSlide(): Slide | null;
  selectSlideIndex(index: number): void;
  setSlideChunkSize(n: number): void;
  selectChunkedSlide(content: string, index: number, vIndex: number): void;
  /** `ageMs`: how long ago the step was asked for (a key that waited for a busy page). */
  nextSlide(ageMs?: number): void;
  prevSlide(ageMs?: number): void;
  setSearchQuery(text: string): void;
  toggleTag(tag: string): void;
  goLive(): void;
  startLive(): void;
  exitLive(): void;
  toggleBlank(): void;
  togglePresetLive(id: string): void;
  setTransitionType(t: unknown): void;
  setFontAutoScale(v: boolean | ((current: boolean) => boolean)): void;
}

export type SongsSlice = SongsFields & SongsActions;

// The Bible.
export interface BibleFields {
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
}

export interface BibleActions {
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
}

export type BibleSlice = BibleFields & BibleActions;

// The liturgy library.
export interface LiturgyFields {
  liturgyIndex: LiturgyIndexNode[];
  liturgyIndexLoaded: boolean;
  liturgySearchIndex: LiturgySearchEntry[];
  selectedLiturgyPath: string | null;
  selectedLiturgyTitle: string | null;
  selectedLiturgySlides: LiturgySlide[];
  selectedLiturgySlideIndex: number;
  liturgyDate: string;
  liturgyCalMode: LiturgyCalMode;
}

export interface LiturgyActions {
  openLiturgyFile(path: string, title: string, records: LiturgySlide[]): void;
  selectLiturgySlide(index: number): void;
  closeLiturgyFile(): void;
  setLiturgyDate(d: string): void;
  setLiturgyCalMode(m: LiturgyCalMode): void;
  loadLiturgyIndex(nodes: LiturgyIndexNode[]): void;
  buildLiturgySearchIndex(): Promise<void>;
}

export type LiturgySlice = LiturgyFields & LiturgyActions;

// Layout and appearance.
export interface LayoutFields {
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
  numberJump: NumberJumpSettings;
  /** The open overlay: one at a time; while one is open the console's keys are its own. */
  overlay: OverlayName | null;
}

export interface LayoutActions {
  setActiveSection(section: Section): void;
  setContentColumnMode(mode: ContentColumnMode): void;
  /** Both fixed columns sized by the window, until the operator drags a column edge. */
  setAutoPanelWidths(innerWidth: number): void;
  setOutputWidth(w: number): void;
  setSlidesWidth(w: number): void;
  setLibraryWidth(w: number): void;
  resizeOutput(dx: number): void;
  resizeSlides(dx: number): void;
  setTheme(t: Theme): void;
  setFontSize(s: FontScale): void;
  setAppMode(m: AppMode): void;
  setUiZoom(z: UiZoom): void;
  stepUiZoom(step: number): void;
  setUiZoomAuto(z: number | null): void;
  setNumberJump(kind: NumberJumpKind, on: boolean): void;
  /** Opens the overlay in place of any other. */
  openOverlay(name: OverlayName): void;
  /** Closes the overlay if it is the open one (a late close of one that another replaced does nothing). */
  closeOverlay(name: OverlayName): void;
}

export type LayoutSlice = LayoutFields & LayoutActions;

// The LAN remote and account flags.
export interface ConnectionFields {
  remoteEnabled: boolean;
  remoteConnectedCount: number;
  isSignedIn: boolean;
  accountActive: boolean;
  userName: string;
  signInRequest: SignInReason | null;
}

export interface ConnectionActions {
  setRemoteEnabled(b: boolean): void;
  setRemoteConnectedCount(n: number): void;
  setAuth(signedIn: boolean, name: string): void;
  requestSignIn(reason: SignInReason | null): void;
  /** Whether the account's songs and playlists are the ones shown (the sync's owner is active). */
  setAccountActive(active: boolean): void;
}

export type ConnectionSlice = ConnectionFields & ConnectionActions;

// Playlists.
export interface PlaylistsFields {
  playlists: Playlist[];
  activePlaylistId: string | null;
}

export interface PlaylistsActions {
  setActivePlaylist(id: string | null): void;
  createPlaylist(name: string): string;
  renamePlaylist(id: string, name: string): void;
  deletePlaylist(id: string): void;
  reorderPlaylistItems(id: string, items: Playlist["items"]): void;
  addToPlaylist(playlistId: string, songId: string): void;
  addSongAndToPlaylist(playlistId: string, song: Song): void;
  removeFromPlaylist(playlistId: string, itemId: string): void;
  replaceDevicePlaylists(list: Playlist[]): void;
  /** The account's playlists as the sync read them, after the device's; an active one that is gone moves on. */
  replaceAccountPlaylists(list: Playlist[]): void;
  /** A playlist the account now holds, in the place of its device copy. */
  replaceAccountPlaylist(playlist: Playlist): void;
}

export type PlaylistsSlice = PlaylistsFields & PlaylistsActions;

// Templates and their layers.
export interface AddLayerOptions {
  position?: { x: number; y: number };
  shapeKind?: "circle" | "triangle" | "line";
}

export interface TemplatesFields {
  templates: Template[];
  editingTemplateId: string | null;
  /** The console's scene held back after its page was lost drawing it (never saved). */
  heldBack: HeldBack | null;
}

export interface TemplatesActions {
  setEditingTemplate(id: string | null): void;
  /** The page starts held back: the active scene's template, once the files are read, is not drawn. */
  holdBackActiveScene(why: LossCause): void;
  /** Names the held scene and template: the active ones now (the files read). */
  pinHeldBack(): void;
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
}

export type TemplatesSlice = TemplatesFields & TemplatesActions;

// Output presets and monitors.
export interface PresetsFields {
  outputPresets: OutputPreset[];
  activePresetId: string;
  connectedMonitors: ConnectedMonitor[];
  currentMonitorSize: MonitorSize | null;
  /** The presets whose output page draws without its template's pictures and videos (never saved). */
  reducedOutputs: string[];
}

export interface PresetsActions {
  setPresetTransition(presetId: string, t: unknown): void;
  addOutputPreset(): void;
  removeOutputPreset(id: string): void;
  renameOutputPreset(id: string, name: string): void;
  setActivePreset(id: string): void;
  /** What an output page said at its start: whether it draws without its pictures and videos. */
  setOutputReduced(id: string, reduced: boolean): void;
  updateOutputPreset(id: string, patch: Partial<OutputPreset>): void;
  /**
   * Aims the preset at a screen target under the layout's rule. Settles at once except for
   * "current-screen" under `currentScreenCanvas`, which first asks for the monitor's size.
   */
  setPresetScreenTarget(id: string, target: string, rule: ScreenTargetRule): Promise<void>;
  togglePresetLayerVisibility(presetId: string, layerId: string): void;
  setPresetScreenMode(id: string, mode: ScreenMode): void;
  setAllPresetsScreenMode(mode: ScreenMode): void;
  bumpPresetFontSize(id: string, delta: number): void;
  setPresetFontAutoScale(id: string, b: boolean): void;
  refreshConnectedMonitors(): Promise<void>;
  refreshCurrentMonitorSize(): Promise<void>;
  /** Asks the console's confirmation (the in-page event "ask-stop-live") before going off air. */
  askStopLive(presetId?: string): void;
  /** That preset off air (when live); every preset when no preset has the id. */
  stopLiveOutput(presetId?: string): void;
}

/**
 * How a layout aims a preset at a screen. A monitor always sets the canvas to its size. The two
 * layouts differ in the rest, and each passes what it does.
 */
export interface ScreenTargetRule {
  /** "current-screen" also sets the canvas to the console monitor's size (asked afresh). */
  currentScreenCanvas: boolean;
  /** "remote-screen" is taken from every other preset that is not live (they get "none"). */
  remoteFromOthers: boolean;
}

export type PresetsSlice = PresetsFields & PresetsActions;

// The media library.
export interface MediaLibraryFields {
  mediaFiles: MediaFile[];
  mediaFolders: MediaFolder[];
  selectedMediaFileId: string | null;
  selectedMediaPageIndex: number;
  slideImages: Record<string, string[]>;
  renderingProgress: RenderingProgress | null;
  audioOutputId: string;
  videoPlaying: boolean;
  videoCurrentTime: number;
  videoLoop: boolean;
}

export interface MediaLibraryActions {
  /**
   * The addresses and missing marks a check of the files on disk found; a record changed
   * meanwhile (renamed, moved, another path) keeps its changes.
   */
  applyRelinkedMedia(relinked: readonly MediaFile[]): void;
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
  setVideoPlaying(b: boolean): void;
  setVideoCurrentTime(s: number): void;
  setVideoLoop(b: boolean): void;
  setAudioOutputId(id: string): void;
}

export type MediaLibrarySlice = MediaLibraryFields & MediaLibraryActions;

// Presenter tools over the output.
export interface PresenterToolsFields {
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
}

export interface PresenterToolsActions {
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
  setDrawStrokes(strokes: DrawStroke[]): void;
  setDrawColor(c: string): void;
  setDrawSize(px: number): void;
  setDrawMode(m: "pen" | "highlight" | "eraser"): void;
  setDrawVisible(b: boolean): void;
  clearDrawStrokes(): void;
}

export type PresenterToolsSlice = PresenterToolsFields & PresenterToolsActions;

// Actions that span slices.
export interface CrossFields {
  contentHistory: ContentHistoryEntry[];
}

/**
 * What a scene (a file or one kept in the account) may replace: its templates and presets, the
 * live state an off-air import ends, its display settings, and its playlists, which become this
 * console's device playlists.
 */
export type ScenePatch = Partial<
  Pick<
    AppFields,
    | "templates"
    | "outputPresets"
    | "isLive"
    | "isBlank"
    | "liveSessionStartTime"
    | "theme"
    | "fontSize"
    | "appMode"
    | "transitionType"
    | "slideChunkSize"
    | "activePresetId"
    | "playlists"
  >
>;

export interface CrossActions {
  navigateHistoryEntry(entry: ContentHistoryEntry): void;
  /** A scene over this console's, in one change. */
  applyScene(patch: ScenePatch): void;
}

export type CrossSlice = CrossFields & CrossActions;

/** What the load puts in place: the settings file's fields, the templates and the media library. */
export type PersistedPatch = Partial<
  Pick<
    AppFields,
    | "templates"
    | "outputPresets"
    | "playlists"
    | "activePlaylistId"
    | "theme"
    | "fontSize"
    | "appMode"
    | "uiZoom"
    | "transitionType"
    | "slideChunkSize"
    | "activePresetId"
    | "fontAutoScale"
    | "showBibleReference"
    | "bibleRefFormat"
    | "bibleRefPosition"
    | "bibleRefLayout"
    | "bibleWordChunk"
    | "numberJump"
    | "remoteEnabled"
    | "mediaFiles"
    | "mediaFolders"
  >
>;

// Persistence and reset.
export interface PersistenceActions {
  /** The persisted files read at start, in one change that marks the load done. */
  applyPersisted(patch: PersistedPatch): void;
  loadPersistedData(): Promise<void>;
  resetPersistedData(reloadSongs?: boolean): Promise<void>;
}

export type PersistenceSlice = PersistenceFields & PersistenceActions;

export interface PersistenceFields {
  persistedLoaded: boolean;
}

export type AppState = SongsSlice &
  BibleSlice &
  LiturgySlice &
  LayoutSlice &
  ConnectionSlice &
  PlaylistsSlice &
  TemplatesSlice &
  PresetsSlice &
  MediaLibrarySlice &
  PresenterToolsSlice &
  CrossSlice &
  PersistenceSlice;

/** Action names; every other key of the state is a field. */
type ActionKeys = {
  [K in keyof AppState]: AppState[K] extends (...args: never[]) => unknown ? K : never;
}[keyof AppState];
export type AppFields = Omit<AppState, ActionKeys>;

/** Store setter and getter handed to the slices' helpers. */
export type SetState = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
export type GetState = () => AppState;
