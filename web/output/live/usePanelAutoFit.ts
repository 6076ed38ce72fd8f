// The sizes the live panel fits its preview's texts to, shared with the store for the outputs.
import { useCallback, useLayoutEffect, useState } from "react";
import type { LayerFontSizes } from "../../content/model";
import { useAppStore } from "../../content/store";
import { fitInputsKey } from "../../render/fitText";
import { mergesMissingLanguage } from "../../render/layerText";
import { autoFitSizes, PANEL_AUTO_FIT_SPAN, recordSpan, templateOf, type Measure } from "./panelModel";
import { activePresetOf, usePanelState } from "./panelParts";

const FIELDS = [
  "outputPresets",
  "activePresetId",
  "templates",
  "fontAutoScale",
  "liveSlide",
  "selectedSongId",
  "selectedSlideIndex",
  "songs",
  "ephemeralSong",
] as const;

/** The fitted sizes, and `clearSizes` that forgets them (a font rule changed). */
export function usePanelAutoFit(measure?: Measure): { sizes: LayerFontSizes; clearSizes: () => void } {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const template = templateOf(s, preset);
  const autoFit = preset?.fontAutoScale ?? s.fontAutoScale;
  const selectedSlide = s.getSelectedSlide();
  const liveSlide = s.liveSlide;
  const [sizes, setSizes] = useState<LayerFontSizes>({});

  // The texts' fitting inputs, not the template object: a move or a colour fits nothing again.
  const fitKey = template ? fitInputsKey(template.layers, mergesMissingLanguage(template)) : null;
  useLayoutEffect(() => {
    const started = performance.now();
    const next = autoFitSizes(template, preset, autoFit, liveSlide, selectedSlide, measure);
    recordSpan(PANEL_AUTO_FIT_SPAN, started);
    setSizes(next);
    useAppStore.getState().setComputedFontSizes(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the fitting inputs and the texts
  }, [
    fitKey,
    preset?.layerVisibility,
    autoFit,
    selectedSlide?.content,
    liveSlide?.content,
    liveSlide?.liturgy,
    measure,
  ]);

  const clearSizes = useCallback(() => {
    setSizes({});
    useAppStore.getState().setComputedFontSizes({});
  }, []);
  return { sizes, clearSizes };
}
