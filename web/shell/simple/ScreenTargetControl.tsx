// The simple layout's screen-target menu beside the search box.
import { useRef, useState } from "react";
import { Check, ChevronDown } from "lucide-react";
import { activePresetOf, useAppStore } from "../../content/store";
import {
  MONITOR_TARGET_ICON,
  SCREEN_TARGET_CHOICES,
  screenTargetIcon,
  screenTargetLabel,
} from "../../output/screenTargets";
import { mergeClassNames } from "../../ui/classNames";
import { useOutsidePress } from "../../ui/outsidePress";
import { chooseScreenTarget } from "../simpleActions";

export function ScreenTargetControl({ onRemoteScreen }: { onRemoteScreen: () => void }) {
  const preset = useAppStore((s) => activePresetOf(s));
  const monitors = useAppStore((s) => s.connectedMonitors);
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const target = preset?.screenTarget ?? "none";

  useOutsidePress(
    true,
    (t) => !!ref.current && t instanceof Node && !ref.current.contains(t),
    () => setOpen(false),
  );

  const choose = (value: string) => {
    setOpen(false);
    if (chooseScreenTarget(value)) onRemoteScreen();
  };
  const rows = [
    ...SCREEN_TARGET_CHOICES.map((c) => ({ value: c.value, label: c.label, Icon: c.icon })),
    ...monitors.map((m) => ({ value: m.id, label: m.label, Icon: MONITOR_TARGET_ICON })),
  ];
  return (
    <div ref={ref} className="relative" data-tour-simple="screen">
      <button
        type="button"
        data-testid="screen-target-button"
        onClick={() => {
          void useAppStore
            .getState()
            .refreshConnectedMonitors()
            .catch(() => {});
          setOpen((o) => !o);
        }}
        className="flex h-9 items-center gap-1.5 rounded-md px-2 text-[12px] text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        {screenTargetIcon(target, 14)}
        <span className="max-w-[120px] truncate" data-testid="screen-target-label">
          {screenTargetLabel(target, monitors)}
        </span>
        <ChevronDown size={13} className={mergeClassNames("transition-transform", open && "rotate-180")} />
      </button>
      {open ? (
        <div
          role="menu"
          data-testid="screen-target-menu"
          className="absolute left-0 top-full z-50 mt-1 min-w-[180px] rounded-lg border border-border bg-card p-1 text-[12px] text-card-foreground shadow-xl"
        >
          <p className="px-2 py-1 t-micro text-muted-foreground">شاشة العرض</p>
          {rows.map(({ value, label, Icon }) => (
            <button
              key={value}
              type="button"
              role="menuitem"
              data-target={value}
              onClick={() => choose(value)}
              className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-right hover:bg-muted"
            >
              <Icon size={14} />
              <span className="flex-1">{label}</span>
              {value === target ? <Check size={13} className="text-primary" /> : <span className="w-[13px]" />}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
