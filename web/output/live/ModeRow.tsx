// The live panel's font and screen-mode row, and the notes a mode other than "current" shows.
import { memo } from "react";
import { AnimatePresence, motion } from "framer-motion";
import type { ScreenMode } from "../../content/model";
import { Tooltip } from "../../ui/Tooltip";
import { mergeClassNames } from "../../ui/classNames";
import { BlackScreenIcon, CurrentContentIcon, DefaultScreenIcon } from "../screenTargets";
import { activePresetOf, presetTemplateOf } from "../../content/store";
import { TipLines, usePanelState } from "./panelParts";

const FIELDS = ["outputPresets", "activePresetId", "templates", "fontAutoScale"] as const;

const MODES: readonly { mode: ScreenMode; name: string; key: string; Icon: typeof BlackScreenIcon }[] = [
  { mode: "black", name: "شاشة سوداء", key: "1", Icon: BlackScreenIcon },
  { mode: "default", name: "الشاشة الافتراضية", key: "2", Icon: DefaultScreenIcon },
  { mode: "current", name: "المحتوى الحالي", key: "3", Icon: CurrentContentIcon },
];

const FONT_STEPS = [
  { label: "تكبير الخط", key: "+", delta: 4, glyph: "A+" },
  { label: "تصغير الخط", key: "-", delta: -4, glyph: "A−" },
];

export const ModeRow = memo(function ModeRow() {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const template = presetTemplateOf(s, preset);
  const mode: ScreenMode = preset?.screenMode ?? "current";
  const autoFit = preset?.fontAutoScale ?? s.fontAutoScale;

  return (
    <>
      {/* The two groups wrap under each other in a narrow column */}
      <div className="flex flex-wrap items-center justify-between gap-1 px-3 pt-2">
        <div className="flex items-center gap-1">
          <Tooltip
            content={
              autoFit ? (
                <TipLines title="الخط التلقائي مفعّل" keyHint="*" line="اضغط لإيقافه" />
              ) : (
                <TipLines title="الخط التلقائي" keyHint="*" line="ملاءمة الحجم تلقائياً" />
              )
            }
            side="bottom"
          >
            <button
              type="button"
              aria-label="الخط التلقائي"
              aria-pressed={autoFit}
              disabled={!preset}
              onClick={() => {
                if (!preset) return;
                s.setPresetFontAutoScale(preset.id, !autoFit);
              }}
              className="flex h-8 w-8 flex-col items-center justify-center rounded-lg border border-border bg-card disabled:opacity-40"
            >
              <span className="text-[14px] leading-none font-bold">A</span>
              <span
                className={mergeClassNames(
                  "mt-0.5 h-0.5 w-4 rounded",
                  autoFit ? "bg-primary" : "bg-muted-foreground/30",
                )}
              />
            </button>
          </Tooltip>
          {FONT_STEPS.map((b) => (
            <Tooltip key={b.label} content={<TipLines title={b.label} keyHint={b.key} />} side="bottom">
              <button
                type="button"
                aria-label={b.label}
                disabled={!preset}
                onClick={() => {
                  if (!preset) return;
                  s.bumpPresetFontSize(preset.id, b.delta);
                }}
                className="flex h-8 w-8 items-center justify-center rounded-lg border border-border bg-card text-[12px] font-bold disabled:opacity-40"
              >
                <span dir="ltr">{b.glyph}</span>
              </button>
            </Tooltip>
          ))}
        </div>
        <div className="flex items-center gap-1">
          {MODES.map(({ mode: m, name, key, Icon }) => (
            <Tooltip
              key={m}
              content={<TipLines title={name} keyHint={`⌘${key}`} line="نقرتان: تطبيق على جميع المشاهد" />}
              side="bottom"
            >
              <button
                type="button"
                aria-label={name}
                aria-pressed={mode === m}
                disabled={!preset}
                onClick={() => preset && s.setPresetScreenMode(preset.id, m)}
                onDoubleClick={() => s.setAllPresetsScreenMode(m)}
                className={mergeClassNames(
                  "flex h-8 w-8 items-center justify-center rounded-lg border disabled:opacity-40",
                  mode === m
                    ? "border-primary/60 bg-primary/15 text-primary"
                    : "border-border bg-card text-muted-foreground",
                )}
              >
                <Icon size={18} />
              </button>
            </Tooltip>
          ))}
        </div>
      </div>
      <AnimatePresence initial={false}>
        {preset && mode !== "current" && (
          <motion.div
            key="mode-note"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.18 }}
            className="overflow-hidden px-3"
          >
            <p
              data-testid="mode-note"
              className="mt-2 rounded-md bg-amber-500/15 px-2.5 py-1.5 text-[11.5px] text-amber-500"
            >
              ما تراه هنا لا يطابق ما يُعرض على الشاشة
            </p>
          </motion.div>
        )}
        {preset && mode === "default" && !template?.defaultImageUrl && (
          <motion.div
            key="default-note"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.18 }}
            className="overflow-hidden px-3"
          >
            <p
              data-testid="default-image-note"
              className="mt-1.5 rounded-md bg-red-500/15 px-2.5 py-1.5 text-[11.5px] text-red-500"
            >
              لا توجد صورة افتراضية في القالب —{" "}
              {template && (
                <button type="button" onClick={() => s.setEditingTemplate(template.id)} className="font-bold underline">
                  أضف الآن
                </button>
              )}
            </p>
          </motion.div>
        )}
      </AnimatePresence>
    </>
  );
});
