// The console's middle column: the open content (slides, a Bible chapter or a media file's
// pages) with the active-tool bar, the players and the history strip under it.
import type { ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { Square, Timer, Type } from "lucide-react";
import { useAppStore } from "../content/store";
import { InstrumentalPlayer } from "./InstrumentalPlayer";
import { MediaPagesColumn } from "./MediaPagesColumn";
import { MediaPlayer } from "./MediaPlayer";
import { BibleChapterView } from "./BibleChapterView";
import { ContentHistoryStrip } from "./ContentHistoryStrip";
import { SlidesColumn } from "./SlidesColumn";

function HeightReveal({ id, children }: { id: string; children: ReactNode }) {
  return (
    <motion.div
      key={id}
      initial={{ height: 0, opacity: 0 }}
      animate={{ height: "auto", opacity: 1 }}
      exit={{ height: 0, opacity: 0 }}
      transition={{ duration: 0.2 }}
      className="shrink-0 overflow-hidden"
    >
      {children}
    </motion.div>
  );
}

export function ContentColumn() {
  const mode = useAppStore((s) => s.contentColumnMode);
  const bibleView = useAppStore((s) => s.bibleViewVerses);
  const mediaFiles = useAppStore((s) => s.mediaFiles);
  const selectedMediaFileId = useAppStore((s) => s.selectedMediaFileId);
  const selectedMediaPageIndex = useAppStore((s) => s.selectedMediaPageIndex);
  const selectMediaPage = useAppStore((s) => s.selectMediaPage);
  const clearMediaFile = useAppStore((s) => s.clearMediaFile);
  const tool = useAppStore((s) => s.activeToolOverlay);
  const selectSlideIndex = useAppStore((s) => s.selectSlideIndex);
  const setActiveToolOverlay = useAppStore((s) => s.setActiveToolOverlay);

  const mediaFile = selectedMediaFileId === null ? undefined : mediaFiles.find((f) => f.id === selectedMediaFileId);

  let area: ReactNode;
  if (mode === "bible" && bibleView) {
    area = (
      <BibleChapterView
        key={`${bibleView.bookName}\u0000${bibleView.chapter}`}
        bookName={bibleView.bookName}
        chapter={bibleView.chapter}
        verses={bibleView.verses}
        onVerseClick={(_verse, index) => {
          if (index >= 0) selectSlideIndex(index);
        }}
      />
    );
  } else if (mode === "media" && mediaFile) {
    area = (
      <MediaPagesColumn
        key={mediaFile.id}
        file={mediaFile}
        selectedIndex={selectedMediaPageIndex}
        onPageClick={selectMediaPage}
      />
    );
  } else {
    area = <SlidesColumn />;
  }

  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col" data-content-column>
      <div className="min-h-0 flex-1">{area}</div>

      <AnimatePresence initial={false}>
        {tool && (
          <HeightReveal id="tool-bar">
            <div
              className="flex items-center gap-2 border-t border-border bg-primary/10 px-3 py-2 text-[12px] font-semibold text-primary"
              data-tool-bar={tool}
            >
              {tool === "timer" ? <Timer size={14} /> : <Type size={14} />}
              <span className="flex-1">{tool === "timer" ? "المؤقت نشط" : "التعليمات نشطة"}</span>
              <button
                type="button"
                title="إيقاف"
                aria-label="إيقاف"
                onClick={() => setActiveToolOverlay(null)}
                className="flex h-6 w-6 items-center justify-center rounded-md hover:bg-primary/20"
              >
                <Square size={12} />
              </button>
            </div>
          </HeightReveal>
        )}
      </AnimatePresence>

      <AnimatePresence initial={false}>
        {mediaFile && (
          <HeightReveal id={`media-${mediaFile.id}`}>
            <MediaPlayer file={mediaFile} onClose={clearMediaFile} />
          </HeightReveal>
        )}
      </AnimatePresence>

      <InstrumentalPlayer />

      <ContentHistoryStrip />
    </div>
  );
}
