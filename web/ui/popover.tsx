// Popovers (the template editor's toolbar and pickers, the live panel's pop-ups): one registry per
// page with nesting depths, the trigger and its panel in the document body, and the dismisser that
// closes them on a press elsewhere.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { AnimatePresence, motion } from "framer-motion";
import { mergeClassNames } from "./classNames";

interface OpenPopover {
  id: number;
  depth: number;
}

/** The page's open popovers; a popover opened inside another's content is one level deeper. */
export class PopoverRegistry {
  private list: OpenPopover[] = [];
  private listeners = new Set<() => void>();
  private next = 1;

  newId(): number {
    return this.next++;
  }
  open(): readonly OpenPopover[] {
    return this.list;
  }
  isOpen(id: number): boolean {
    return this.list.some((p) => p.id === id);
  }
  /** Opens at this depth: every popover at the same depth or deeper closes first. */
  show(id: number, depth: number): void {
    this.set([...this.list.filter((p) => p.depth < depth), { id, depth }]);
  }
  /** Closes this popover and everything opened from inside it. */
  hide(id: number): void {
    const me = this.list.find((p) => p.id === id);
    if (!me) return;
    this.set(this.list.filter((p) => p.depth < me.depth));
  }
  closeAll(): void {
    if (this.list.length > 0) this.set([]);
  }
  subscribe = (fn: () => void) => {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  };
  private set(list: OpenPopover[]): void {
    this.list = list;
    for (const fn of this.listeners) fn();
  }
}

export const popovers = new PopoverRegistry();
const DepthContext = createContext(0);

export const POPOVER_PANEL_ATTR = "data-editor-popover";
export const POPOVER_TRIGGER_ATTR = "data-editor-popover-trigger";

/**
 * A group of named pop-ups that draw their own trigger and panel, open one at a time through the
 * registry: the name of the open one (null for none) and its setter, which takes a name, null or
 * an update of the current name. They close when the component goes.
 */
export function usePopoverGroup<N extends string>(
  names: readonly N[],
): [N | null, (next: N | null | ((current: N | null) => N | null)) => void] {
  const [ids] = useState(() => new Map(names.map((n) => [n, popovers.newId()] as const)));
  const openName = useCallback(() => {
    for (const [n, id] of ids) if (popovers.isOpen(id)) return n;
    return null;
  }, [ids]);
  const current = useSyncExternalStore(popovers.subscribe, openName);
  const set = useCallback(
    (next: N | null | ((current: N | null) => N | null)) => {
      const was = openName();
      const name = typeof next === "function" ? next(was) : next;
      if (name === was) return;
      if (name === null) popovers.hide(ids.get(was as N)!);
      else popovers.show(ids.get(name)!, 0);
    },
    [ids, openName],
  );
  useEffect(
    () => () => {
      for (const id of ids.values()) popovers.hide(id);
    },
    [ids],
  );
  return [current, set];
}

/** Fixed place of a panel under its trigger, kept inside the window. */
export function placePopover(
  trigger: { bottom: number; right: number },
  width: number,
  windowWidth: number,
): { top: number; left: number } {
  const left = Math.min(Math.max(8, trigger.right - width), windowWidth - width - 8);
  return { top: trigger.bottom + 6, left: Math.max(8, left) };
}

export interface EditorPopoverProps {
  icon?: ReactNode;
  title: string;
  label?: ReactNode;
  trailing?: ReactNode;
  active?: boolean;
  width?: number;
  triggerClassName?: string;
  /** Replaces the standard trigger face (the colour button's dot). */
  triggerContent?: ReactNode;
  children: ReactNode | ((close: () => void) => ReactNode);
}

export function EditorPopover({
  icon,
  title,
  label,
  trailing,
  active,
  width = 232,
  triggerClassName,
  triggerContent,
  children,
}: EditorPopoverProps) {
  const depth = useContext(DepthContext);
  const [id] = useState(() => popovers.newId());
  const open = useSyncExternalStore(popovers.subscribe, () => popovers.isOpen(id));
  const triggerRef = useRef<HTMLButtonElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const close = useCallback(() => popovers.hide(id), [id]);

  useEffect(() => () => popovers.hide(id), [id]);

  const measure = useCallback(() => {
    const r = triggerRef.current?.getBoundingClientRect();
    if (r) setPlace(placePopover(r, width, window.innerWidth));
  }, [width]);
  useLayoutEffect(() => {
    if (!open) return;
    measure();
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [open, measure]);

  const toggle = () => (open ? popovers.hide(id) : popovers.show(id, depth));
  const iconOnly = !label && !trailing && !triggerContent;
  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        title={title}
        aria-label={title}
        aria-expanded={open}
        {...{ [POPOVER_TRIGGER_ATTR]: "" }}
        onClick={toggle}
        className={
          triggerClassName
            ? mergeClassNames(triggerClassName, open && "ring-2 ring-primary")
            : mergeClassNames(
                "flex h-7 shrink-0 items-center justify-center gap-1 rounded-md text-[11px] text-foreground/80 hover:bg-muted",
                iconOnly ? "w-7" : "px-2",
                (open || active) && "bg-primary/15 text-primary",
              )
        }
      >
        {triggerContent ?? (
          <>
            {icon}
            {label && <span className="max-w-[120px] truncate text-[11px]">{label}</span>}
            {trailing}
          </>
        )}
      </button>
      {typeof document !== "undefined" &&
        createPortal(
          <AnimatePresence>
            {open && place && (
              <motion.div
                key="panel"
                {...{ [POPOVER_PANEL_ATTR]: "" }}
                role="dialog"
                aria-label={title}
                dir="rtl"
                onMouseDown={(e) => e.stopPropagation()}
                onPointerDown={(e) => e.stopPropagation()}
                initial={{ opacity: 0, y: 6, scale: 0.97 }}
                animate={{ opacity: 1, y: 0, scale: 1 }}
                exit={{ opacity: 0, y: 6, scale: 0.97 }}
                transition={{ type: "spring", stiffness: 420, damping: 30 }}
                style={{ position: "fixed", top: place.top, left: place.left, width, zIndex: 120 }}
                className="rounded-lg border border-border bg-card p-2.5 text-card-foreground shadow-2xl"
              >
                <p className="mb-2 text-[10px] font-semibold uppercase tracking-wide text-muted-foreground">{title}</p>
                <DepthContext.Provider value={depth + 1}>
                  {typeof children === "function" ? children(close) : children}
                </DepthContext.Provider>
              </motion.div>
            )}
          </AnimatePresence>,
          document.body,
        )}
    </>
  );
}

/** Closes every popover on a press that is neither in a panel nor on a trigger. */
export function PopoverDismisser() {
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const t = e.target as Element | null;
      if (t && typeof t.closest === "function") {
        if (t.closest(`[${POPOVER_PANEL_ATTR}]`) || t.closest(`[${POPOVER_TRIGGER_ATTR}]`)) return;
      }
      popovers.closeAll();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, []);
  return null;
}
