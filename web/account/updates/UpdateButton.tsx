// The live strip's update button: checks 10 s after it is first shown and every 6 hours, opens the
// dialog at once for a mandatory update.
import { useEffect, useState } from "react";
import { NewBadge } from "../../ui/NewBadge";
import { AppUpdateDialog } from "./AppUpdateDialog";
import { isMandatory, type AppUpdate } from "../../services/appUpdate";
import { checkWith, useAppUpdates } from "./context";

export const FIRST_CHECK_DELAY_MS = 10_000;
export const CHECK_INTERVAL_MS = 360 * 60_000;

export function UpdateButton({ className }: { className?: string }) {
  const [known, setKnown] = useState<AppUpdate | null>(null);
  const [open, setOpen] = useState(false);
  const updates = useAppUpdates();
  useEffect(() => {
    let alive = true;
    const check = () =>
      checkWith(updates).then(
        (update) => {
          if (!alive) return;
          setKnown(update);
          if (update && isMandatory(update)) setOpen(true);
        },
        () => {},
      );
    const first = setTimeout(check, FIRST_CHECK_DELAY_MS);
    const every = setInterval(check, CHECK_INTERVAL_MS);
    return () => {
      alive = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, [updates]);
  return (
    <>
      <button
        type="button"
        title={known ? `الإصدار ${known.version} متاح` : "تحقق من تحديثات التطبيق"}
        data-testid="update-button"
        className={className}
        onClick={() => setOpen(true)}
      >
        <span className="relative inline-flex items-center gap-1">
          {known ? "تحديث متاح" : "تحديث التطبيق"}
          {known ? <NewBadge /> : null}
        </span>
      </button>
      {open ? <AppUpdateDialog initialUpdate={known} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
