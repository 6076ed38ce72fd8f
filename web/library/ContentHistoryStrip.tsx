// The last opened songs, chapters, liturgy files and media files as chips; a click reopens one.
import { AnimatePresence, motion } from "framer-motion";
import { BookOpen, ChevronDown, ChevronUp, Image, Music } from "lucide-react";
import { useState } from "react";
import type { ContentHistoryEntry } from "../content/model";
import { useAppStore } from "../content/store";

const ICONS: Record<ContentHistoryEntry["type"], typeof Music> = { song: Music, bible: BookOpen, media: Image };

export function ContentHistoryStrip() {
  const history = useAppStore((s) => s.contentHistory);
  const [open, setOpen] = useState(true);
  if (history.length === 0) return null;
  return (
    <div dir="rtl" data-testid="content-history" className="shrink-0 border-t border-border">
      <button
        type="button"
        aria-expanded={open}
        className="flex h-[33px] w-full items-center gap-1.5 px-3 text-[12px] text-muted-foreground hover:text-foreground"
        onClick={() => setOpen((v) => !v)}
      >
        {open ? <ChevronUp size={13} /> : <ChevronDown size={13} />}
        <span className="font-medium">السجل</span>
        <span className="text-[11px] opacity-60 tabular-nums">{history.length}</span>
      </button>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            key="chips"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.18 }}
            className="overflow-hidden"
          >
            <div className="flex gap-1.5 overflow-x-auto px-3 pb-2">
              {history.map((entry) => {
                const Icon = ICONS[entry.type];
                return (
                  <button
                    key={entry.id}
                    type="button"
                    data-history-id={entry.id}
                    title={entry.label}
                    className="flex shrink-0 items-center gap-1 rounded-full border border-border bg-muted/40 px-2.5 py-1 text-[11px] text-muted-foreground hover:border-primary/50 hover:text-foreground"
                    onClick={() => useAppStore.getState().navigateHistoryEntry(entry)}
                  >
                    <Icon size={11} className="shrink-0" />
                    <span className="max-w-[80px] truncate">{entry.label}</span>
                  </button>
                );
              })}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
