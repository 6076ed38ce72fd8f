// The live column: put the active preset on air and shape what it shows. Each row reads the
// store on its own; the panel holds what the rows share (the open pop-up, the hovered layer,
// the fitted sizes).
import { useCallback, useEffect, useState } from "react";
import { useAppStore } from "../../content/store";
import { useOutsidePress } from "../../ui/outsidePress";
import { usePopoverGroup } from "../../ui/popover";
import { LayerList } from "./LayerList";
import { ModeRow } from "./ModeRow";
import { PanelFooter } from "./PanelFooter";
import { PanelPreview } from "./PanelPreview";
import type { Measure } from "./panelModel";
import { POPUPS } from "./panelParts";
import { PresetTabs } from "./PresetTabs";
import { SceneSetupBar } from "./SceneSetupBar";
import { SettingsSection } from "./SettingsSection";
import { TargetRow } from "./TargetRow";
import { usePanelAutoFit } from "./usePanelAutoFit";

export interface LiveControlPanelProps {
  /** Auto-fit measurer (tests); the shared one by default. */
  measure?: Measure;
}

export function LiveControlPanel({ measure }: LiveControlPanelProps = {}) {
  const { sizes, clearSizes } = usePanelAutoFit(measure);
  const [popup, setPopup] = usePopoverGroup(POPUPS);
  const [hoveredLayer, setHoveredLayer] = useState<string | null>(null);
  const openRemote = useCallback(() => useAppStore.getState().openOverlay("remoteScreen"), []);

  useEffect(() => {
    void useAppStore.getState().refreshConnectedMonitors();
  }, []);

  // A press outside the open pop-up closes it.
  useOutsidePress(
    popup !== null,
    (t) => !(t as Element | null)?.closest?.(`[data-popup="${popup}"]`),
    () => setPopup(null),
  );

  return (
    <div
      dir="rtl"
      className="flex h-full min-h-0 flex-col bg-background text-foreground"
      data-testid="live-control-panel"
    >
      <SceneSetupBar />
      <PresetTabs />

      <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto">
        <TargetRow popup={popup} setPopup={setPopup} onOpenRemote={openRemote} />
        <PanelPreview sizes={sizes} hoveredLayer={hoveredLayer} popup={popup} setPopup={setPopup} />
        <ModeRow clearSizes={clearSizes} />
        <SettingsSection popup={popup} setPopup={setPopup} />
        <LayerList onHover={setHoveredLayer} />
      </div>

      <PanelFooter />
    </div>
  );
}
