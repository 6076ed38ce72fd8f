// The digits typed for a number jump, or the number that had no slide, in a pill at the bottom.
import { useEffect } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useAppStore } from "../content/store";
import { clearNumberJump, currentNumberJumpKind, numberJumpLabel } from "./keys";
import { useNumberJumpStore } from "../ui/numberJump";

export function NumberJumpIndicator() {
  const selectedSongId = useAppStore((s) => s.selectedSongId);
  const selectedMediaFileId = useAppStore((s) => s.selectedMediaFileId);
  const contentColumnMode = useAppStore((s) => s.contentColumnMode);
  const label = useAppStore((s) => numberJumpLabel(currentNumberJumpKind(s)));
  const digits = useNumberJumpStore((s) => s.digits);
  const missed = useNumberJumpStore((s) => s.missed);

  // Digits typed for one selection mean nothing for another.
  useEffect(() => {
    useNumberJumpStore.getState().setDigits("");
  }, [selectedSongId, selectedMediaFileId, contentColumnMode]);
  useEffect(() => () => clearNumberJump(), []);

  const shown = digits !== "" || missed !== null;
  return (
    <AnimatePresence>
      {shown && (
        <motion.div
          key="number-jump"
          role="status"
          aria-live="polite"
          dir="rtl"
          data-testid="number-jump-indicator"
          initial={{ opacity: 0, y: 8, x: "-50%" }}
          animate={{ opacity: 1, y: 0, x: "-50%" }}
          exit={{ opacity: 0, y: 8, x: "-50%" }}
          transition={{ duration: 0.12 }}
          className={
            "pointer-events-none fixed bottom-10 left-1/2 z-[250] flex items-center gap-3 rounded-full border px-5 py-2 text-[14px] shadow-xl " +
            (digits === ""
              ? "border-red-500/50 bg-red-950/90 text-red-200"
              : "border-border bg-card/95 text-card-foreground")
          }
        >
          {digits !== "" ? (
            <>
              <span>
                {label}{" "}
                <span dir="ltr" className="font-bold tabular-nums">
                  {digits}
                </span>
              </span>
              <span className="h-4 w-px bg-border" aria-hidden />
              <span className="text-[12px] text-muted-foreground">
                <kbd className="rounded border border-border px-1 font-sans">Enter</kbd> انتقال{" "}
                <kbd className="rounded border border-border px-1 font-sans">Esc</kbd> إلغاء
              </span>
            </>
          ) : (
            <span data-testid="number-jump-miss">{`لا توجد ${label} رقم ${missed}`}</span>
          )}
        </motion.div>
      )}
    </AnimatePresence>
  );
}
