// A 40 × 20 pill switch: the knob sits on the right and the track takes the accent colour when on.
import { mergeClassNames } from "./classNames";

export interface PillSwitchProps {
  on: boolean;
  onToggle: () => void;
  /** the accessible name, usually the row's label */
  label: string;
  testId?: string;
  className?: string;
}

export function PillSwitch({ on, onToggle, label, testId, className }: PillSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      onClick={onToggle}
      className={mergeClassNames(
        "relative h-5 w-10 shrink-0 rounded-full transition-colors",
        on ? "bg-accent" : "bg-muted-foreground/30",
        className,
      )}
    >
      <span
        className="absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-all"
        style={on ? { right: 2 } : { right: 22 }}
      />
    </button>
  );
}
