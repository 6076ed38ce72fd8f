// The whole console window: title bar, either layout, the status bar and the overlays.
import { LossNotices } from "./LossNotices";
import { memo, useEffect, type ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useAppStore } from "../content/store";
import { MacDragRegion, WindowsTitleBar } from "./TitleBar";
import { StatusBar } from "./StatusBar";
import { SimpleLayout } from "./SimpleLayout";
import { SnackHost } from "./SnackHost";
import { PanelResizeHandle } from "./PanelResizeHandle";
import { Sidebar } from "./Sidebar";
import { ContentColumn } from "../library/ContentColumn";
import { LiveControlPanel } from "../output/live/LiveControlPanel";
import { LiveStrip } from "./LiveStrip";
import { NumberJumpIndicator } from "../output/NumberJumpIndicator";
import { StopLiveConfirm, stopLiveOutput } from "../output/StopLiveConfirm";
import { ContextMenuHost } from "../ui/contextMenu";
import { ProfileDetailsGate } from "../account/AccountMenu";
import { PasswordResetDialog } from "../account/signin/PasswordResetDialog";
import { AccountLimitDialog } from "./help/AccountLimitDialog";
import { HelpPage } from "./help/HelpPage";
import { ToolsOverlay } from "../output/tools/ToolsOverlay";
import { TemplateEditor } from "../editor/TemplateEditor";
import { SharedSectionPanel } from "./sectionPanels";
import { OverlayHost } from "./overlays";

function useAutoPanelWidths(): void {
  useEffect(() => {
    const apply = () => useAppStore.getState().setAutoPanelWidths(window.innerWidth);
    apply();
    window.addEventListener("resize", apply);
    return () => window.removeEventListener("resize", apply);
  }, []);
}

const ADVANCED_ONLY = { help: () => <HelpPage /> };

export function SectionPanel({ section }: { section: string }): ReactNode {
  return <SharedSectionPanel section={section} extra={ADVANCED_ONLY} />;
}

function AdvancedBody() {
  const outputWidth = useAppStore((s) => s.outputWidth);
  const slidesWidth = useAppStore((s) => s.slidesWidth);
  const activeSection = useAppStore((s) => s.activeSection);
  const editingTemplateId = useAppStore((s) => s.editingTemplateId);
  return (
    <>
      <LiveStrip />
      <PasswordResetDialog />
      <SnackHost />
      <AccountLimitDialog />
      <ProfileDetailsGate />
      <StopLiveConfirm onStop={stopLiveOutput} />
      <ContextMenuHost />
      <div className="flex min-h-0 flex-1 gap-1 px-2 pb-2 pt-1" data-testid="column-row">
        <div className="app-panel shrink-0" dir="rtl" data-tour="col3" style={{ width: outputWidth }}>
          <LiveControlPanel />
        </div>
        <PanelResizeHandle onResize={(dx) => useAppStore.getState().resizeOutput(dx)} />
        <div className="app-panel shrink-0" dir="rtl" data-tour="col2" style={{ width: slidesWidth }}>
          <ContentColumn />
        </div>
        <PanelResizeHandle onResize={(dx) => useAppStore.getState().resizeSlides(dx)} />
        <div className="app-panel min-w-0 flex-1" dir="rtl" data-tour="col1" data-section={activeSection}>
          <motion.div
            key={activeSection}
            className="h-full"
            initial={{ opacity: 0, x: -10 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.18 }}
          >
            <SectionPanel section={activeSection} />
          </motion.div>
        </div>
        <div className="app-panel shrink-0" dir="rtl" data-testid="rail-panel" style={{ overflow: "visible" }}>
          <Sidebar />
        </div>
      </div>
      {/* the editor leaves with its exit animation */}
      <AnimatePresence>
        {editingTemplateId && <TemplateEditor key={editingTemplateId} templateId={editingTemplateId} />}
      </AnimatePresence>
    </>
  );
}

/** Memoised: the console root re-renders when its keys' store fields change (going live among them). */
export const AppFrame = memo(function AppFrame() {
  const appMode = useAppStore((s) => s.appMode);
  useAutoPanelWidths();
  const simple = appMode === "simple";
  return (
    <div
      data-testid="app-frame"
      data-mode={simple ? "simple" : "advanced"}
      dir="ltr"
      className={
        simple
          ? "flex h-full select-none flex-col overflow-hidden bg-background"
          : "flex h-full select-none flex-col overflow-hidden"
      }
      style={simple ? undefined : { background: "var(--sidebar-bg)" }}
    >
      <WindowsTitleBar />
      <MacDragRegion />
      {simple ? (
        <div className="min-h-0 flex-1">
          <SimpleLayout />
        </div>
      ) : (
        <AdvancedBody />
      )}
      <StatusBar />
      <OverlayHost />
      <ToolsOverlay />
      <NumberJumpIndicator />
      <LossNotices />
    </div>
  );
});
