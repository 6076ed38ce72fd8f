// The drawing tool: a copy of the current slide at the active preset's canvas, the pointer layer
// that draws and erases strokes, and the tool's controls.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Eraser, Eye, EyeOff, Highlighter, Pen, Trash2, Undo2 } from "lucide-react";
import type { DrawStroke } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";
import { activeCanvasOf, activePresetOf, shownTemplateOf, useAppStore } from "../../content/store";
import { useStoreFields } from "../../content/store/useFields";
import { TEXT_LINE_HEIGHT } from "../../render/fitText";
import { mediaSourceUrl } from "../../render/layerText";
import { PlainVideo } from "../../render/layers";
import { backgroundStyle, CANVAS_BACKGROUND } from "../../render/background";
import { usePicturesTold } from "../../content/pictureCost";
import {
  imageLookStyle,
  planBoxStyle,
  prepareTemplate,
  textLookStyle,
  useTemplateSizes,
} from "../../render/layerStyle";
import { layerPlan, type PlannedLayer } from "../../render/layerPlan";
import { ON_AIR_SLIDE_FIELDS, onAirTexts, presetFontRules } from "../../render/onAir";
import { StrokesView } from "../../render/toolOverlays";
import { mergeClassNames } from "../../ui/classNames";
import {
  DRAW_COLORS,
  DRAW_SIZES,
  eraseAt,
  newStrokeId,
  pointerToDesign,
  strokeWidthFor,
  withStroke,
} from "./drawingModel";

/** What the stage reads: the slide on air and the active preset. */
const STAGE_FIELDS = [...ON_AIR_SLIDE_FIELDS, "activePresetId", "heldBack"] as const;

/**
 * The active preset's slide as its screens show it (the same texts, sizes, looks and boxes), but
 * unrotated, as a guide to draw over; only its text and image layers are drawn.
 */
export function DrawStage() {
  const s = useStoreFields(STAGE_FIELDS);
  // a picture read since the last drawing is drawn now
  usePicturesTold();
  const { width: cW, height: cH } = activeCanvasOf(s);
  const boxRef = useRef<HTMLDivElement>(null);
  const [boxW, setBoxW] = useState(0);

  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const measure = () => setBoxW(el.getBoundingClientRect().width);
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);

  const preset = activePresetOf(s);
  const texts = onAirTexts(s);
  const presetTemplate = shownTemplateOf(s, preset);
  const layerVisibility = preset?.layerVisibility;
  const template = prepareTemplate({ ...texts, template: presetTemplate, layerVisibility });
  const rules = presetFontRules(s, preset);
  // Measured as the outputs measure it: each layer for the text it shows.
  const fontSizes = useTemplateSizes(template, { ...texts, layerVisibility, ...rules });
  const plan = layerPlan({ ...texts, template, layerVisibility, fontSizes, ...rules }, { keepEmptyMedia: true });
  const bg = plan.background;
  const drawn = plan.layers.filter((p) => p.kind === "text" || (p.kind === "image" && p.url));
  // The slide's text is shown in their place only when the template has no visible layer at all;
  // shapes and videos are left out of the stage, but their template is not a bare one.
  const bare = plan.layers.length === 0;
  const scale = cW > 0 ? boxW / cW : 0;
  const sx = cW / DESIGN_WIDTH;
  const sy = cH / DESIGN_HEIGHT;
  const fs = Math.min(sx, sy);
  const box = (p: PlannedLayer) => planBoxStyle(p.box, sx, sy, { rotated: false });

  return (
    <div
      ref={boxRef}
      data-draw-stage=""
      className="relative w-full overflow-hidden rounded-md"
      style={{ aspectRatio: `${cW} / ${cH}` }}
    >
      <div
        style={{
          position: "absolute",
          left: 0,
          top: 0,
          width: cW,
          height: cH,
          transform: `scale(${scale})`,
          transformOrigin: "0 0",
          overflow: "hidden",
          ...backgroundStyle(bg, CANVAS_BACKGROUND),
        }}
      >
        {bg?.bgType === "video" && bg.bgUrl && (
          <PlainVideo
            key={bg.bgUrl}
            src={mediaSourceUrl(bg.bgUrl)}
            autoPlay
            loop
            muted
            playsInline
            style={{ position: "absolute", inset: 0, width: "100%", height: "100%", objectFit: "cover" }}
          />
        )}
        {drawn.map((p) =>
          p.kind === "text" ? (
            <div key={p.id} data-layer-id={p.id} style={{ ...box(p), ...textLookStyle(p.look, p.size, fs) }}>
              <div>{p.text}</div>
            </div>
          ) : p.kind === "image" ? (
            <div key={p.id} data-layer-id={p.id} style={box(p)}>
              <img src={p.url} alt="" draggable={false} style={imageLookStyle(p.look, fs)} />
            </div>
          ) : null,
        )}
        {bare && (
          <div
            style={{
              position: "absolute",
              inset: 0,
              padding: "5%",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              textAlign: "center",
              whiteSpace: "pre-line",
              direction: "rtl",
              fontFamily: "Tajawal, sans-serif",
              lineHeight: TEXT_LINE_HEIGHT,
              color: texts.content ? "#fff" : "rgba(255,255,255,0.15)",
              fontSize: (texts.content ? 72 : 48) * fs,
            }}
          >
            {texts.content || "لا توجد شريحة نشطة"}
          </div>
        )}
      </div>
      <DrawingSurface scale={scale} cW={cW} cH={cH} />
    </div>
  );
}

export function DrawingSurface({ scale, cW, cH }: { scale: number; cW: number; cH: number }) {
  const strokes = useAppStore((s) => s.drawStrokes);
  const mode = useAppStore((s) => s.drawMode);
  const ref = useRef<HTMLDivElement>(null);
  const current = useRef<DrawStroke | null>(null);
  const drawing = useRef(false);
  const frame = useRef<number | null>(null);

  // Stroke writes are batched per animation frame: a fast pointer does not flood the store.
  const flush = () => {
    frame.current = null;
    const st = current.current;
    if (st) useAppStore.getState().setDrawStrokes(withStroke(useAppStore.getState().drawStrokes, st));
  };
  const schedule = () => {
    if (frame.current === null) frame.current = requestAnimationFrame(flush);
  };
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const at = (e: React.PointerEvent) => pointerToDesign(e.clientX, e.clientY, ref.current!.getBoundingClientRect());
  const erase = (e: React.PointerEvent) => {
    const s = useAppStore.getState();
    const next = eraseAt(s.drawStrokes, at(e), s.drawSize, scale, cW, cH);
    if (next !== s.drawStrokes) s.setDrawStrokes(next);
  };
  const end = () => {
    if (!drawing.current) return;
    drawing.current = false;
    if (frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
    const st = current.current;
    current.current = null;
    if (st && st.points.length >= 2) {
      useAppStore.getState().setDrawStrokes(withStroke(useAppStore.getState().drawStrokes, st));
    }
  };

  return (
    <div
      ref={ref}
      data-drawing-surface=""
      style={{
        position: "absolute",
        inset: 0,
        zIndex: 10,
        touchAction: "none",
        cursor: mode === "eraser" ? "cell" : "crosshair",
      }}
      onPointerDown={(e) => {
        if (!ref.current) return;
        try {
          ref.current.setPointerCapture(e.pointerId);
        } catch {
          // synthetic pointers cannot be captured
        }
        drawing.current = true;
        const s = useAppStore.getState();
        if (s.drawMode === "eraser") {
          erase(e);
          return;
        }
        const m = s.drawMode === "highlight" ? "highlight" : "pen";
        current.current = {
          id: newStrokeId(),
          points: [at(e)],
          color: s.drawColor,
          size: strokeWidthFor(s.drawSize, m),
          mode: m,
        };
      }}
      onPointerMove={(e) => {
        if (!drawing.current) return;
        if (useAppStore.getState().drawMode === "eraser") {
          erase(e);
          return;
        }
        const st = current.current;
        if (!st) return;
        current.current = { ...st, points: [...st.points, at(e)] };
        schedule();
      }}
      onPointerUp={end}
      onPointerLeave={end}
      onPointerCancel={end}
    >
      <div
        style={{
          position: "absolute",
          left: 0,
          top: 0,
          width: cW,
          height: cH,
          transform: `scale(${scale})`,
          transformOrigin: "0 0",
        }}
      >
        <StrokesView strokes={strokes} width={cW} height={cH} zIndex={1} blend={false} />
      </div>
    </div>
  );
}

const Caption = ({ children }: { children: React.ReactNode }) => (
  <p className="mb-2 text-[11px] font-semibold text-muted-foreground">{children}</p>
);

const DRAW_FIELDS = ["drawColor", "drawMode", "drawSize", "drawStrokes", "drawVisible"] as const;

export function DrawControls() {
  const s = useStoreFields(DRAW_FIELDS);
  const eraser = s.drawMode === "eraser";
  const customColor = !DRAW_COLORS.includes(s.drawColor);
  return (
    <div className="flex flex-col gap-5" dir="rtl">
      <section>
        <Caption>التحكم</Caption>
        <div className="flex flex-col gap-2">
          {s.drawVisible ? (
            <button
              type="button"
              onClick={() => s.setDrawVisible(false)}
              className="flex h-9 items-center justify-center gap-2 rounded-md bg-red-600 text-[12.5px] font-semibold text-white"
            >
              <EyeOff size={15} /> إخفاء الرسم
            </button>
          ) : (
            <button
              type="button"
              onClick={() => {
                s.setDrawVisible(true);
                s.setActiveToolOverlay(null);
              }}
              className="flex h-9 items-center justify-center gap-2 rounded-md bg-primary text-[12.5px] font-semibold text-primary-foreground"
            >
              <Eye size={15} /> عرض على الشاشة
            </button>
          )}
          <button
            type="button"
            disabled={s.drawStrokes.length === 0}
            onClick={() => s.clearDrawStrokes()}
            className="flex h-9 items-center justify-center gap-2 rounded-md border border-border text-[12.5px] disabled:opacity-40"
          >
            <Trash2 size={15} /> مسح الكل
          </button>
        </div>
      </section>
      <section>
        <Caption>أداة الرسم</Caption>
        <div className="grid grid-cols-3 gap-1.5">
          {(
            [
              ["pen", "قلم", <Pen key="p" size={15} />],
              ["highlight", "تحديد", <Highlighter key="h" size={15} />],
              ["eraser", "ممحاة", <Eraser key="e" size={15} />],
            ] as const
          ).map(([m, label, icon]) => (
            <button
              key={m}
              type="button"
              aria-pressed={s.drawMode === m}
              onClick={() => s.setDrawMode(m)}
              className={mergeClassNames(
                "flex h-14 flex-col items-center justify-center gap-1 rounded-md border text-[11.5px]",
                s.drawMode === m ? "border-primary bg-primary/15 text-primary" : "border-border hover:bg-muted",
              )}
            >
              {icon}
              {label}
            </button>
          ))}
        </div>
      </section>
      {!eraser && (
        <section>
          <Caption>اللون</Caption>
          <div className="flex flex-wrap gap-2">
            {DRAW_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                title={c}
                aria-label={c}
                onClick={() => s.setDrawColor(c)}
                className={mergeClassNames(
                  "h-8 w-8 rounded-full border-2 transition-transform",
                  s.drawColor === c ? "scale-110 border-primary" : "border-transparent",
                  c === "#ffffff" && "ring-1 ring-inset ring-black/20",
                )}
                style={{ background: c }}
              />
            ))}
            <label
              title="لون مخصص"
              className={mergeClassNames(
                "relative flex h-8 w-8 cursor-pointer items-center justify-center overflow-hidden rounded-full border-2",
                customColor ? "scale-110 border-primary" : "border-dashed border-border",
              )}
              style={customColor ? { background: s.drawColor } : undefined}
            >
              {!customColor && <span className="text-[14px] text-muted-foreground">+</span>}
              <input
                type="color"
                aria-label="لون مخصص"
                value={customColor && /^#[0-9a-f]{6}$/i.test(s.drawColor) ? s.drawColor : "#ffffff"}
                onChange={(e) => s.setDrawColor(e.target.value)}
                className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
              />
            </label>
          </div>
        </section>
      )}
      <section>
        <Caption>{eraser ? "حجم الممحاة" : "سُمك الخط"}</Caption>
        <div className="flex gap-2">
          {DRAW_SIZES.map((n) => {
            const d = Math.min(20, Math.max(n * 2, 4));
            return (
              <button
                key={n}
                type="button"
                aria-label={String(n)}
                aria-pressed={s.drawSize === n}
                onClick={() => s.setDrawSize(n)}
                className={mergeClassNames(
                  "flex h-10 w-10 items-center justify-center rounded-md border",
                  s.drawSize === n ? "border-primary" : "border-border hover:bg-muted",
                )}
              >
                <span
                  className={mergeClassNames("rounded-full", s.drawSize === n ? "bg-primary" : "bg-foreground/70")}
                  style={{ width: d, height: d }}
                />
              </button>
            );
          })}
        </div>
      </section>
      {s.drawStrokes.length > 0 && (
        <section>
          <Caption>تحرير</Caption>
          <button
            type="button"
            onClick={() => s.setDrawStrokes(s.drawStrokes.slice(0, -1))}
            className="flex h-9 w-full items-center justify-center gap-2 rounded-md border border-border text-[12.5px] hover:bg-muted"
          >
            <Undo2 size={15} /> تراجع آخر ضربة
          </button>
        </section>
      )}
    </div>
  );
}
