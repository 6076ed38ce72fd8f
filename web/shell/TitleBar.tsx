// The console's own title bar (the window has no native frame) and the macOS drag strip.
import type { MouseEvent as ReactMouseEvent } from "react";
import { Minus, Square, X } from "lucide-react";
import { windows as configuredWindows } from "../../app-config/app.json";
import { hostPlatform } from "../host/bridge";
import { getCurrentWindow } from "../host/windows";
import { MAKER_NAME, PRODUCT_NAME_AR } from "./appInfo";

const UA = typeof navigator === "undefined" ? "" : navigator.userAgent.toLowerCase();
export const IS_WINDOWS_UA = UA.includes("win");
export const IS_MAC_UA = UA.includes("mac");

/** The console window is configured without the system's frame. */
export const CONSOLE_FRAMELESS: boolean =
  (configuredWindows as { label: string; decorations?: boolean }[]).find((w) => w.label === "main")?.decorations ===
  false;

export interface FrameFacts {
  /** "linux", "windows", "macos", or null without a host */
  platform: string | null;
  frameless: boolean;
  windowsUa: boolean;
  macUa: boolean;
}

const currentFacts = (): FrameFacts => ({
  platform: hostPlatform(),
  frameless: CONSOLE_FRAMELESS,
  windowsUa: IS_WINDOWS_UA,
  macUa: IS_MAC_UA,
});

/** Our own title bar wherever the host leaves the window without a frame (not on macOS). */
export function showsTitleBar(f: FrameFacts = currentFacts()): boolean {
  if (f.platform === null) return f.windowsUa;
  return f.frameless && f.platform !== "macos";
}

export function showsMacDragRegion(f: FrameFacts = currentFacts()): boolean {
  if (f.platform === null) return f.macUa;
  return f.platform === "macos";
}

export const TITLE_TEXT = MAKER_NAME ? `${PRODUCT_NAME_AR} - ${MAKER_NAME}` : PRODUCT_NAME_AR;

/** A left press on a drag area moves the window. */
function dragWindow(e: ReactMouseEvent) {
  if (e.button !== 0 || e.target !== e.currentTarget) return;
  e.preventDefault();
  void getCurrentWindow()
    .startDragging()
    .catch(() => {});
}

const ignore = (p: Promise<unknown>) => void p.catch(() => {});

export function WindowsTitleBar() {
  if (!showsTitleBar()) return null;
  return (
    <div
      data-testid="title-bar"
      data-drag-region
      dir="ltr"
      onMouseDown={dragWindow}
      className="flex h-8 shrink-0 select-none items-stretch"
      style={{ background: "var(--sidebar-bg)", borderBottom: "1px solid var(--panel-border)" }}
    >
      <div data-drag-region onMouseDown={dragWindow} className="flex min-w-0 flex-1 items-center gap-2 px-3">
        <img src="/logo_Transparent.png" alt="" draggable={false} className="pointer-events-none h-4 w-4 opacity-60" />
        <span
          data-drag-region
          data-testid="title-text"
          dir="rtl"
          onMouseDown={dragWindow}
          className="truncate text-[11px] font-semibold text-muted-foreground"
        >
          {TITLE_TEXT}
        </span>
      </div>
      <div className="flex">
        <button
          type="button"
          aria-label="تصغير"
          data-testid="window-minimize"
          onClick={() => ignore(getCurrentWindow().minimize())}
          className="flex w-[46px] items-center justify-center text-muted-foreground hover:bg-muted"
        >
          <Minus size={12} />
        </button>
        <button
          type="button"
          aria-label="تكبير"
          data-testid="window-maximize"
          onClick={() => ignore(getCurrentWindow().toggleMaximize())}
          className="flex w-[46px] items-center justify-center text-muted-foreground hover:bg-muted"
        >
          <Square size={10} />
        </button>
        <button
          type="button"
          aria-label="إغلاق"
          data-testid="window-close"
          onClick={() => ignore(getCurrentWindow().close())}
          className="flex w-[46px] items-center justify-center text-muted-foreground hover:bg-red-600 hover:text-white"
        >
          <X size={12} />
        </button>
      </div>
    </div>
  );
}

export function MacDragRegion() {
  if (!showsMacDragRegion()) return null;
  return (
    <div
      data-testid="mac-drag-region"
      data-drag-region
      onMouseDown={dragWindow}
      className="h-7 shrink-0"
      style={{ background: "var(--sidebar-bg)" }}
    />
  );
}
