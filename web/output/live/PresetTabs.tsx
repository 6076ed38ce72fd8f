// The row of scene tabs: select, rename, delete (with a question first) and add presets.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { Pencil, Plus, Trash2 } from "lucide-react";
import type { OutputPreset } from "../../content/model";
import { useAppStore } from "../../content/store";
import { openContextMenu } from "../../ui/contextMenu";
import { requireOnline } from "../../notice/online";
import { LiveBadge } from "../../ui/LiveBadge";
import { mergeClassNames } from "../../ui/classNames";
import { useOutsidePress } from "../../ui/outsidePress";
import { usePopoverGroup } from "../../ui/popover";
import { REMOTE_SCREEN_TARGET } from "../screenTargets";

export const RENAME_SELECT_DELAY_MS = 30;

/** The delete question is one of the page's pop-ups: opening it closes the others, and theirs it. */
const QUESTION = ["delete"] as const;

function RenameInput({ preset, onDone }: { preset: OutputPreset; onDone: () => void }) {
  const rename = useAppStore((s) => s.renameOutputPreset);
  const [text, setText] = useState(preset.name);
  const ref = useRef<HTMLInputElement>(null);
  const finished = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    const timer = setTimeout(() => ref.current?.select(), RENAME_SELECT_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    const name = text.trim();
    if (commit && name) rename(preset.id, name);
    onDone();
  };
  return (
    <input
      ref={ref}
      value={text}
      aria-label="اسم المشهد"
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
      className="h-6 w-24 rounded border border-ring bg-input px-1.5 text-[12px] outline-none"
    />
  );
}

export function PresetTabs() {
  const presets = useAppStore((s) => s.outputPresets);
  const activePresetId = useAppStore((s) => s.activePresetId);
  const setActivePreset = useAppStore((s) => s.setActivePreset);
  const addOutputPreset = useAppStore((s) => s.addOutputPreset);
  const removeOutputPreset = useAppStore((s) => s.removeOutputPreset);
  const togglePresetLive = useAppStore((s) => s.togglePresetLive);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [question, setQuestion] = usePopoverGroup(QUESTION);
  const [askedId, setAskedId] = useState<string | null>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const several = presets.length > 1;
  const ask = (id: string) => {
    setAskedId(id);
    setQuestion("delete");
  };
  const closeQuestion = () => setQuestion(null);

  useOutsidePress(question !== null, (t) => !popoverRef.current?.contains(t as Node), closeQuestion);

  const confirming = question ? presets.find((p) => p.id === askedId) : undefined;

  const onContextMenu = (e: ReactMouseEvent, preset: OutputPreset) => {
    openContextMenu(e, [
      preset.isLive
        ? { label: "إيقاف البث", danger: true, onSelect: () => togglePresetLive(preset.id) }
        : {
            label: "بث الشاشة",
            disabled: preset.screenTarget === "none",
            onSelect: () => {
              if (preset.screenTarget === REMOTE_SCREEN_TARGET && !requireOnline("الشاشة عن بُعد")) return;
              togglePresetLive(preset.id);
            },
          },
      "separator",
      { label: "تسمية", onSelect: () => setRenamingId(preset.id) },
      {
        label: "حذف المشهد",
        danger: true,
        confirm: "اضغط مرة أخرى للحذف",
        disabled: !several,
        onSelect: () => removeOutputPreset(preset.id),
      },
    ]);
  };

  return (
    <div className="relative shrink-0 px-3" data-tour="col3-screens">
      <div dir="rtl" className="flex items-center gap-1 overflow-x-auto pb-1">
        {presets.map((preset) => {
          const active = preset.id === activePresetId;
          return (
            <div
              key={preset.id}
              role="tab"
              aria-selected={active}
              data-preset-id={preset.id}
              onClick={() => setActivePreset(preset.id)}
              onContextMenu={(e) => onContextMenu(e, preset)}
              className={mergeClassNames(
                "group flex h-8 shrink-0 cursor-pointer items-center gap-1.5 rounded-lg border px-2.5 text-[12.5px] font-semibold whitespace-nowrap transition-colors",
                active
                  ? "border-primary/50 bg-primary/15 text-foreground"
                  : "border-transparent text-muted-foreground hover:bg-muted hover:text-foreground",
              )}
            >
              {preset.isLive && <LiveBadge size="xs" title="مباشر" />}
              {renamingId === preset.id ? (
                <RenameInput preset={preset} onDone={() => setRenamingId(null)} />
              ) : (
                <span>{preset.name}</span>
              )}
              {active && renamingId !== preset.id && (
                <span className="hidden items-center gap-0.5 group-hover:flex group-focus-within:flex">
                  <button
                    type="button"
                    aria-label="تسمية"
                    onClick={(e) => {
                      e.stopPropagation();
                      setRenamingId(preset.id);
                    }}
                    className="flex h-5 w-5 items-center justify-center rounded text-muted-foreground hover:text-foreground"
                  >
                    <Pencil size={11} />
                  </button>
                  {several && (
                    <button
                      type="button"
                      aria-label="حذف المشهد"
                      onClick={(e) => {
                        e.stopPropagation();
                        ask(preset.id);
                      }}
                      className="flex h-5 w-5 items-center justify-center rounded text-red-500 hover:bg-red-500/15"
                    >
                      <Trash2 size={11} />
                    </button>
                  )}
                </span>
              )}
            </div>
          );
        })}
        <button
          type="button"
          aria-label="إضافة مشهد"
          onClick={() => addOutputPreset()}
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-muted-foreground hover:bg-muted hover:text-foreground"
        >
          <Plus size={15} />
        </button>
      </div>
      {confirming && (
        <div
          ref={popoverRef}
          dir="rtl"
          role="alertdialog"
          className="absolute top-full right-3 z-50 mt-1 w-60 rounded-lg border border-border bg-card p-3 text-card-foreground shadow-xl"
        >
          <p className="text-[12.5px]">هل تريد حذف "{confirming.name}"؟</p>
          <div className="mt-2.5 flex gap-2">
            <button
              type="button"
              onClick={() => {
                removeOutputPreset(confirming.id);
                closeQuestion();
              }}
              className="h-7 flex-1 rounded-md bg-red-600 text-[12px] font-semibold text-white"
            >
              حذف
            </button>
            <button
              type="button"
              onClick={closeQuestion}
              className="h-7 flex-1 rounded-md bg-muted text-[12px] font-semibold"
            >
              إلغاء
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
