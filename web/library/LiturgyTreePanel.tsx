// The liturgy library as a grid of folder and file tiles with a breadcrumb and the day picker.
// Files open composed for the chosen day; a change of day reopens the open file.
import { useEffect, useMemo, useRef, useState } from "react";
import { motion } from "framer-motion";
import { BookOpen, ChevronLeft, FileText, Folder, Loader2 } from "lucide-react";
import { parseDateKey } from "../content/calendar";
import {
  datedEntrySubtitle,
  entryAppliesToDay,
  withoutDayBoundEntries,
  type LiturgyIndexNode,
} from "../content/liturgy";
import { liturgyPartNodes } from "../content/liturgyEntry";
import { useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { useListKeyboardNav } from "../ui/listNav";
import { LiturgyDatePicker } from "./LiturgyDatePicker";
import { openLiturgyEntry, reloadOpenLiturgyFile } from "./liturgyLoad";

export const ROOT_CRUMB = "ألحان وقداسات";
export const FOR_CHOSEN_DAY = "لليوم المختار";

const BADGE_COLOURS: Record<string, string> = {
  AR: "border-green-500/40 bg-green-500/15 text-green-500",
  CP: "border-amber-500/40 bg-amber-500/15 text-amber-500",
  EN: "border-sky-500/40 bg-sky-500/15 text-sky-500",
};

export interface LanguageBadgesProps {
  langs?: readonly string[] | null;
  className?: string;
}

export function LanguageBadges({ langs, className }: LanguageBadgesProps) {
  if (!langs || langs.length === 0) return null;
  return (
    <span className={mergeClassNames("inline-flex shrink-0 items-center gap-1", className)} data-language-badges>
      {langs.map((code) => (
        <span
          key={code}
          dir="ltr"
          className={mergeClassNames(
            "rounded border px-1 text-[9px] font-bold leading-[14px]",
            BADGE_COLOURS[code] ?? "border-border bg-muted text-muted-foreground",
          )}
        >
          {code}
        </span>
      ))}
    </span>
  );
}

export interface LiturgyNodeTileProps {
  node: LiturgyIndexNode;
  isSelected: boolean;
  isLoading: boolean;
  onClick(): void;
  navIndex: number;
  subtitle?: string | null;
}

export function LiturgyNodeTile({ node, isSelected, isLoading, onClick, navIndex, subtitle }: LiturgyNodeTileProps) {
  const Icon = node.isFolder ? Folder : FileText;
  return (
    <button
      type="button"
      dir="rtl"
      data-nav-index={navIndex}
      data-path={node.path}
      aria-pressed={isSelected}
      onClick={onClick}
      className={mergeClassNames(
        "flex min-h-[76px] flex-col items-center justify-center gap-1 rounded-lg border p-2 text-center transition-colors",
        isSelected ? "border-primary bg-primary/10" : "border-border bg-card hover:bg-muted",
      )}
    >
      <span className="relative flex h-6 w-6 items-center justify-center">
        <Icon
          size={20}
          className={mergeClassNames(
            isSelected ? "text-primary" : node.isFolder ? "text-amber-500" : "text-muted-foreground",
            isLoading && "opacity-30",
          )}
        />
        {isLoading && <Loader2 size={16} className="absolute animate-spin text-primary" data-tile-loading />}
      </span>
      <span className="line-clamp-2 text-[12px] font-semibold leading-snug">{node.name}</span>
      {subtitle ? <span className="line-clamp-2 text-[10px] leading-tight text-amber-500">{subtitle}</span> : null}
      {!node.isFolder && <LanguageBadges langs={node.langs} />}
    </button>
  );
}

interface StackLevel {
  name: string;
  entries: LiturgyIndexNode[];
}

/** Folders first, then files, each in index order. */
function orderedEntries(entries: LiturgyIndexNode[]): LiturgyIndexNode[] {
  return [...entries.filter((e) => e.isFolder), ...entries.filter((e) => !e.isFolder)];
}

/**
 * One component because the crumbs, the tiles and the list keys all move through one folder stack,
 * and a file's parts (one load at a time) are pushed onto it.
 */
export function LiturgyTreePanel() {
  const liturgyIndex = useAppStore((s) => s.liturgyIndex);
  const liturgyIndexLoaded = useAppStore((s) => s.liturgyIndexLoaded);
  const mode = useAppStore((s) => s.liturgyCalMode);
  const selectedPath = useAppStore((s) => s.selectedLiturgyPath);
  const liturgyDate = useAppStore((s) => s.liturgyDate);

  const [stack, setStack] = useState<StackLevel[]>([]);
  const [loadingPath, setLoadingPath] = useState<string | null>(null);
  const [active, setActive] = useState(-1);
  const loadingRef = useRef<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const roots = useMemo(
    () => (mode === "all" ? liturgyIndex : withoutDayBoundEntries(liturgyIndex)),
    [liturgyIndex, mode],
  );
  const entries = useMemo(() => orderedEntries(stack.length ? stack[stack.length - 1].entries : roots), [stack, roots]);

  // A change of mode goes back to the roots; any change of the stack forgets the active tile.
  const firstMode = useRef(mode);
  useEffect(() => {
    if (firstMode.current === mode) return;
    firstMode.current = mode;
    setStack([]);
  }, [mode]);
  useEffect(() => setActive(-1), [stack]);

  // A change of day reopens the open file with that day's content.
  const shownDate = useRef(liturgyDate);
  useEffect(() => {
    if (shownDate.current === liturgyDate) return;
    shownDate.current = liturgyDate;
    reloadOpenLiturgyFile().catch((err) => console.error("Failed to load liturgy file:", err));
  }, [liturgyDate]);

  const push = (level: StackLevel) => setStack((s) => [...s, level]);

  const activate = async (entry: LiturgyIndexNode) => {
    if (entry.isFolder) {
      push({ name: entry.name, entries: entry.children ?? [] });
      return;
    }
    // One file load at a time from the tree.
    if (loadingRef.current !== null) return;
    loadingRef.current = entry.path;
    setLoadingPath(entry.path);
    try {
      const parts = await liturgyPartNodes(entry);
      if (parts) {
        if (mounted.current) push({ name: entry.name, entries: parts });
      } else {
        await openLiturgyEntry(entry);
      }
    } catch (err) {
      console.error("Failed to load liturgy file:", err);
    } finally {
      loadingRef.current = null;
      if (mounted.current) setLoadingPath(null);
    }
  };

  const nav = useListKeyboardNav({
    count: entries.length,
    active,
    onMove: setActive,
    onEnter: (i) => {
      const entry = entries[i];
      if (entry) void activate(entry);
    },
    onBack: () => {
      if (stack.length) setStack((s) => s.slice(0, -1));
    },
    grid: true,
  });

  const day = parseDateKey(liturgyDate);
  const subtitleOf = (entry: LiturgyIndexNode): string | null => {
    if (entry.isFolder) return null;
    const dated = datedEntrySubtitle(entry, day);
    if (dated) return dated;
    return mode === "all" && entryAppliesToDay(entry, day) ? FOR_CHOSEN_DAY : null;
  };

  const crumbs = [ROOT_CRUMB, ...stack.map((l) => l.name)];

  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col">
      <div className="flex items-start gap-2 px-3 pt-3">
        <nav className="flex min-w-0 flex-1 flex-wrap items-center gap-1 pt-2 text-[12px]" aria-label="المسار">
          {crumbs.map((name, i) => {
            const last = i === crumbs.length - 1;
            return (
              <span key={`${i}-${name}`} className="flex min-w-0 items-center gap-1">
                {i > 0 && <ChevronLeft size={12} className="shrink-0 text-muted-foreground" />}
                {last ? (
                  <span className="truncate font-bold" data-crumb={i}>
                    {name}
                  </span>
                ) : (
                  <button
                    type="button"
                    data-crumb={i}
                    onClick={() => setStack((s) => s.slice(0, i))}
                    className="truncate text-muted-foreground hover:text-foreground"
                  >
                    {name}
                  </button>
                )}
              </span>
            );
          })}
        </nav>
        <LiturgyDatePicker />
      </div>
      <p className="px-3 pb-2 pt-1 text-[10px] text-muted-foreground">
        كل البيانات تتحدث تلقائيًا حسب اليوم المختار في التقويم
      </p>

      <div {...nav.props} className="min-h-0 flex-1 overflow-y-auto px-3 pb-3 outline-none" data-liturgy-tree>
        {!liturgyIndexLoaded ? (
          <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
            <Loader2 size={20} className="animate-spin" />
            جارٍ التحميل...
          </div>
        ) : entries.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
            <BookOpen size={22} />
            فارغ
          </div>
        ) : (
          <motion.div
            key={stack.length}
            initial={{ opacity: 0, x: stack.length ? 24 : -24 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.16 }}
            className="grid grid-cols-3 gap-2"
          >
            {entries.map((entry, i) => (
              <LiturgyNodeTile
                key={entry.path}
                node={entry}
                navIndex={i}
                isSelected={entry.path === selectedPath || (entry.isFolder && i === active)}
                isLoading={entry.path === loadingPath}
                subtitle={subtitleOf(entry)}
                onClick={() => {
                  setActive(i);
                  void activate(entry);
                }}
              />
            ))}
          </motion.div>
        )}
      </div>
    </div>
  );
}
