// The presenter tools' overlays as a canvas draws them: the timer, the instruction text and the
// drawing's strokes, in design pixels scaled to the canvas.
import type { DrawStroke } from "../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../content/store/defaults";
import type { CanvasContent } from "./payload";

const full = { position: "absolute", inset: 0 } as const;

/** The timer's title beside its clock: on the screens 0.38 × the clock's size, 8 px apart. */
export const SCREEN_TIMER_TITLE = { share: 0.38, gap: 8 } as const;
/** The tools panel's preview sets its title a little larger and further off. */
export const TOOL_PREVIEW_TIMER_TITLE = { share: 0.4, gap: 12 } as const;

export function TimerOverlayView({
  overlay,
  scale = 1,
  title: titleLook = SCREEN_TIMER_TITLE,
}: {
  overlay: NonNullable<CanvasContent["timerOverlay"]>;
  scale?: number;
  title?: { share: number; gap: number };
}) {
  const size = overlay.fontSize * scale;
  const title = overlay.title ? (
    <div
      style={{
        color: "rgba(255,255,255,0.7)",
        fontWeight: 500,
        textAlign: "center",
        direction: "rtl",
        fontFamily: "Tajawal, sans-serif",
        fontSize: titleLook.share * size,
      }}
    >
      {overlay.title}
    </div>
  ) : null;
  return (
    <div
      data-timer-overlay=""
      style={{
        ...full,
        zIndex: 45,
        background: overlay.bgColor,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: titleLook.gap * scale,
      }}
    >
      {overlay.titlePosition === "above" && title}
      <div
        style={{
          fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace",
          fontWeight: 700,
          color: "#fff",
          fontVariantNumeric: "tabular-nums",
          fontSize: size,
          lineHeight: 1.1,
          direction: "ltr",
        }}
      >
        {overlay.label}
      </div>
      {overlay.titlePosition === "below" && title}
    </div>
  );
}

export function InstructionOverlayView({
  overlay,
  scale = 1,
}: {
  overlay: NonNullable<CanvasContent["instructionOverlay"]>;
  scale?: number;
}) {
  return (
    <div
      data-instruction-overlay=""
      style={{
        ...full,
        zIndex: 45,
        background: overlay.bgColor,
        padding: "8%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        className="instruction-html"
        style={{
          maxWidth: "90%",
          color: "#fff",
          lineHeight: 1.625,
          fontFamily: "Tajawal, sans-serif",
          fontSize: overlay.fontSize * scale,
          textAlign: "right",
          direction: "rtl",
        }}
        // sanitised by the tools panel before it is put on air
        dangerouslySetInnerHTML={{ __html: overlay.html }}
      />
    </div>
  );
}

/** SVG path data of a stroke kept in design pixels, drawn on a canvas of these scales. */
export function strokePathData(points: readonly { x: number; y: number }[], sx: number, sy: number): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x * sx} ${p.y * sy}`).join(" ");
}

/** Strokes in design pixels drawn on a canvas of width × height: x·sx, y·sy, width·s like a layer. */
export function StrokesView({
  strokes,
  width,
  height,
  zIndex = 50,
  blend = true,
}: {
  strokes: readonly DrawStroke[];
  width: number;
  height: number;
  zIndex?: number;
  /** Highlights multiply with what is under them on the screens; previews draw them translucent only. */
  blend?: boolean;
}) {
  const sx = width / DESIGN_WIDTH;
  const sy = height / DESIGN_HEIGHT;
  const s = Math.min(sx, sy);
  return (
    <svg
      data-draw-overlay=""
      viewBox={`0 0 ${width} ${height}`}
      preserveAspectRatio="none"
      style={{ ...full, width: "100%", height: "100%", zIndex, pointerEvents: "none" }}
    >
      {strokes
        .filter((st) => st.points.length >= 2)
        .map((st) => (
          <path
            key={st.id}
            d={strokePathData(st.points, sx, sy)}
            fill="none"
            stroke={st.color}
            strokeWidth={st.size * s}
            strokeLinecap="round"
            strokeLinejoin="round"
            style={
              st.mode === "highlight" ? { opacity: 0.45, mixBlendMode: blend ? "multiply" : undefined } : undefined
            }
          />
        ))}
    </svg>
  );
}
