// The live panel's layer list: each layer of the preset's template shown or hidden on air.
import { memo } from "react";
import { Layers } from "lucide-react";
import { LayerVisibilityRow } from "../LayerVisibilityRow";
import { activePresetOf, presetTemplateOf } from "../../content/store";
import { SectionHeading, usePanelState } from "./panelParts";

const FIELDS = ["outputPresets", "activePresetId", "templates"] as const;

export const LayerList = memo(function LayerList({ onHover }: { onHover: (layerId: string | null) => void }) {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const template = presetTemplateOf(s, preset);
  return (
    <>
      <SectionHeading
        title="الطبقات"
        link={template ? "تحرير" : undefined}
        onLink={template ? () => s.setEditingTemplate(template.id) : undefined}
      />
      <div className="px-2 pb-3">
        {template && template.layers.length > 0 ? (
          template.layers.map((layer) => (
            <LayerVisibilityRow
              key={layer.id}
              layer={layer}
              isVisible={preset?.layerVisibility?.[layer.id] ?? layer.visible}
              onToggle={() => preset && s.togglePresetLayerVisibility(preset.id, layer.id)}
              onHover={onHover}
            />
          ))
        ) : (
          <div className="flex flex-col items-center gap-1.5 py-6 text-muted-foreground">
            <Layers size={20} />
            <span className="text-[12px]">لا يوجد قالب محدد</span>
          </div>
        )}
      </div>
    </>
  );
});
