// The simple layout's one content card: a section's panel, or the slides of what was chosen.
import { AnimatePresence, motion } from "framer-motion";
import { ChevronLeft, X } from "lucide-react";
import { ContentColumn } from "../../library/ContentColumn";
import { SIMPLE_SECTIONS, SimpleSectionPanel, type SimpleSectionId } from "./sections";

export const SIMPLE_EASE = [0.4, 0, 0.2, 1] as const;

export type SimpleView = "section" | "slides";

export function SectionCard({
  section,
  view,
  onBack,
  onClose,
}: {
  section: SimpleSectionId | null;
  view: SimpleView;
  onBack: () => void;
  onClose: () => void;
}) {
  const current = SIMPLE_SECTIONS.find((x) => x.id === section);
  return (
    <AnimatePresence>
      {section !== null && current ? (
        <motion.div
          key="card"
          data-testid="simple-card"
          initial={{ opacity: 0, y: 28, scale: 0.96 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: 20, scale: 0.96 }}
          transition={{ duration: 0.32, ease: SIMPLE_EASE }}
          className="app-panel mt-4 flex min-h-0 w-full max-w-[600px] flex-1 flex-col"
        >
          <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-3">
            <current.icon size={15} />
            <span className="t-item-title flex-1">{current.label}</span>
            {view === "slides" ? (
              <button
                type="button"
                onClick={onBack}
                className="flex items-center gap-0.5 rounded-md px-2 py-1 text-[12px] text-muted-foreground hover:bg-muted"
              >
                رجوع
                <ChevronLeft size={13} />
              </button>
            ) : (
              <button
                type="button"
                aria-label="إغلاق"
                onClick={onClose}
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
                  <SimpleSectionPanel section={section} />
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
  );
}
