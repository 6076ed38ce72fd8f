// The live panel's settings: the preset's transition and its template, with the template menu.
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Plus, Trash2 } from "lucide-react";
import type { Template } from "../../content/model";
import { activePresetOf, getPresetTransition, presetTemplateOf, shownTemplate } from "../../content/store";
import { Tooltip } from "../../ui/Tooltip";
import { mergeClassNames } from "../../ui/classNames";
import { TRANSITION_LABELS, TRANSITION_ORDER, TransitionIcon } from "../../render/transitions";
import { TemplateThumbnail } from "../TemplateThumbnail";
import { Checkerboard, MenuRow, SectionHeading, usePanelState, type Popup, type SetPopup } from "./panelParts";

export const TRANSITION_POPUP_WIDTH = 264;

const FIELDS = ["outputPresets", "activePresetId", "templates", "transitionType", "heldBack"] as const;

/** "مستخدم في مشهد واحد — سيصبح بدون قالب" and its plural. */
export function templateUseLine(n: number): string {
  return `مستخدم في ${n === 1 ? "مشهد واحد" : `${n} مشاهد`} — سيصبح بدون قالب`;
}

/** The transition pop-up: fixed under its button, kept inside the window, following resizes and scrolling. */
function TransitionPopup({
  anchor,
  current,
  onChoose,
}: {
  anchor: HTMLElement | null;
  current: string;
  onChoose: (t: (typeof TRANSITION_ORDER)[number]) => void;
}) {
  const [pos, setPos] = useState<{ left: number; top: number; width: number } | null>(null);
  useLayoutEffect(() => {
    if (!anchor) return;
    const place = () => {
      const r = anchor.getBoundingClientRect();
      const width = Math.min(TRANSITION_POPUP_WIDTH, window.innerWidth - 16);
      let left = r.right - width;
      left = Math.min(left, window.innerWidth - 8 - width);
      left = Math.max(8, left);
      setPos({ left, top: r.bottom + 4, width });
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor]);
  if (!pos) return null;
  return createPortal(
    <div
      data-popup="transition"
      dir="rtl"
      role="menu"
      className="fixed z-[300] grid grid-cols-3 gap-1 rounded-xl border border-border bg-card p-2 text-card-foreground shadow-2xl"
      style={{ left: pos.left, top: pos.top, width: pos.width }}
    >
      {TRANSITION_ORDER.map((t) => (
        <button
          key={t}
          type="button"
          role="menuitem"
          onClick={() => onChoose(t)}
          className={mergeClassNames(
            "flex flex-col items-center gap-1 rounded-lg px-1 py-2 text-[11px] hover:bg-muted",
            t === current && "bg-primary/15 text-primary",
          )}
        >
          <TransitionIcon type={t} size={20} />
          {TRANSITION_LABELS[t]}
        </button>
      ))}
    </div>,
    document.body,
  );
}

function TemplateDeleteConfirm({
  template,
  users,
  onDelete,
  onCancel,
}: {
  template: Template;
  users: number;
  onDelete: () => void;
  onCancel: () => void;
}) {
  return (
    <div role="alertdialog" className="rounded-md bg-red-600/15 p-2 text-[12px] text-red-500">
      <p className="font-semibold">حذف «{template.name}»؟</p>
      {users > 0 && <p className="mt-0.5 text-[11px]">{templateUseLine(users)}</p>}
      <div className="mt-2 flex gap-1.5">
        <button
          type="button"
          onClick={onDelete}
          className="h-6 flex-1 rounded bg-red-600 text-[11.5px] font-semibold text-white"
        >
          حذف
        </button>
        <button type="button" onClick={onCancel} className="h-6 flex-1 rounded bg-muted text-[11.5px] text-foreground">
          إلغاء
        </button>
      </div>
    </div>
  );
}

export const SettingsSection = memo(function SettingsSection({
  popup,
  setPopup,
}: {
  popup: Popup;
  setPopup: SetPopup;
}) {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const template = presetTemplateOf(s, preset);
  const transition = getPresetTransition(preset, s.transitionType);
  const [confirmTemplateId, setConfirmTemplateId] = useState<string | null>(null);
  const transitionButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (popup !== "template") setConfirmTemplateId(null);
  }, [popup]);
  const toggle = (p: Exclude<Popup, null>) => setPopup((cur) => (cur === p ? null : p));

  return (
    <div data-tour="col3-settings-section">
      <SectionHeading
        title="الإعدادات"
        link={template ? "تحرير القالب" : undefined}
        onLink={template ? () => s.setEditingTemplate(template.id) : undefined}
      />
      <div className="relative flex gap-2 px-3">
        <div className="min-w-0 flex-1" data-popup="transition">
          <button
            ref={transitionButton}
            type="button"
            data-testid="transition-picker"
            onClick={() => toggle("transition")}
            className="flex h-11 w-full items-center gap-2 overflow-hidden rounded-lg border border-border bg-card px-2.5 text-right"
          >
            <TransitionIcon type={transition} size={18} />
            <span className="flex min-w-0 flex-col leading-tight">
              <span className="truncate text-[10px] text-muted-foreground">الانتقال</span>
              <span className="truncate text-[12.5px] font-semibold">
                {TRANSITION_LABELS[transition] ?? TRANSITION_LABELS.rise}
              </span>
            </span>
          </button>
          {popup === "transition" && (
            <TransitionPopup
              anchor={transitionButton.current}
              current={transition}
              onChoose={(t) => {
                if (preset) s.setPresetTransition(preset.id, t);
                else s.setTransitionType(t);
                setPopup(null);
              }}
            />
          )}
        </div>
        {preset && (
          <div className="min-w-0 flex-1" data-popup="template">
            <button
              type="button"
              data-testid="template-picker"
              onClick={() => toggle("template")}
              className="flex h-11 w-full items-center gap-2 overflow-hidden rounded-lg border border-border bg-card px-2.5 text-right"
            >
              <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                {template ? <TemplateThumbnail template={shownTemplate(s, template)!} /> : <Checkerboard />}
              </span>
              <span className="flex min-w-0 flex-col leading-tight">
                <span className="truncate text-[10px] text-muted-foreground">القالب</span>
                <span className="truncate text-[12.5px] font-semibold">{template ? template.name : "بدون قالب"}</span>
              </span>
            </button>
            {popup === "template" && (
              <div
                role="menu"
                className="absolute top-full right-3 left-3 z-50 mt-1 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
              >
                <MenuRow
                  key="none"
                  onClick={() => {
                    s.updateOutputPreset(preset.id, { templateId: null });
                    setPopup(null);
                  }}
                  checked={!template}
                >
                  <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                    <Checkerboard />
                  </span>
                  <span className="flex-1">بدون قالب</span>
                </MenuRow>
                {s.templates.map((t) =>
                  confirmTemplateId === t.id ? (
                    <TemplateDeleteConfirm
                      key={t.id}
                      template={t}
                      users={s.outputPresets.filter((p) => p.templateId === t.id).length}
                      onDelete={() => {
                        s.deleteTemplate(t.id);
                        setPopup(null);
                      }}
                      onCancel={() => setConfirmTemplateId(null)}
                    />
                  ) : (
                    <div key={t.id} className="group relative flex items-center">
                      <MenuRow
                        key={t.id}
                        onClick={() => {
                          s.updateOutputPreset(preset.id, { templateId: t.id, layerVisibility: {} });
                          setPopup(null);
                        }}
                        checked={preset.templateId === t.id}
                      >
                        <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                          <TemplateThumbnail template={shownTemplate(s, t)!} />
                        </span>
                        <span className="min-w-0 flex-1 truncate">{t.name}</span>
                      </MenuRow>
                      <Tooltip content="حذف القالب" side="left">
                        <button
                          type="button"
                          aria-label="حذف القالب"
                          onClick={() => setConfirmTemplateId(t.id)}
                          className="absolute left-7 hidden h-6 w-6 items-center justify-center rounded text-red-500 group-focus-within:flex group-hover:flex hover:bg-red-500/15"
                        >
                          <Trash2 size={12} />
                        </button>
                      </Tooltip>
                    </div>
                  ),
                )}
                <div className="my-1 h-px bg-border" />
                <MenuRow
                  key="new"
                  onClick={() => {
                    s.addTemplate();
                    setPopup(null);
                  }}
                >
                  <Plus size={14} className="shrink-0" />
                  <span className="flex-1">إنشاء قالب جديد</span>
                </MenuRow>
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
});
