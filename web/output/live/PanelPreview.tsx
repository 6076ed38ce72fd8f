// The live panel's preview of the active preset, with its canvas badge and the canvas size menu.
import { memo } from "react";
import { ChevronDown, Lock } from "lucide-react";
import { activeCanvasOf, activePresetOf, type AppState } from "../../content/store";
import { Tooltip } from "../../ui/Tooltip";
import { ON_AIR_FIELDS } from "../../render/onAir";
import { aspectRatioLabel, CANVAS_RESOLUTIONS, isMonitorTarget } from "../screenTargets";
import { OutputPreview } from "./OutputPreview";
import { previewPropsOf } from "./panelModel";
import { MenuRow, usePanelState, type Popup, type SetPopup } from "./panelParts";

/** What goes on air and the active preset. */
const FIELDS: readonly (keyof AppState)[] = [...ON_AIR_FIELDS, "activePresetId", "heldBack"];

export const PanelPreview = memo(function PanelPreview({
  hoveredLayer,
  popup,
  setPopup,
}: {
  hoveredLayer: string | null;
  popup: Popup;
  setPopup: SetPopup;
}) {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const canvas = activeCanvasOf(s);
  const lockedCanvas = preset
    ? preset.screenTarget === "current-screen" || isMonitorTarget(preset.screenTarget)
    : false;

  return (
    <div className="relative px-3 pt-2">
      <OutputPreview {...previewPropsOf(s, preset)} highlightLayerId={hoveredLayer} />
      <div className="absolute bottom-2 left-5 z-10" data-popup="canvas">
        {lockedCanvas ? (
          <Tooltip content="مقاس الشاشة المحددة — غير قابل للتغيير" side="top">
            <span
              data-testid="canvas-badge"
              className="flex items-center gap-1 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white"
            >
              <Lock size={10} />
              <span dir="ltr">{aspectRatioLabel(canvas.width, canvas.height)}</span>
            </span>
          </Tooltip>
        ) : (
          <Tooltip content={`${canvas.width}×${canvas.height}`} side="top">
            <button
              type="button"
              data-testid="canvas-badge"
              disabled={!preset}
              onClick={() => setPopup((cur) => (cur === "canvas" ? null : "canvas"))}
              className="flex items-center gap-1 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white"
            >
              <span dir="ltr">{aspectRatioLabel(canvas.width, canvas.height)}</span>
              <ChevronDown size={10} />
            </button>
          </Tooltip>
        )}
      </div>
      {popup === "canvas" && preset && (
        <div
          role="menu"
          data-popup="canvas"
          className="absolute right-3 bottom-9 left-3 z-20 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
        >
          {CANVAS_RESOLUTIONS.map((r) => (
            <MenuRow
              key={r.label}
              onClick={() => {
                s.updateOutputPreset(preset.id, { canvasWidth: r.w, canvasHeight: r.h });
                setPopup(null);
              }}
              checked={r.w === canvas.width && r.h === canvas.height}
            >
              <span dir="ltr" className="flex-1 text-left">
                {r.label}
              </span>
            </MenuRow>
          ))}
        </div>
      )}
    </div>
  );
});
