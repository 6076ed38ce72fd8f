// The font button's list (suggestions kept by the installed list, then the device's fonts) and
// the font size control.
import { useEffect, useMemo, useRef, useState } from "react";
import { Check, ChevronDown, Minus, Plus } from "lucide-react";
import type { TemplateLayer } from "../content/model";
import { fontStackFor } from "../render/layerText";
import { mergeClassNames } from "../ui/classNames";
import { isAutoFitLayer } from "../render/fitText";
import { EditorPopover } from "../ui/popover";
import { useSystemFonts } from "./systemFonts";

export const FONT_SIZES = [12, 16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96, 112, 128, 160, 200] as const;
export const SUGGESTED_FONTS = [
  "Tajawal",
  "Cairo",
  "Amiri",
  "Almarai",
  "Changa",
  "El Messiri",
  "Lateef",
  "Scheherazade New",
  "Noto Naskh Arabic",
  "Noto Kufi Arabic",
  "Arial",
  "Georgia",
  "Tahoma",
  "Times New Roman",
  "Verdana",
] as const;

export interface FontListModel {
  suggestions: string[];
  device: string[];
  /** Device fonts before the search filters them. */
  deviceCount: number;
}

/** Suggestions and device fonts for an installed list (null: not loaded yet) and a query. */
export function fontListModel(installed: readonly string[] | null, query: string): FontListModel {
  const have = new Set(installed ?? []);
  const keep = installed === null || installed.length === 0;
  const kept = SUGGESTED_FONTS.filter((f) => f === "Tajawal" || keep || have.has(f));
  const keptSet = new Set<string>(kept);
  const device = (installed ?? []).filter((f) => !keptSet.has(f));
  const q = query.trim().toLowerCase();
  const match = (name: string) => name.toLowerCase().includes(q);
  return { suggestions: kept.filter(match), device: device.filter(match), deviceCount: device.length };
}

export function FontList({ current, onPick }: { current: string; onPick: (family: string) => void }) {
  const [installed, setInstalled] = useState<string[] | null>(null);
  const [query, setQuery] = useState("");
  const searchRef = useRef<HTMLInputElement>(null);
  const systemFonts = useSystemFonts();
  useEffect(() => {
    let alive = true;
    searchRef.current?.focus();
    // without a console's list the answer is the one without a host: none installed
    void (systemFonts?.load() ?? Promise.resolve([])).then((list) => alive && setInstalled(list));
    return () => {
      alive = false;
    };
  }, [systemFonts]);
  const model = useMemo(() => fontListModel(installed, query), [installed, query]);
  const row = (name: string) => (
    <button
      key={name}
      type="button"
      data-font-name={name}
      onClick={() => onPick(name)}
      style={{ fontFamily: fontStackFor(name) }}
      className={mergeClassNames(
        "flex h-7 w-full items-center justify-between rounded px-2 text-start text-[13px] hover:bg-muted",
        name === current && "bg-primary/15 text-primary",
      )}
    >
      <span className="truncate">{name}</span>
      {name === current && <Check size={12} />}
    </button>
  );
  const heading = (text: string) => (
    <p className="px-2 pb-1 pt-2 text-[10px] font-semibold text-muted-foreground">{text}</p>
  );
  return (
    <div data-font-list="">
      <input
        ref={searchRef}
        type="text"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        placeholder="بحث عن خط..."
        className="mb-1 h-7 w-full rounded-md border border-border bg-background px-2 text-[12px]"
      />
      <div className="max-h-[300px] overflow-y-auto">
        {model.suggestions.length > 0 && (
          <>
            {heading("مقترحة")}
            {model.suggestions.map(row)}
          </>
        )}
        {installed === null
          ? heading("جارٍ قراءة خطوط الجهاز…")
          : model.deviceCount > 0 && heading(`خطوط الجهاز (${model.deviceCount})`)}
        {model.device.map(row)}
        {installed !== null && model.suggestions.length === 0 && model.device.length === 0 && (
          <p className="px-2 py-3 text-center text-[11px] text-muted-foreground">لا نتائج</p>
        )}
      </div>
    </div>
  );
}

export function FontButton({ layer, update }: { layer: TemplateLayer; update: (p: Partial<TemplateLayer>) => void }) {
  const family = layer.fontFamily ?? "Tajawal";
  return (
    <EditorPopover
      title="الخط"
      width={210}
      label={<span style={{ fontFamily: fontStackFor(family) }}>{family}</span>}
      trailing={<ChevronDown size={12} />}
    >
      {(close) => (
        <FontList
          current={family}
          onPick={(f) => {
            update({ fontFamily: f });
            close();
          }}
        />
      )}
    </EditorPopover>
  );
}

export function FontSizeControl({
  layer,
  update,
  measured,
}: {
  layer: TemplateLayer;
  update: (p: Partial<TemplateLayer>) => void;
  measured: number | undefined;
}) {
  const auto = isAutoFitLayer(layer);
  const size = Math.round(layer.fontSize ?? 72);
  const shown = auto && measured !== undefined ? Math.round(measured) : size;
  return (
    <div className="flex items-center gap-0.5">
      <button
        type="button"
        title="تصغير"
        aria-label="تصغير"
        onClick={() => update({ fontAutoScale: false, fontSize: Math.max(8, shown - 2) })}
        className="flex h-7 w-6 items-center justify-center rounded hover:bg-muted"
      >
        <Minus size={12} />
      </button>
      <EditorPopover
        title={auto ? "حجم الخط: تلقائي — يملأ الإطار" : "حجم الخط"}
        width={150}
        triggerClassName="flex h-7 min-w-[64px] items-center justify-center gap-1 rounded-md px-2 text-[11px] tabular-nums hover:bg-muted"
        triggerContent={
          <>
            <span data-font-size-value="">{auto ? "تلقائي" : size}</span>
            <ChevronDown size={12} />
          </>
        }
      >
        {(close) => (
          <div className="flex max-h-[280px] flex-col overflow-y-auto">
            <button
              type="button"
              onClick={() => {
                update({ fontAutoScale: true });
                close();
              }}
              className="flex items-center justify-between rounded px-2 py-1 text-start hover:bg-muted"
            >
              <span>
                <span className="block text-[12px]">تلقائي</span>
                <span className="block text-[10px] text-muted-foreground">يملأ الإطار</span>
              </span>
              {auto && <Check size={12} />}
            </button>
            <span className="my-1 h-px bg-border" />
            {FONT_SIZES.map((n) => (
              <button
                key={n}
                type="button"
                onClick={() => {
                  update({ fontAutoScale: false, fontSize: n });
                  close();
                }}
                className="flex h-7 items-center justify-between rounded px-2 text-[12px] tabular-nums hover:bg-muted"
              >
                {n}
                {!auto && size === n && <Check size={12} />}
              </button>
            ))}
          </div>
        )}
      </EditorPopover>
      <button
        type="button"
        title="تكبير"
        aria-label="تكبير"
        onClick={() => update({ fontAutoScale: false, fontSize: shown + 2 })}
        className="flex h-7 w-6 items-center justify-center rounded hover:bg-muted"
      >
        <Plus size={12} />
      </button>
    </div>
  );
}
