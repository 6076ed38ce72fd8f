// A tall strip button: icon (with an optional badge) above a small label; when active with a
// dismiss handler it carries a small red stop button on its corner.
import type { ReactNode } from "react";
import { X } from "lucide-react";
import { mergeClassNames } from "../ui/classNames";

export interface NavRailButtonProps {
  icon: ReactNode;
  label: string;
  onClick?: () => void;
  active?: boolean;
  badge?: ReactNode;
  title?: string;
  onDismiss?: () => void;
}

export function NavRailButton({ icon, label, onClick, active, badge, title, onDismiss }: NavRailButtonProps) {
  const dismissable = Boolean(active && onDismiss);
  return (
    <div className="relative h-full">
      <button
        type="button"
        title={title}
        onClick={onClick}
        data-active={active ? "true" : undefined}
        className={mergeClassNames(
          "flex h-full min-w-16 flex-col items-center justify-center gap-1 rounded-lg px-2 text-muted-foreground transition-colors hover:bg-muted hover:text-foreground",
          active && "bg-accent/10 text-accent",
          dismissable && "bg-accent/20 text-accent ring-1 ring-accent/50",
        )}
      >
        <span className="relative flex items-center justify-center">
          {icon}
          {badge}
        </span>
        <span className="text-[11px] font-medium leading-none">{label}</span>
      </button>
      {dismissable && (
        <button
          type="button"
          title="إيقاف"
          aria-label="إيقاف"
          onClick={(e) => {
            e.stopPropagation();
            onDismiss?.();
          }}
          className="absolute -top-1 -left-1 z-10 flex h-4 w-4 items-center justify-center rounded-full bg-red-600 text-white shadow"
        >
          <X size={10} strokeWidth={3} />
        </button>
      )}
    </div>
  );
}
