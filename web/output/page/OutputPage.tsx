// The page of every output window: it shows exactly what the console's last payload says, obeys
// park, resume and retarget, and forwards the operator's keys to the console.
import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { emit, emitTo, invoke, listen, type HostEvent } from "../../host/bridge";
import { getCurrentWindow } from "../../host/windows";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";
import type { LiveContentPayload } from "../../render/payload";
import { pageNav, readOutputAddress, reducedPayload, withoutReduced, withParked, type OutputRole } from "./address";
import { OutputCanvas } from "./OutputCanvas";
import { forwardedKey, pressedAt } from "./outputKeys";

export const INITIAL_PAYLOAD: LiveContentPayload = {
  presetId: "",
  content: "",
  nextContent: "",
  prevContent: "",
  verseReference: "",
  template: null,
  templateSame: false,
  isBlank: false,
  isDefault: false,
  transitionType: "rise",
  transitionKey: "init",
  canvasW: DESIGN_WIDTH,
  canvasH: DESIGN_HEIGHT,
  layerVisibility: {},
  fontAutoScale: true,
  fontDelta: 0,
  videoPlaying: false,
  videoLoop: false,
  videoCurrentTime: 0,
};

/** A current-screen window losing the focus this soon after being shown stays on air. */
export const FOCUS_GRACE_MS = 1200;
export const HINT_MS = 2000;
export const PARK_RELOAD_DELAY_MS = 50;
export const FOCUS_DELAY_MS = 100;
export const FULLSCREEN_HINT = "انقر نقراً مزدوجاً للعرض بملء الشاشة";

export interface OutputKeyMessage {
  key: string;
  presetId?: string;
  /** When the key was pressed: ms since the epoch, so the console can read it on its own clock. */
  pressedAt?: number;
}

export function sendOutputKey(key: string, presetId?: string, pressedAt?: number): void {
  const message: OutputKeyMessage = presetId === undefined ? { key } : { key, presetId };
  if (pressedAt !== undefined) message.pressedAt = pressedAt;
  try {
    void emitTo("main", "output-key", message).catch(() => {});
  } catch {
    // nobody to tell
  }
}

function fitOf(viewW: number, viewH: number, canvasW: number, canvasH: number): number {
  if (!(canvasW > 0) || !(canvasH > 0)) return 1;
  return Math.min(viewW / canvasW, viewH / canvasH);
}

/**
 * The host's events, the focus watch, resize, keys and timers are set up in one effect, so that one
 * `disposed` flag and one cleanup cover them all, the listeners the start step still awaits too.
 */
export function OutputPage() {
  const address = useMemo(() => readOutputAddress(window.location.search), []);
  const role: OutputRole = address.role;
  const [payload, setPayload] = useState<LiveContentPayload>(INITIAL_PAYLOAD);
  const [parked, setParked] = useState(address.parked);
  const [fullscreen, setFullscreen] = useState(false);
  const [view, setView] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  const [hint, setHint] = useState(role === "floating");
  const parkedRef = useRef(address.parked);
  const shownAt = useRef(Date.now());
  const rootRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    let disposed = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (disposed ? stop() : stops.push(stop));
    const win = getCurrentWindow();
    // A page opened again without its pictures and videos says so, and the console tells the operator.
    const readyMessage = address.reduced
      ? { presetId: address.presetId, reduced: true }
      : { presetId: address.presetId };
    const ready = () => void emit("output-window-ready", readyMessage).catch(() => {});
    const show = () => {
      parkedRef.current = false;
      shownAt.current = Date.now();
      setParked(false);
    };
    const queryFullscreen = () =>
      win.isFullscreen().then(
        (v) => !disposed && setFullscreen(v === true),
        () => {},
      );

    const onContent = (e: HostEvent<LiveContentPayload>) => {
      const p = e.payload;
      if (!p || typeof p !== "object") return;
      if (p.presetId && p.presetId !== address.presetId) return;
      // Committed in this task: the new text (or the leaving box of a transition) must not wait
      // for a scheduled render.
      flushSync(() => {
        if (parkedRef.current) show();
        setPayload((prev) => ({
          ...INITIAL_PAYLOAD,
          ...p,
          template: p.templateSame ? prev.template : (p.template ?? null),
        }));
      });
    };
    const onPark = () => {
      parkedRef.current = true;
      setParked(true);
      setPayload((prev) => ({ ...prev, content: "", isBlank: true }));
      if (new URLSearchParams(window.location.search).get("parked") !== "1") {
        window.history.replaceState(window.history.state, "", withParked(window.location, true));
        // Reloading drops every media element and the memory they hold while hidden.
        setTimeout(() => pageNav.reload(), PARK_RELOAD_DELAY_MS);
      }
    };
    const onResume = () => {
      show();
      window.history.replaceState(window.history.state, "", withParked(window.location, false));
      ready();
    };
    // The operator's word: drawn whole again.
    const onWhole = () => {
      if (address.reduced) pageNav.go(withoutReduced(window.location));
    };
    const onRetarget = (e: HostEvent<unknown>) => {
      const query = e.payload;
      if (typeof query === "string" && query.startsWith("?outputMode=1")) pageNav.go(window.location.pathname + query);
    };

    (async () => {
      try {
        keep(await listen<LiveContentPayload>("live-content", onContent));
        keep(await listen("output-park", onPark));
        keep(await listen("output-resume", onResume));
        keep(await listen("output-retarget", onRetarget));
        keep(await listen("output-whole", onWhole));
        if (disposed) return;
        await invoke("keep_rendering_when_hidden").catch(() => {});
        if (disposed) return;
        await emit("output-window-ready", readyMessage);
      } catch {
        // no host or a refused call: the page stays as it is
      }
    })();
    void queryFullscreen().catch(() => {});
    // Apart from the start step: a refused notification must not keep the page from asking for content.
    if (role === "current-screen") {
      win
        .onFocusChanged((focused, at) => {
          if (focused || parkedRef.current) return;
          // Timed from when the focus went, not from when this page heard of it: on a busy machine
          // a loss of the showing itself (or of the park before it) arrives after the grace.
          if ((at ?? Date.now()) - shownAt.current < FOCUS_GRACE_MS) return;
          sendOutputKey("Escape:stop", address.presetId);
        })
        .then(keep, () => {});
    }

    const onResize = () => {
      setView({ w: window.innerWidth, h: window.innerHeight });
      void queryFullscreen().catch(() => {});
    };
    window.addEventListener("resize", onResize);

    const onKey = (e: KeyboardEvent) => {
      if (e.repeat) {
        e.preventDefault();
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        if (role === "current-screen") sendOutputKey("Escape:stop", address.presetId);
        else if (role === "monitor") sendOutputKey("Escape", address.presetId);
        else {
          win.isFullscreen().then(
            (fs) => {
              if (fs) {
                win.setFullscreen(false).then(
                  () => !disposed && setFullscreen(false),
                  () => {},
                );
              } else sendOutputKey("Escape", address.presetId);
            },
            () => sendOutputKey("Escape", address.presetId),
          );
        }
        return;
      }
      const key = forwardedKey(e);
      if (key === null) return;
      e.preventDefault();
      sendOutputKey(key, undefined, pressedAt(e));
    };
    window.addEventListener("keydown", onKey);

    const timers = [
      setTimeout(() => rootRef.current?.focus(), FOCUS_DELAY_MS),
      ...(role === "floating" ? [setTimeout(() => setHint(false), HINT_MS)] : []),
    ];
    return () => {
      disposed = true;
      for (const stop of stops) stop();
      window.removeEventListener("resize", onResize);
      window.removeEventListener("keydown", onKey);
      for (const t of timers) clearTimeout(t);
    };
  }, [address, role]);

  const onDoubleClick = () => {
    if (role !== "floating") return;
    const win = getCurrentWindow();
    win.isFullscreen().then(
      (fs) =>
        win.setFullscreen(!fs).then(
          () => setFullscreen(!fs),
          () => {},
        ),
      () => {},
    );
  };

  const drawn = useMemo(() => (address.reduced ? reducedPayload(payload) : payload), [address.reduced, payload]);
  const fit = fitOf(view.w, view.h, payload.canvasW || DESIGN_WIDTH, payload.canvasH || DESIGN_HEIGHT);
  return (
    <div
      ref={rootRef}
      tabIndex={-1}
      data-output-page=""
      data-reduced={address.reduced ? "" : undefined}
      data-role={role}
      data-parked={parked ? "" : undefined}
      onDoubleClick={onDoubleClick}
      style={{
        position: "fixed",
        inset: 0,
        background: "#000",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        overflow: "hidden",
        outline: "none",
        cursor: fullscreen ? "none" : undefined,
      }}
    >
      {!parked && <OutputCanvas content={drawn} fit={fit} live style={{ flex: "none" }} />}
      {hint && (
        <div
          data-fullscreen-hint=""
          dir="rtl"
          style={{
            position: "fixed",
            left: "50%",
            top: "50%",
            transform: "translate(-50%, -50%)",
            zIndex: 1000,
            color: "#fff",
            background: "rgba(0,0,0,0.72)",
            padding: "12px 22px",
            borderRadius: 14,
            fontFamily: "Tajawal, sans-serif",
            fontSize: 16,
            fontWeight: 600,
            border: "1px solid rgba(255,255,255,0.18)",
            pointerEvents: "none",
            whiteSpace: "nowrap",
          }}
        >
          {FULLSCREEN_HINT}
        </div>
      )}
    </div>
  );
}
