// The progress strip of the update dialogs: a short grey bar while checking, the download's share after.
export function UpdateProgress({
  checking,
  progress,
  stepMs,
  label,
}: {
  checking: boolean;
  progress: number;
  /** How often the share moves: the bar eases over one step. */
  stepMs: number;
  label: string;
}) {
  return (
    <div>
      <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
        <div
          className={checking ? "h-full rounded-full bg-muted-foreground/50" : "h-full rounded-full bg-primary"}
          style={
            checking
              ? { width: "15%", transition: "width 0.8s ease-out" }
              : { width: `${progress}%`, transition: `width ${stepMs}ms linear` }
          }
        />
      </div>
      <p className="mt-2 text-center text-[11px] text-muted-foreground">{label}</p>
    </div>
  );
}
