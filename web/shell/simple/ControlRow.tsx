// The simple layout's row of font and screen-mode buttons for the active preset.
import type { ComponentType } from "react";
import { AArrowDown, AArrowUp } from "lucide-react";
import type { ScreenMode } from "../../content/model";
import { activePresetOf, useAppStore } from "../../content/store";
import { BlackScreenIcon, CurrentContentIcon, DefaultScreenIcon } from "../../output/screenTargets";
import { mergeClassNames } from "../../ui/classNames";

const SCREEN_MODES: readonly { mode: ScreenMode; title: string; Icon: ComponentType<{ size?: number }> }[] = [
  { mode: "black", title: "شاشة سوداء", Icon: BlackScreenIcon },
  { mode: "default", title: "الشاشة الافتراضية", Icon: DefaultScreenIcon },
  { mode: "current", title: "المحتوى الحالي", Icon: CurrentContentIcon },
];

const ROW_BUTTON =
  "flex h-10 w-10 items-center justify-center rounded-lg border border-border bg-card text-muted-foreground transition-colors hover:text-foreground disabled:pointer-events-none disabled:opacity-40";

export function ControlRow() {
  const preset = useAppStore((s) => activePresetOf(s));
  const storeAuto = useAppStore((s) => s.fontAutoScale);
  const disabled = !preset;
  const auto = preset ? (preset.fontAutoScale ?? storeAuto) : storeAuto;
  const mode = preset?.screenMode ?? "current";
  const s = () => useAppStore.getState();
  return (
    <div className="flex items-center justify-between" dir="ltr" data-testid="simple-controls">
      <div className="flex gap-1.5">
        <button
          type="button"
          disabled={disabled}
          title={auto ? "خط تلقائي (مفعّل) — اضغط لإيقاف" : "خط تلقائي (موقوف) — اضغط لتفعيل"}
          onClick={() => preset && s().setPresetFontAutoScale(preset.id, !auto)}
          className={ROW_BUTTON}
        >
          <span className="flex flex-col items-center leading-none">
            <span className="text-[15px] font-bold">A</span>
            <span
              className={mergeClassNames(
                "mt-0.5 h-[2px] w-3 rounded-full",
                auto ? "bg-primary" : "bg-muted-foreground/40",
              )}
            />
          </span>
        </button>
        <button
          type="button"
          disabled={disabled}
          title="تكبير الخط (⌘+)"
          onClick={() => preset && s().bumpPresetFontSize(preset.id, 4)}
          className={ROW_BUTTON}
        >
          <AArrowUp size={17} />
        </button>
        <button
          type="button"
          disabled={disabled}
          title="تصغير الخط (⌘-)"
          onClick={() => preset && s().bumpPresetFontSize(preset.id, -4)}
          className={ROW_BUTTON}
        >
          <AArrowDown size={17} />
        </button>
      </div>
      <div className="flex gap-1.5">
        {SCREEN_MODES.map(({ mode: m, title, Icon }) => (
          <button
            key={m}
            type="button"
            disabled={disabled}
            title={title}
            data-screen-mode={m}
            aria-pressed={mode === m}
            onClick={() => preset && s().setPresetScreenMode(preset.id, m)}
            onDoubleClick={() => preset && s().setAllPresetsScreenMode(m)}
            className={mergeClassNames(ROW_BUTTON, mode === m && preset && "border-primary bg-primary/15 text-primary")}
          >
            <Icon size={18} />
          </button>
        ))}
      </div>
    </div>
  );
}
