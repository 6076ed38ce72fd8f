// The simple layout: a search box with the screen-target menu, a row of section tabs and one
// content card. Its state starts afresh on every mount.
import { useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import {
  AArrowDown,
  AArrowUp,
  BookOpen,
  Check,
  ChevronDown,
  ChevronLeft,
  Image,
  List,
  Music,
  Search,
  Settings,
  Wifi,
  X,
  type LucideIcon,
} from "lucide-react";
import { SimpleModeContext } from "../library/simpleMode";
import { useAppStore } from "../content/store";
import type { ScreenMode } from "../content/model";
import {
  BlackScreenIcon,
  CurrentContentIcon,
  DefaultScreenIcon,
  SCREEN_TARGET_CHOICES,
  MONITOR_TARGET_ICON,
  screenTargetIcon,
  screenTargetLabel,
} from "../output/screenTargets";
import { mergeClassNames } from "../ui/classNames";
import { useOutsidePress } from "../ui/outsidePress";
import { BiblePanel } from "../library/BiblePanel";
import { ContentColumn } from "../library/ContentColumn";
import { GlobalSearch } from "../library/GlobalSearch";
import { SongsLibraryPanel } from "../library/SongsLibraryPanel";
import { RemoteScreenDialog } from "../output/remoteScreen/RemoteScreenDialog";
import { MediaLibraryPanel } from "../library/MediaLibraryPanel";
import { PlaylistsPanel } from "../library/PlaylistsPanel";
import { SettingsPanel } from "./settings/SettingsPanel";
import {
  activePresetOf,
  chooseScreenTarget,
  goLiveOnNewSlide,
  handOffBibleVerse,
  handOffLiturgy,
} from "./simpleActions";

export type SimpleSectionId = "songs" | "bible" | "playlists" | "media" | "session" | "settings";

export const SIMPLE_SECTIONS: readonly { id: SimpleSectionId; label: string; icon: LucideIcon }[] = [
  { id: "songs", label: "الترانيم", icon: Music },
  { id: "bible", label: "الكتاب", icon: BookOpen },
  { id: "playlists", label: "قوائم", icon: List },
  { id: "media", label: "وسائط", icon: Image },
  { id: "session", label: "جلسة", icon: Wifi },
  { id: "settings", label: "إعدادات", icon: Settings },
];

const EASE = [0.4, 0, 0.2, 1] as const;

export function SessionPlaceholder() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center" dir="rtl">
      <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-muted">
        <Wifi size={26} className="text-muted-foreground/50" />
      </div>
      <p className="t-item-title text-foreground">مشاركة الجلسة</p>
      <p className="t-item-sub max-w-[320px] text-muted-foreground">
        ميزة مشاركة الجلسة مع الأجهزة المتصلة قيد التطوير وستُتاح في إصدار قادم.
      </p>
    </div>
  );
}

export function SimpleSectionPanel({ section }: { section: string }): ReactNode {
  switch (section) {
    case "songs":
      return <SongsLibraryPanel />;
    case "bible":
      return <BiblePanel />;
    case "playlists":
      return <PlaylistsPanel />;
    case "media":
      return <MediaLibraryPanel />;
    case "session":
      return <SessionPlaceholder />;
    case "settings":
      return <SettingsPanel />;
    default:
      return null;
  }
}

const SCREEN_MODES: readonly { mode: ScreenMode; title: string; Icon: ComponentType<{ size?: number }> }[] = [
  { mode: "black", title: "شاشة سوداء", Icon: BlackScreenIcon },
  { mode: "default", title: "الشاشة الافتراضية", Icon: DefaultScreenIcon },
  { mode: "current", title: "المحتوى الحالي", Icon: CurrentContentIcon },
];

const ROW_BUTTON =
  "flex h-10 w-10 items-center justify-center rounded-lg border border-border bg-card text-muted-foreground transition-colors hover:text-foreground disabled:pointer-events-none disabled:opacity-40";

function ControlRow() {
  const preset = useAppStore((s) => activePresetOf(s));
  const storeAuto = useAppStore((s) => s.fontAutoScale);
  const disabled = !preset;
  const auto = preset ? (preset.fontAutoScale ?? storeAuto) : storeAuto;
  const mode = preset?.screenMode ?? "current";
  const s = () => useAppStore.getState();
  return (
    <div className="flex items-center justify-between" dir="ltr" data-testid="simple-controls">
      <div className="flex gap-1.5">
        <button
          type="button"
          disabled={disabled}
          title={auto ? "خط تلقائي (مفعّل) — اضغط لإيقاف" : "خط تلقائي (موقوف) — اضغط لتفعيل"}
          onClick={() => preset && s().setPresetFontAutoScale(preset.id, !auto)}
          className={ROW_BUTTON}
        >
          <span className="flex flex-col items-center leading-none">
            <span className="text-[15px] font-bold">A</span>
            <span
              className={mergeClassNames(
                "mt-0.5 h-[2px] w-3 rounded-full",
                auto ? "bg-primary" : "bg-muted-foreground/40",
              )}
            />
          </span>
        </button>
        <button
          type="button"
          disabled={disabled}
          title="تكبير الخط (⌘+)"
          onClick={() => preset && s().bumpPresetFontSize(preset.id, 4)}
          className={ROW_BUTTON}
        >
          <AArrowUp size={17} />
        </button>
        <button
          type="button"
          disabled={disabled}
          title="تصغير الخط (⌘-)"
          onClick={() => preset && s().bumpPresetFontSize(preset.id, -4)}
          className={ROW_BUTTON}
        >
          <AArrowDown size={17} />
        </button>
      </div>
      <div className="flex gap-1.5">
        {SCREEN_MODES.map(({ mode: m, title, Icon }) => (
          <button
            key={m}
            type="button"
            disabled={disabled}
            title={title}
            data-screen-mode={m}
            aria-pressed={mode === m}
            onClick={() => preset && s().setPresetScreenMode(preset.id, m)}
            onDoubleClick={() => preset && s().setAllPresetsScreenMode(m)}
            className={mergeClassNames(ROW_BUTTON, mode === m && preset && "border-primary bg-primary/15 text-primary")}
          >
            <Icon size={18} />
          </button>
        ))}
      </div>
    </div>
  );
}

function ScreenTargetControl({ onRemoteScreen }: { onRemoteScreen: () => void }) {
  const preset = useAppStore((s) => activePresetOf(s));
  const monitors = useAppStore((s) => s.connectedMonitors);
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const target = preset?.screenTarget ?? "none";

  useOutsidePress(
    true,
    (t) => !!ref.current && t instanceof Node && !ref.current.contains(t),
    () => setOpen(false),
  );

  const choose = (value: string) => {
    setOpen(false);
    if (chooseScreenTarget(value)) onRemoteScreen();
  };
  const rows = [
    ...SCREEN_TARGET_CHOICES.map((c) => ({ value: c.value, label: c.label, Icon: c.icon })),
    ...monitors.map((m) => ({ value: m.id, label: m.label, Icon: MONITOR_TARGET_ICON })),
  ];
  return (
    <div ref={ref} className="relative" data-tour-simple="screen">
      <button
        type="button"
        data-testid="screen-target-button"
        onClick={() => {
          void useAppStore
            .getState()
            .refreshConnectedMonitors()
            .catch(() => {});
          setOpen((o) => !o);
        }}
        className="flex h-9 items-center gap-1.5 rounded-md px-2 text-[12px] text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        {screenTargetIcon(target, 14)}
        <span className="max-w-[120px] truncate" data-testid="screen-target-label">
          {screenTargetLabel(target, monitors)}
        </span>
        <ChevronDown size={13} className={mergeClassNames("transition-transform", open && "rotate-180")} />
      </button>
      {open ? (
        <div
          role="menu"
          data-testid="screen-target-menu"
          className="absolute left-0 top-full z-50 mt-1 min-w-[180px] rounded-lg border border-border bg-card p-1 text-[12px] text-card-foreground shadow-xl"
        >
          <p className="px-2 py-1 t-micro text-muted-foreground">شاشة العرض</p>
          {rows.map(({ value, label, Icon }) => (
            <button
              key={value}
              type="button"
              role="menuitem"
              data-target={value}
              onClick={() => choose(value)}
              className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-right hover:bg-muted"
            >
              <Icon size={14} />
              <span className="flex-1">{label}</span>
              {value === target ? <Check size={13} className="text-primary" /> : <span className="w-[13px]" />}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function SimpleLayout() {
  const [section, setSection] = useState<SimpleSectionId | null>(null);
  const [view, setView] = useState<"section" | "slides">("section");
  const [search, setSearch] = useState("");
  const [remoteOpen, setRemoteOpen] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const lastLiveId = useRef<string | null>(useAppStore.getState().liveSlide?.id ?? null);
  const liveSlide = useAppStore((s) => s.liveSlide);
  const selectedSlideIndex = useAppStore((s) => s.selectedSlideIndex);

  useEffect(() => {
    const s = useAppStore.getState();
    const first = s.outputPresets[0];
    if (first && s.activePresetId !== first.id) s.setActivePreset(first.id);
  }, []);

  useEffect(() => {
    lastLiveId.current = goLiveOnNewSlide(lastLiveId.current);
  }, [liveSlide, selectedSlideIndex]);

  useEffect(
    () =>
      useAppStore.subscribe((state, prev) => {
        if (state.activeSection !== prev.activeSection && state.activeSection === "playlists") {
          setSection("playlists");
          setView("section");
        }
        if (state.selectedSongId !== prev.selectedSongId && state.selectedSongId) setView("slides");
        if (state.selectedLiturgyPath !== prev.selectedLiturgyPath && state.selectedLiturgyPath) setView("slides");
      }),
    [],
  );

  const clearSearch = () => {
    setSearch("");
    useAppStore.getState().setSearchQuery("");
  };
  const openSlides = (id: SimpleSectionId) => {
    setSection(id);
    setView("slides");
  };
  const pressTab = (id: SimpleSectionId) => {
    if (section === id && view === "section") setSection(null);
    else {
      setSection(id);
      setView("section");
    }
  };

  const open = section !== null;
  const current = SIMPLE_SECTIONS.find((x) => x.id === section);
  return (
    <SimpleModeContext.Provider value={true}>
      <div className="flex h-full flex-col items-center overflow-hidden px-6" dir="rtl" data-testid="simple-layout">
        <motion.div
          className="shrink-0"
          initial={false}
          animate={{ height: open ? 16 : "12vh" }}
          transition={{ duration: 0.42, ease: EASE }}
        />
        <img
          src="/Logo_wide.png"
          alt="Zelmora"
          draggable={false}
          className="h-14 shrink-0 select-none"
          data-testid="simple-logo"
        />
        <div className="mt-4 flex w-full max-w-[600px] shrink-0 flex-col gap-3">
          <ControlRow />
          <div className="relative">
            <div
              data-tour-simple="search"
              dir="rtl"
              className="flex h-12 items-center gap-2 rounded-xl border border-border bg-card px-3 shadow-sm focus-within:border-primary/60"
            >
              <Search size={17} className="shrink-0 text-muted-foreground" />
              <input
                ref={inputRef}
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."
                data-testid="simple-search"
                className="h-full min-w-0 flex-1 bg-transparent text-[14px] text-foreground outline-none placeholder:text-muted-foreground"
              />
              {search ? (
                <button
                  type="button"
                  aria-label="مسح"
                  onClick={clearSearch}
                  className="rounded-md p-1 text-muted-foreground hover:bg-muted"
                >
                  <X size={14} />
                </button>
              ) : null}
              <span className="h-6 w-px bg-border" />
              <ScreenTargetControl onRemoteScreen={() => setRemoteOpen(true)} />
            </div>
            {search.trim() ? (
              // The dropdown is its own positioned card below the search box.
              <GlobalSearch
                query={search}
                inputRef={inputRef}
                variant="dropdown"
                onClose={clearSearch}
                onSongSelect={(id) => {
                  clearSearch();
                  useAppStore.getState().selectSong(id);
                  openSlides("songs");
                }}
                onBibleSelect={(bookId, bookName, chapter, verse) => {
                  clearSearch();
                  if (handOffBibleVerse(bookId, bookName, chapter, verse)) openSlides("bible");
                }}
                onLiturgySelect={async (node) => {
                  clearSearch();
                  await handOffLiturgy(node);
                  openSlides("songs");
                }}
              />
            ) : null}
          </div>
          <div className="flex justify-center gap-1" dir="rtl" data-tour-simple="tabs" data-testid="simple-tabs">
            {SIMPLE_SECTIONS.map(({ id, icon: Icon }) => (
              <button
                key={id}
                type="button"
                data-section={id}
                aria-pressed={section === id}
                onClick={() => pressTab(id)}
                className={mergeClassNames(
                  "flex h-8 w-9 items-center justify-center rounded-md transition-colors",
                  section === id
                    ? "bg-primary/15 text-primary"
                    : "text-muted-foreground hover:bg-muted hover:text-foreground",
                )}
              >
                <Icon size={16} />
              </button>
            ))}
          </div>
        </div>
        <AnimatePresence>
          {open && current ? (
            <motion.div
              key="card"
              data-testid="simple-card"
              initial={{ opacity: 0, y: 28, scale: 0.96 }}
              animate={{ opacity: 1, y: 0, scale: 1 }}
              exit={{ opacity: 0, y: 20, scale: 0.96 }}
              transition={{ duration: 0.32, ease: EASE }}
              className="app-panel mt-4 flex min-h-0 w-full max-w-[600px] flex-1 flex-col"
            >
              <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-3">
                <current.icon size={15} />
                <span className="t-item-title flex-1">{current.label}</span>
                {view === "slides" ? (
                  <button
                    type="button"
                    onClick={() => setView("section")}
                    className="flex items-center gap-0.5 rounded-md px-2 py-1 text-[12px] text-muted-foreground hover:bg-muted"
                  >
                    رجوع
                    <ChevronLeft size={13} />
                  </button>
                ) : (
                  <button
                    type="button"
                    aria-label="إغلاق"
                    onClick={() => setSection(null)}
                    className="rounded-md p-1 text-muted-foreground hover:bg-muted"
                  >
                    <X size={14} />
                  </button>
                )}
              </div>
              <div className="relative min-h-0 flex-1 overflow-hidden">
                <AnimatePresence mode="wait" initial={false}>
                  {view === "section" ? (
                    <motion.div
                      key={`section-${section}`}
                      className="h-full"
                      initial={{ opacity: 0, x: 12 }}
                      animate={{ opacity: 1, x: 0 }}
                      exit={{ opacity: 0, x: -12 }}
                      transition={{ duration: 0.2 }}
                    >
                      <SimpleSectionPanel section={section!} />
                    </motion.div>
                  ) : (
                    <motion.div
                      key="slides"
                      className="h-full"
                      initial={{ opacity: 0, x: -16 }}
                      animate={{ opacity: 1, x: 0 }}
                      exit={{ opacity: 0, x: 16 }}
                      transition={{ duration: 0.22 }}
                    >
                      <ContentColumn />
                    </motion.div>
                  )}
                </AnimatePresence>
              </div>
            </motion.div>
          ) : null}
        </AnimatePresence>
        <div className="h-6 shrink-0" />
        {remoteOpen ? <RemoteScreenDialog onClose={() => setRemoteOpen(false)} /> : null}
      </div>
    </SimpleModeContext.Provider>
  );
}
