// One slide (or Bible verse) as a clickable tile; tinted by selection and by being on air.
import { useAppStore } from "../content/store";
import type { Slide } from "../content/model";
import { mergeClassNames } from "../ui/classNames";
import { AdmittedImage } from "../render/AdmittedImage";

export interface SlideTileProps {
  slide: Pick<Slide, "id" | "content"> & Partial<Pick<Slide, "slideType" | "background">>;
  index: number;
  verseNumber?: number;
  isActive: boolean;
  onClick: () => void;
}

/** The badge text: "ق" for a chorus without a verse number, else the verse number or position. */
export function slideBadgeText(slide: SlideTileProps["slide"], index: number, verseNumber?: number): string {
  if (slide.slideType === "chorus" && verseNumber === undefined) return "ق";
  return String(verseNumber ?? index + 1);
}

export function SlideTile({ slide, index, verseNumber, isActive, onClick }: SlideTileProps) {
  const isLive = useAppStore((s) => s.isLive);
  const onAir = isActive && isLive;
  const chorus = slide.slideType === "chorus";
  const badgeClass = onAir
    ? "bg-live text-live-foreground"
    : chorus
      ? isActive
        ? "bg-orange-500/40 text-orange-200"
        : "bg-orange-500/15 text-orange-400"
      : isActive
        ? "bg-primary text-primary-foreground"
        : "bg-muted text-muted-foreground";
  return (
    <button
      type="button"
      dir="rtl"
      onClick={onClick}
      data-active={isActive || undefined}
      data-on-air={onAir || undefined}
      className={mergeClassNames(
        "flex w-full items-start gap-2 border-b border-border/50 border-r-2 px-2 py-1.5 text-right transition-colors active:scale-[0.99]",
        onAir
          ? "border-r-live bg-live/10"
          : isActive
            ? "border-r-primary bg-primary/10"
            : "border-r-transparent hover:bg-muted/40",
      )}
    >
      <span
        data-slide-badge
        className={mergeClassNames(
          "inline-flex h-5 min-w-[1.25rem] shrink-0 items-center justify-center rounded px-1 text-[10px] font-bold tabular-nums",
          badgeClass,
        )}
      >
        {slideBadgeText(slide, index, verseNumber)}
      </span>
      {slide.background ? (
        <AdmittedImage
          src={slide.background}
          draggable={false}
          className="h-12 min-w-0 flex-1 rounded-md border border-border/60 object-cover"
        />
      ) : (
        <p
          className={mergeClassNames(
            "min-w-0 flex-1 whitespace-pre-line text-right text-[13px] leading-relaxed",
            onAir ? "text-live" : isActive ? "text-foreground" : "text-muted-foreground",
          )}
        >
          {slide.content}
        </p>
      )}
    </button>
  );
}
