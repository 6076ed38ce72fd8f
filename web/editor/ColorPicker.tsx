// The colour button and its picker: native input, hexadecimal field, opacity, recent colours and
// the palette, and for layers that allow it a two-colour gradient editor.
import { useState } from "react";
import { ArrowLeftRight, Pipette } from "lucide-react";
import { mergeClassNames } from "../ui/classNames";
import {
  DEFAULT_GRADIENT,
  GRADIENT_PRESETS,
  gradientCss,
  isGradient,
  PALETTE_COLORS,
  parseGradient,
  pushRecentColor,
  readRecentColors,
  recentForPicker,
  splitHexAlpha,
  withAlpha,
  type GradientParts,
  type GradientType,
} from "./colors";
import { SegmentedControl } from "./controls";
import { EditorPopover } from "../ui/popover";

interface EyeDropperLike {
  open(): Promise<{ sRGBHex: string }>;
}

function eyeDropper(): (new () => EyeDropperLike) | null {
  const ctor = (globalThis as { EyeDropper?: new () => EyeDropperLike }).EyeDropper;
  return typeof ctor === "function" ? ctor : null;
}

export function ColorButton({
  value,
  onChange,
  title = "اللون",
  trigger = "dot",
  allowGradient = false,
}: {
  value: string;
  onChange: (v: string) => void;
  title?: string;
  trigger?: "dot" | "swatch";
  allowGradient?: boolean;
}) {
  const { hex } = splitHexAlpha(value);
  const native = hex.length === 7 ? hex : "#ffffff";
  return (
    <EditorPopover
      title={title}
      width={236}
      triggerClassName="flex h-7 w-7 items-center justify-center rounded-md hover:bg-muted"
      triggerContent={
        <span
          data-color-trigger={value}
          className={mergeClassNames(
            "block border border-white/30",
            trigger === "dot" ? "h-4 w-4 rounded-full" : "h-5 w-5 rounded",
          )}
          style={{ background: value }}
        />
      }
    >
      <ColorPicker value={value} onChange={onChange} nativeColor={native} allowGradient={allowGradient} />
    </EditorPopover>
  );
}

export function SwatchGrid({
  title,
  colors,
  value,
  onPick,
  round,
}: {
  title: string;
  colors: readonly string[];
  value: string;
  onPick: (c: string) => void;
  round?: boolean;
}) {
  return (
    <div data-swatch-grid={title}>
      <p className="mb-1 text-[10px] font-semibold uppercase text-muted-foreground">{title}</p>
      <div className="grid grid-cols-8 gap-1">
        {colors.map((c) => {
          const on = c.toLowerCase() === value.toLowerCase();
          return (
            <button
              key={c}
              type="button"
              title={c}
              aria-label={c}
              onClick={() => onPick(c)}
              className={mergeClassNames(
                "aspect-square w-full border border-white/15",
                round ? "rounded-full" : "rounded",
                on && "border-primary ring-2 ring-primary",
              )}
              style={{ background: c }}
            />
          );
        })}
      </div>
    </div>
  );
}

export function AlphaSlider({
  label = "الشفافية",
  color,
  alpha,
  onChange,
  onCommit,
}: {
  label?: string;
  color: string;
  alpha: number;
  onChange: (a: number) => void;
  onCommit: (a: number) => void;
}) {
  const c = /^#[0-9a-f]{6}$/i.test(color) ? color : "#000000";
  return (
    <div>
      <div className="mb-1 flex justify-between text-[10px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{alpha}%</span>
      </div>
      <div className="relative h-5 rounded" style={{ background: `linear-gradient(to right, ${c}00, ${c})` }} dir="ltr">
        <span
          className="pointer-events-none absolute top-0.5 h-4 w-4 -translate-x-1/2 rounded-full border-2 border-white shadow"
          style={{ left: `${alpha}%` }}
        />
        <input
          type="range"
          min={0}
          max={100}
          value={alpha}
          aria-label={label}
          onChange={(e) => onChange(Number(e.target.value))}
          onMouseUp={(e) => onCommit(Number((e.target as HTMLInputElement).value))}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
      </div>
    </div>
  );
}

export function ColorPicker({
  value,
  onChange,
  nativeColor,
  allowGradient = false,
}: {
  value: string;
  onChange: (v: string) => void;
  nativeColor: string;
  allowGradient?: boolean;
}) {
  const [mode, setMode] = useState<"solid" | "gradient">(isGradient(value) ? "gradient" : "solid");
  const [grad, setGrad] = useState(() => parseGradient(isGradient(value) ? value : DEFAULT_GRADIENT));
  const [recent, setRecent] = useState(readRecentColors);

  const remember = (c: string) => {
    pushRecentColor(c);
    setRecent(readRecentColors());
  };
  const commit = (c: string) => {
    onChange(c);
    remember(c);
  };
  const setGradient: SetGradient = (from, to, angle, record = false, type = grad.type) => {
    setGrad({ from, to, angle, type });
    const css = gradientCss(from, to, angle, type);
    onChange(css);
    if (record) remember(css);
  };

  return (
    <div className="flex flex-col gap-2.5" data-color-picker="">
      {allowGradient && (
        <SegmentedControl
          value={mode}
          options={[
            { value: "solid", label: "صلب" },
            { value: "gradient", label: "تدرّج" },
          ]}
          onChange={setMode}
        />
      )}
      {mode === "solid" || !allowGradient ? (
        <SolidPane
          value={value}
          nativeColor={nativeColor}
          recent={recentForPicker(recent, allowGradient)}
          onChange={onChange}
          commit={commit}
          remember={remember}
        />
      ) : (
        <GradientPane grad={grad} setGradient={setGradient} />
      )}
    </div>
  );
}

type SetGradient = (from: string, to: string, angle: number, record?: boolean, type?: GradientType) => void;

/** One colour: the native input, the eye dropper, the code, the opacity, the recent colours and the palette. */
function SolidPane({
  value,
  nativeColor,
  recent,
  onChange,
  commit,
  remember,
}: {
  value: string;
  nativeColor: string;
  recent: string[];
  onChange: (v: string) => void;
  /** Sets the colour and keeps it among the recent ones. */
  commit: (c: string) => void;
  remember: (c: string) => void;
}) {
  const { hex: hex6, alpha } = splitHexAlpha(value);
  const Dropper = eyeDropper();
  return (
    <>
      <div className="flex items-center gap-2">
        <label
          title="مخصص"
          className="relative h-8 w-8 shrink-0 cursor-pointer overflow-hidden rounded-full"
          style={{ background: "conic-gradient(red, yellow, lime, aqua, blue, magenta, red)" }}
        >
          <input
            type="color"
            value={nativeColor}
            aria-label="مخصص"
            onChange={(e) => onChange(withAlpha(e.target.value, alpha))}
            onBlur={(e) => pushRecentColor(withAlpha(e.target.value, alpha))}
            className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
          />
        </label>
        {Dropper && (
          <button
            type="button"
            title="قطّارة"
            aria-label="قطّارة"
            onClick={() => {
              new Dropper()
                .open()
                .then((r) => commit(r.sRGBHex))
                .catch(() => {});
            }}
            className="flex h-8 w-8 items-center justify-center rounded-full border border-border hover:bg-muted"
          >
            <Pipette size={14} />
          </button>
        )}
        <input
          type="text"
          dir="ltr"
          placeholder="#000000"
          aria-label="رمز اللون"
          value={value.startsWith("#") ? value : ""}
          onChange={(e) => onChange(e.target.value)}
          onBlur={(e) => {
            if (e.target.value) remember(e.target.value);
          }}
          className="h-8 min-w-0 flex-1 rounded-md border border-border bg-background px-2 font-mono text-[12px]"
        />
      </div>
      <AlphaSlider
        color={hex6}
        alpha={alpha}
        onChange={(a) => onChange(withAlpha(hex6, a))}
        onCommit={(a) => commit(withAlpha(hex6, a))}
      />
      {recent.length > 0 && <SwatchGrid title="الأخيرة" colors={recent} value={value} onPick={commit} round />}
      <SwatchGrid title="ألوان" colors={PALETTE_COLORS} value={value} onPick={commit} round />
    </>
  );
}

/** Two colours, linear or radial, their angle and the preset pairs. */
function GradientPane({ grad, setGradient }: { grad: GradientParts; setGradient: SetGradient }) {
  return (
    <>
      <div className="h-12 rounded-md" style={{ background: gradientCss(grad.from, grad.to, grad.angle, grad.type) }} />
      <SegmentedControl
        value={grad.type}
        options={[
          { value: "linear", label: "خطي" },
          { value: "radial", label: "دائري" },
        ]}
        onChange={(t) => setGradient(grad.from, grad.to, grad.angle, true, t)}
      />
      <div className="flex items-center justify-between gap-2 text-[11px]">
        <GradientStop
          label="من"
          color={grad.from}
          onInput={(c) => setGradient(c, grad.to, grad.angle)}
          onDone={() => setGradient(grad.from, grad.to, grad.angle, true)}
        />
        <button
          type="button"
          title="تبديل"
          aria-label="تبديل"
          onClick={() => setGradient(grad.to, grad.from, grad.angle, true)}
          className="flex h-7 w-7 items-center justify-center rounded hover:bg-muted"
        >
          <ArrowLeftRight size={13} />
        </button>
        <GradientStop
          label="إلى"
          color={grad.to}
          onInput={(c) => setGradient(grad.from, c, grad.angle)}
          onDone={() => setGradient(grad.from, grad.to, grad.angle, true)}
        />
      </div>
      {grad.type === "linear" && (
        <div>
          <div className="mb-1 flex justify-between text-[10px] text-muted-foreground">
            <span>الزاوية</span>
            <span className="tabular-nums">{grad.angle}°</span>
          </div>
          <input
            type="range"
            dir="ltr"
            min={0}
            max={360}
            value={grad.angle}
            aria-label="الزاوية"
            onChange={(e) => setGradient(grad.from, grad.to, Number(e.target.value))}
            onMouseUp={(e) => setGradient(grad.from, grad.to, Number((e.target as HTMLInputElement).value), true)}
            className="w-full"
          />
        </div>
      )}
      <div>
        <p className="mb-1 text-[10px] font-semibold uppercase text-muted-foreground">تدرّجات</p>
        <div className="grid grid-cols-5 gap-1">
          {GRADIENT_PRESETS.map(([from, to]) => (
            <button
              key={from + to}
              type="button"
              title={`${from} → ${to}`}
              onClick={() => setGradient(from, to, 135, true)}
              className={mergeClassNames(
                "aspect-square rounded border border-white/15",
                from === grad.from && to === grad.to && "ring-2 ring-primary",
              )}
              style={{ background: gradientCss(from, to, 135) }}
            />
          ))}
        </div>
      </div>
    </>
  );
}

function GradientStop({
  label,
  color,
  onInput,
  onDone,
}: {
  label: string;
  color: string;
  onInput: (c: string) => void;
  onDone: () => void;
}) {
  const { hex } = splitHexAlpha(color);
  return (
    <label className="flex items-center gap-1.5">
      <span>{label}</span>
      <span className="relative h-7 w-7 overflow-hidden rounded border border-white/20" style={{ background: color }}>
        <input
          type="color"
          value={hex.length === 7 ? hex : "#ffffff"}
          aria-label={label}
          onChange={(e) => onInput(e.target.value)}
          onBlur={onDone}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
      </span>
    </label>
  );
}
