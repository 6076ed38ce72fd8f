// A swatch of a template's background, filling its parent: judged by the layers' own flags.
import type { Template } from "../content/model";
import { useVideoStill } from "../render/videoStill";
import { cssUrl, VIDEO_PLACEHOLDER_GRADIENT } from "../render/background";
import { layerBackgroundCss } from "./screenTargets";
import { usePicturesTold } from "../content/pictureCost";

export function TemplateThumbnail({ template }: { template: Template }) {
  const bg = template.layers.find((l) => l.type === "background" && l.visible);
  const videoUrl = bg?.bgType === "video" ? (bg.bgUrl ?? null) : null;
  const still = useVideoStill(videoUrl);
  // a picture read since the last drawing is drawn now
  usePicturesTold();
  let background = "#000";
  if (bg) {
    if (bg.bgType === "video")
      background = still ? `${cssUrl(still)} center/cover no-repeat` : VIDEO_PLACEHOLDER_GRADIENT;
    else background = layerBackgroundCss(bg);
  }
  return <div data-template-thumbnail={template.id} className="h-full w-full" style={{ background }} />;
}
