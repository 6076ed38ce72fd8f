// The confirmation before an output goes dark in front of the congregation. While it is open it
// owns the keyboard: Enter stops, Escape keeps the output on air, nothing else gets a key.
import { useCallback, useEffect, useRef, useState } from "react";
import { MonitorOff } from "lucide-react";
import { useAppStore } from "../content/store";
import { Dialog, DialogTitle } from "../ui/Dialog";

export const ASK_STOP_LIVE_EVENT = "ask-stop-live";
export const STOP_LIVE_TIMEOUT_MS = 8000;

/** Takes one preset off air, or every preset when the id names none. */
export function stopLiveOutput(presetId?: string): void {
  useAppStore.getState().stopLiveOutput(presetId);
}

export function StopLiveConfirm({ onStop }: { onStop: (presetId?: string) => void }) {
  const [request, setRequest] = useState<{ presetId?: string } | null>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const onStopRef = useRef(onStop);
  onStopRef.current = onStop;

  useEffect(() => {
    const onAsk = (e: Event) => {
      const id = (e as CustomEvent<{ presetId?: string } | undefined>).detail?.presetId;
      setRequest(typeof id === "string" ? { presetId: id } : {});
    };
    window.addEventListener(ASK_STOP_LIVE_EVENT, onAsk);
    return () => window.removeEventListener(ASK_STOP_LIVE_EVENT, onAsk);
  }, []);

  const requestRef = useRef(request);
  requestRef.current = request;

  const cancel = useCallback(() => setRequest(null), []);
  const confirm = useCallback(() => {
    const current = requestRef.current;
    if (!current) return;
    requestRef.current = null;
    setRequest(null);
    onStopRef.current(current.presetId);
  }, []);

  useEffect(() => {
    if (!request) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      if (e.key === "Enter") confirm();
      else if (e.key === "Escape") cancel();
    };
    // Capture on the window: before any other listener of the page.
    window.addEventListener("keydown", onKey, true);
    const timer = setTimeout(cancel, STOP_LIVE_TIMEOUT_MS);
    cancelRef.current?.focus({ preventScroll: true });
    return () => {
      window.removeEventListener("keydown", onKey, true);
      clearTimeout(timer);
    };
  }, [request, confirm, cancel]);

  if (!request) return null;
  return (
    <Dialog
      onClose={cancel}
      zIndex={300}
      frameTestId="stop-live-confirm"
      scrim="layer"
      scrimTestId="stop-live-scrim"
      closeOnScrim
      card={{
        role: "alertdialog",
        "aria-labelledby": "stop-live-title",
        "aria-describedby": "stop-live-text",
        className:
          "relative w-[360px] max-w-[92vw] rounded-xl border border-border bg-card p-5 text-center text-card-foreground shadow-2xl",
      }}
    >
      <div className="mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full bg-red-600/15 text-red-500">
        <MonitorOff className="h-6 w-6" aria-hidden />
      </div>
      <DialogTitle id="stop-live-title" className="text-[17px] font-bold">
        إيقاف البث؟
      </DialogTitle>
      <p id="stop-live-text" className="mt-1.5 text-[13px] text-muted-foreground">
        ستتوقف شاشة العرض أمام الحاضرين.
      </p>
      <div className="mt-5 flex gap-2">
        <button
          type="button"
          data-testid="stop-live-confirm-button"
          onClick={confirm}
          className="flex flex-1 items-center justify-center gap-1.5 rounded-lg bg-red-600 px-3 py-2 text-[13px] font-semibold text-white hover:bg-red-700"
        >
          إيقاف البث <span className="text-[11px] font-normal opacity-80">(Enter)</span>
        </button>
        <button
          type="button"
          ref={cancelRef}
          data-testid="stop-live-cancel-button"
          onClick={cancel}
          className="flex flex-1 items-center justify-center gap-1.5 rounded-lg border border-border bg-secondary px-3 py-2 text-[13px] font-semibold text-secondary-foreground hover:bg-accent focus-visible:outline-2 focus-visible:outline-ring"
        >
          متابعة البث <span className="text-[11px] font-normal opacity-70">(Esc)</span>
        </button>
      </div>
    </Dialog>
  );
}
