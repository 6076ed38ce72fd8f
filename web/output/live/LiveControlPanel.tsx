// The live column: put the active preset on air and shape what it shows. Each row reads the
// store on its own; the panel holds what the rows share (the open pop-up, the hovered layer).
import { useCallback, useEffect, useState } from "react";
import { useAppStore } from "../../content/store";
import { useOutsidePress } from "../../ui/outsidePress";
import { usePopoverGroup } from "../../ui/popover";
import { LayerList } from "./LayerList";
import { ModeRow } from "./ModeRow";
import { PanelFooter } from "./PanelFooter";
import { PanelPreview } from "./PanelPreview";
import { POPUPS } from "./panelParts";
import { PresetTabs } from "./PresetTabs";
import { SceneSetupBar } from "./SceneSetupBar";
import { SettingsSection } from "./SettingsSection";
import { TargetRow } from "./TargetRow";

export function LiveControlPanel() {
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
        <PanelPreview hoveredLayer={hoveredLayer} popup={popup} setPopup={setPopup} />
        <ModeRow />
        <SettingsSection popup={popup} setPopup={setPopup} />
        <LayerList onHover={setHoveredLayer} />
      </div>

      <PanelFooter />
    </div>
  );
}
