// Everything the console frames place that is built elsewhere. Each block below is a
// placeholder until its real piece replaces it with a re-export line.
import { useEffect, useState, type ReactNode } from "react";
import { getVersion } from "../host/app";
import type { InstrumentalsManifest } from "../content/songs";
import { mergeClassNames } from "../ui/classNames";

// ── shared placeholder pieces ─────────────────────────────────────────────────────────────

/** A plain notice standing where a part that is not built yet will go. */
export function NotBuilt({ name, label, className }: { name: string; label: string; className?: string }) {
  return (
    <div
      data-not-built={name}
      dir="rtl"
      className={mergeClassNames(
        "flex h-full w-full flex-col items-center justify-center gap-1 p-3 text-center text-muted-foreground",
        className,
      )}
    >
      <p className="text-[13px] font-semibold">{label}</p>
      <p className="text-[11px]">لم يُبنَ هذا الجزء بعد</p>
    </div>
  );
}

/** A small card for a guidance dialog that is not built yet; its button runs the real close path. */
export function NotBuiltCard({
  name,
  label,
  onClose,
  zIndex,
}: {
  name: string;
  label: string;
  onClose: () => void;
  zIndex: number;
}) {
  return (
    <div className="fixed inset-0 flex items-center justify-center app-scrim" style={{ zIndex }} dir="rtl">
      <div
        role="dialog"
        aria-modal="true"
        data-not-built={name}
        className="w-[300px] rounded-lg border border-border bg-card p-4 text-center text-card-foreground shadow-xl"
      >
        <p className="t-item-title">{label}</p>
        <p className="mt-1 text-[12px] text-muted-foreground">لم يُبنَ هذا الجزء بعد</p>
        <button
          type="button"
          onClick={onClose}
          className="mt-3 rounded-md bg-primary px-4 py-1.5 text-[12px] font-semibold text-primary-foreground"
        >
          إغلاق
        </button>
      </div>
    </div>
  );
}

// ── LiveStrip ─────────────────────────────────────────────────────────────────────────────
export { LiveStrip } from "../output/live/LiveStrip";

// ── LiveControlPanel ──────────────────────────────────────────────────────────────────────
export { LiveControlPanel } from "../output/live/LiveControlPanel";

// ── PanelResizeHandle ─────────────────────────────────────────────────────────────────────
export { PanelResizeHandle, type PanelResizeHandleProps } from "../output/live/PanelResizeHandle";

// ── NativeMenuBridge ──────────────────────────────────────────────────────────────────────
export { NativeMenuBridge } from "../output/live/NativeMenuBridge";

// ── ContentColumn ─────────────────────────────────────────────────────────────────────────
export { ContentColumn } from "../content/library/ContentColumn";

// ── SongsLibraryPanel ─────────────────────────────────────────────────────────────────────
export { SongsLibraryPanel } from "../content/library/SongsLibraryPanel";

// ── BiblePanel ────────────────────────────────────────────────────────────────────────────
export { BiblePanel } from "../content/library/BiblePanel";

// ── PlaylistsPanel ────────────────────────────────────────────────────────────────────────
export function PlaylistsPanel(): ReactNode {
  return <NotBuilt name="PlaylistsPanel" label="قوائم التشغيل" />;
}

// ── MediaLibraryPanel ─────────────────────────────────────────────────────────────────────
export function MediaLibraryPanel(): ReactNode {
  return <NotBuilt name="MediaLibraryPanel" label="الوسائط" />;
}

// ── HelpPage ──────────────────────────────────────────────────────────────────────────────
export function HelpPage(): ReactNode {
  return <NotBuilt name="HelpPage" label="صفحة المساعدة" />;
}

// ── SettingsPanel ─────────────────────────────────────────────────────────────────────────
export function SettingsPanel(): ReactNode {
  return <NotBuilt name="SettingsPanel" label="الإعدادات" />;
}

// ── Sidebar ───────────────────────────────────────────────────────────────────────────────
export { Sidebar } from "../account/Sidebar";

// ── GlobalSearch ──────────────────────────────────────────────────────────────────────────
export { GlobalSearch, type GlobalSearchProps } from "../content/library/GlobalSearch";

// ── PasswordResetDialog ───────────────────────────────────────────────────────────────────
export function PasswordResetDialog(): ReactNode {
  return null;
}

// ── AccountLimitDialog ────────────────────────────────────────────────────────────────────
export function AccountLimitDialog(): ReactNode {
  return null;
}

// ── ProfileDetailsGate ────────────────────────────────────────────────────────────────────
export function ProfileDetailsGate(): ReactNode {
  return null;
}

// ── StopLiveConfirm ───────────────────────────────────────────────────────────────────────
export { StopLiveConfirm, stopLiveOutput } from "../output/StopLiveConfirm";

// ── ContextMenuHost ───────────────────────────────────────────────────────────────────────
export { ContextMenuHost, blockNativeContextMenu } from "../editor/contextMenu";

// ── OnboardingWizard ──────────────────────────────────────────────────────────────────────
export function OnboardingWizard({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="OnboardingWizard" label="دليل الإعداد" onClose={onClose} zIndex={70} />;
}

// ── SimpleTour ────────────────────────────────────────────────────────────────────────────
export function SimpleTour({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="SimpleTour" label="جولة في التطبيق" onClose={onClose} zIndex={9999} />;
}

// ── AdvancedTour ──────────────────────────────────────────────────────────────────────────
export function AdvancedTour({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="AdvancedTour" label="جولة في التطبيق" onClose={onClose} zIndex={9999} />;
}

// ── UiZoomIntroDialog ─────────────────────────────────────────────────────────────────────
export function UiZoomIntroDialog({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="UiZoomIntroDialog" label="حجم الواجهة يناسب شاشتك" onClose={onClose} zIndex={250} />;
}

// ── RemoteScreenDialog ────────────────────────────────────────────────────────────────────
export function RemoteScreenDialog({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="RemoteScreenDialog" label="الشاشة عن بُعد" onClose={onClose} zIndex={200} />;
}

// ── ToolsOverlay ──────────────────────────────────────────────────────────────────────────
export function ToolsOverlay(): ReactNode {
  return null;
}

// ── NumberJumpIndicator ───────────────────────────────────────────────────────────────────
export { NumberJumpIndicator } from "../output/NumberJumpIndicator";

// ── OutputPage ────────────────────────────────────────────────────────────────────────────
export { OutputPage } from "../output/page/OutputPage";
export { teardownOutputPage } from "../output/page/teardown";

// ── useGlobalShortcuts ────────────────────────────────────────────────────────────────────
export { useGlobalShortcuts } from "../output/keys";

// ── output-window hooks ───────────────────────────────────────────────────────────────────
export { useOutputWindowSync, listenOutputWindowEvents } from "../output/windowManager";
export { useLiveContentSender } from "../output/liveContent";

// ── useLanRemoteBridge ────────────────────────────────────────────────────────────────────
export { useLanRemoteBridge } from "../remote/bridge";

// ── online services (song-open report, account sync, sign-in, song database) ─────────────
export function startSongOpenReporting(): () => void {
  return () => {};
}
export function startAccountSync(): () => void {
  return () => {};
}
export async function flushAccountSync(): Promise<void> {}
export async function getSignedInUser(): Promise<{ displayName: string; email: string } | null> {
  return null;
}
export async function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  return { tracks: [] };
}
export async function updateSongsDb(): Promise<void> {}

// ── useAppVersion ─────────────────────────────────────────────────────────────────────────
/** The program's version from the shell; null until it answers and without the shell. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    getVersion().then(
      (v) => alive && setVersion(typeof v === "string" ? v : null),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}
