// Small pieces the live panel's rows share: the pop-up they may open, the store read they make,
// the menu row, the section heading and the tooltip lines.
import type { ReactNode } from "react";
import { Check, X } from "lucide-react";
import { useStoreFields } from "../../content/store/useFields";
import { mergeClassNames } from "../../ui/classNames";

/** The one pop-up open in the panel at a time. */
export const POPUPS = ["target", "transition", "template", "canvas"] as const;
export type Popup = (typeof POPUPS)[number] | null;
export type SetPopup = (next: Popup | ((current: Popup) => Popup)) => void;

export const REMOTE_LABEL = "الشاشة عن بُعد";

/** The store as a row sees it: the row renders again when one of its fields changes. */
export const usePanelState = useStoreFields;

export function TipLines({ title, keyHint, line }: { title: string; keyHint?: string; line?: string }) {
  return (
    <div className="flex flex-col gap-0.5 text-right">
      <div className="flex items-center gap-2">
        <span className="font-semibold">{title}</span>
        {keyHint && (
          <kbd dir="ltr" className="rounded bg-muted px-1 text-[10px]">
            {keyHint}
          </kbd>
        )}
      </div>
      {line && <span className="text-[11px] opacity-75">{line}</span>}
    </div>
  );
}

export function Checkerboard() {
  return (
    <span
      className="relative flex h-full w-full items-center justify-center"
      style={{ background: "repeating-conic-gradient(#555 0% 25%, #333 0% 50%) 50% / 8px 8px" }}
    >
      <X size={12} className="text-white/70" />
    </span>
  );
}

export function SectionHeading({
  title,
  link,
  onLink,
  tour,
}: {
  title: string;
  link?: string;
  onLink?: () => void;
  tour?: string;
}) {
  return (
    <div className="flex items-center justify-between px-3 pt-3 pb-1.5" data-tour={tour}>
      <h3 className="t-micro text-muted-foreground">{title}</h3>
      {link && onLink && (
        <button type="button" onClick={onLink} className="t-micro text-primary hover:underline">
          {link}
        </button>
      )}
    </div>
  );
}

export function MenuRow({
  children,
  onClick,
  checked,
  disabled,
  used,
}: {
  children: ReactNode;
  onClick: () => void;
  checked?: boolean;
  disabled?: boolean;
  used?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onClick={onClick}
      className={mergeClassNames(
        "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-right text-[12.5px] hover:bg-muted disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent",
        checked && "text-primary",
      )}
    >
      {children}
      {used && <span className="text-[10px] text-muted-foreground">مستخدم</span>}
      <span className="w-3.5 shrink-0">{checked && <Check size={14} />}</span>
    </button>
  );
}
