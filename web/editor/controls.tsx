// Small controls of the editor's toolbar and panels.
import { useEffect, useState, type ReactNode } from "react";
import { Check, ChevronDown, Droplet, Minus, Plus } from "lucide-react";
import { mergeClassNames } from "../ui/classNames";
import { EditorPopover } from "../ui/popover";

export function Divider() {
  return <span aria-hidden className="mx-0.5 h-5 w-px shrink-0 bg-border" />;
}

export function ToolbarButton({
  title,
  onClick,
  active,
  danger,
  disabled,
  children,
}: {
  title: string;
  onClick: () => void;
  active?: boolean;
  danger?: boolean;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      onClick={onClick}
      className={mergeClassNames(
        "flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-foreground/80 hover:bg-muted disabled:opacity-40",
        active && "bg-primary/15 text-primary",
        danger && "text-red-500 hover:bg-red-500/15",
      )}
    >
      {children}
    </button>
  );
}

const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));
const oneDecimal = (v: number) => String(Math.round(v * 10) / 10);

/** A typed number, or null for a text that is no number (which changes nothing). */
export function parseTyped(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

function NumberField({
  value,
  min,
  max,
  onChange,
  label,
  width = "w-12",
}: {
  value: number;
  min: number;
  max: number;
  onChange: (v: number) => void;
  label: string;
  width?: string;
}) {
  const [text, setText] = useState(oneDecimal(value));
  useEffect(() => setText(oneDecimal(value)), [value]);
  return (
    <input
      type="text"
      inputMode="decimal"
      dir="ltr"
      aria-label={label}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const n = parseTyped(e.target.value);
        if (n !== null) onChange(clamp(n, min, max));
      }}
      onBlur={() => setText(oneDecimal(value))}
      className={mergeClassNames(
        "h-6 rounded border border-border bg-background px-1 text-center text-[11px] tabular-nums",
        width,
      )}
    />
  );
}

export function NumberStepper({
  value,
  onChange,
  min,
  max,
  step = 1,
  suffix,
  label = "القيمة",
}: {
  value: number;
  onChange: (v: number) => void;
  min: number;
  max: number;
  step?: number;
  suffix?: string;
  label?: string;
}) {
  return (
    <div className="flex items-center gap-1" dir="ltr">
      <button
        type="button"
        aria-label="إنقاص"
        onClick={() => onChange(clamp(value - step, min, max))}
        className="flex h-6 w-6 items-center justify-center rounded hover:bg-muted"
      >
        <Minus size={12} />
      </button>
      <NumberField value={value} min={min} max={max} onChange={onChange} label={label} />
      <button
        type="button"
        aria-label="زيادة"
        onClick={() => onChange(clamp(value + step, min, max))}
        className="flex h-6 w-6 items-center justify-center rounded hover:bg-muted"
      >
        <Plus size={12} />
      </button>
      {suffix && <span className="text-[10px] text-muted-foreground">{suffix}</span>}
    </div>
  );
}

export function OpacityControl({ value, onChange }: { value: number; onChange: (v: number) => void }) {
  return (
    <div className="flex items-center gap-0.5" title="الشفافية" dir="ltr">
      <Droplet size={13} className="text-muted-foreground" />
      <button
        type="button"
        aria-label="إنقاص"
        onClick={() => onChange(clamp(value - 10, 0, 100))}
        className="flex h-6 w-5 items-center justify-center rounded hover:bg-muted"
      >
        <Minus size={11} />
      </button>
      <NumberField value={value} min={0} max={100} onChange={onChange} label="الشفافية" width="w-10" />
      <button
        type="button"
        aria-label="زيادة"
        onClick={() => onChange(clamp(value + 10, 0, 100))}
        className="flex h-6 w-5 items-center justify-center rounded hover:bg-muted"
      >
        <Plus size={11} />
      </button>
    </div>
  );
}

export interface Option<T extends string> {
  value: T;
  label: ReactNode;
  title?: string;
}

export function SegmentedControl<T extends string>({
  value,
  options,
  onChange,
}: {
  value: T;
  options: readonly Option<T>[];
  onChange: (v: T) => void;
}) {
  return (
    <div role="radiogroup" className="flex w-full rounded-md bg-muted p-0.5">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          title={o.title}
          aria-label={o.title}
          onClick={() => onChange(o.value)}
          className={mergeClassNames(
            "flex h-6 flex-1 items-center justify-center rounded text-[11px]",
            o.value === value ? "bg-background text-foreground shadow-sm" : "text-muted-foreground",
          )}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function SelectPopover<T extends string>({
  title,
  value,
  options,
  onChange,
  fullWidth,
}: {
  title: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (v: T) => void;
  fullWidth?: boolean;
}) {
  const current = options.find((o) => o.value === value);
  return (
    <EditorPopover
      title={title}
      width={180}
      triggerClassName={mergeClassNames(
        "flex h-7 items-center justify-between gap-1 rounded-md border border-border bg-background px-2 text-[11px]",
        fullWidth && "w-full",
      )}
      triggerContent={
        <>
          <span>{current?.label ?? value}</span>
          <ChevronDown size={12} />
        </>
      }
    >
      {(close) => (
        <div className="flex flex-col">
          {options.map((o) => (
            <button
              key={o.value}
              type="button"
              onClick={() => {
                onChange(o.value);
                close();
              }}
              className={mergeClassNames(
                "flex h-7 items-center justify-between rounded px-2 text-[12px] hover:bg-muted",
                o.value === value && "text-primary",
              )}
            >
              {o.label}
              {o.value === value && <Check size={12} />}
            </button>
          ))}
        </div>
      )}
    </EditorPopover>
  );
}

export function SettingSwitch({
  label,
  hint,
  checked,
  onChange,
}: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (v: boolean) => void;
}) {
  const id = `switch-${label.length}-${label.charCodeAt(0)}`;
  return (
    <div className="flex items-start justify-between gap-2">
      <div className="min-w-0">
        <p id={id} className="text-[11.5px] font-medium">
          {label}
        </p>
        {hint && <p className="mt-0.5 text-[10px] leading-snug text-muted-foreground">{hint}</p>}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={id}
        onClick={() => onChange(!checked)}
        className={mergeClassNames(
          "relative h-5 w-9 shrink-0 rounded-full transition-colors",
          checked ? "bg-primary" : "bg-muted-foreground/30",
        )}
      >
        <span
          className="absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-all"
          style={{ right: checked ? 2 : 18 }}
        />
      </button>
    </div>
  );
}
