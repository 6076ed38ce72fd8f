// The console's one dialog frame, over Radix Dialog: a window-wide layer with the scrim, the card
// (role, labels, Escape), a header of icon, title and close, and the close button.
//
// Non-modal by default: the context menus and tooltips portal to the body and must stay
// clickable, and the console's other layers keep their own keys; outside presses never dismiss
// (each dialog says whether its scrim closes it), and focus stays where it was unless asked.
// The modal form is for a dialog that holds a long piece of work (the song editor): the page
// under it is inert and the whole window outside the card is its scrim.
//
// Mounted under an AnimatePresence, a closed dialog stays while its exit plays: it is inert then
// (no pointer, no focus, no key, no second close), so the leaving card takes no click.
import * as RadixDialog from "@radix-ui/react-dialog";
import { motion, useIsPresent, type MotionProps, type MotionStyle } from "framer-motion";
import { X } from "lucide-react";
import { useEffect, useRef, type MouseEvent, type ReactNode, type RefObject } from "react";
import { mergeClassNames } from "./classNames";

type Moves = Pick<MotionProps, "initial" | "animate" | "exit" | "transition">;

const SCRIM_FADE: Moves = {
  initial: { opacity: 0 },
  animate: { opacity: 1 },
  transition: { duration: 0.18 },
};

type CardProps = {
  className: string;
  role?: "dialog" | "alertdialog";
  style?: MotionStyle;
  "data-testid"?: string;
  "data-state"?: string;
  "aria-label"?: string;
  "aria-labelledby"?: string;
  "aria-describedby"?: string;
  onClick?: (e: MouseEvent<HTMLDivElement>) => void;
};

export function Dialog({
  onClose,
  onDismiss,
  modal = false,
  contained = false,
  zIndex = 200,
  frameClassName,
  frameTestId,
  frameData,
  frameMotion,
  scrim = "frame",
  scrimClassName = "app-scrim",
  scrimTestId,
  fadeScrim = false,
  closeOnScrim = false,
  closeOnEscape = false,
  focusCard = false,
  card,
  motion: cardMotion,
  children,
}: {
  /** Absent for a dialog nothing dismisses. */
  onClose?: () => void;
  /** What Escape and a scrim press do when they close (a dialog that asks first); onClose by default. */
  onDismiss?: () => void;
  /** Portalled to the body; the page under it takes neither focus, pointer nor scroll. */
  modal?: boolean;
  /** Covers the nearest positioned box (a question over the card it belongs to), not the window. */
  contained?: boolean;
  zIndex?: number;
  /** Classes added to the window-wide layer (it holds the scrim when `scrim` is "frame"). */
  frameClassName?: string;
  frameTestId?: string;
  /** Data attributes of the window-wide layer. */
  frameData?: Record<`data-${string}`, string | number>;
  /** The layer's own fade (the card moves by `motion`); its exit runs under an AnimatePresence. */
  frameMotion?: Moves;
  /** "frame": the layer itself is the scrim; "layer": a scrim of its own under the card. */
  scrim?: "frame" | "layer" | "none";
  scrimClassName?: string;
  scrimTestId?: string;
  fadeScrim?: boolean;
  /** A click on the scrim closes; "mousedown" closes on the press itself (in the modal form, always). */
  closeOnScrim?: boolean | "mousedown";
  /** "first": taken at the window before any other key handler of the page sees it. */
  closeOnEscape?: boolean | "first";
  /** Moves the focus into the card on opening (onto this element when given), so that keys go to the dialog. */
  focusCard?: boolean | RefObject<HTMLElement | null>;
  card: CardProps;
  motion?: Moves;
  children: ReactNode;
}) {
  const { className, ...cardRest } = card;
  const present = useIsPresent();
  const dismiss = present ? (onDismiss ?? onClose) : undefined;
  const dismissRef = useRef(dismiss);
  dismissRef.current = dismiss;
  const escapeFirst = closeOnEscape === "first";
  useEffect(() => {
    if (!escapeFirst || !present) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      dismissRef.current?.();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [escapeFirst, present]);
  const scrimClose = (e: MouseEvent) => {
    if (e.target === e.currentTarget) dismiss?.();
  };
  // the modal form's scrim is everything outside the card: Radix tells a press there
  const pressOutside = modal && closeOnScrim !== false;
  const frameClose = modal ? false : closeOnScrim;
  const frame = (
    <motion.div
      {...frameMotion}
      {...frameData}
      className={mergeClassNames(
        contained
          ? "absolute inset-0 flex items-center justify-center"
          : "fixed inset-0 flex items-center justify-center",
        scrim === "frame" && scrimClassName,
        frameClassName,
      )}
      style={present ? { zIndex } : { zIndex, pointerEvents: "none" }}
      {...(present ? {} : { inert: "", "data-leaving": "" })}
      dir="rtl"
      data-testid={frameTestId}
      onClick={frameClose === true && scrim === "frame" ? scrimClose : undefined}
      onMouseDown={frameClose === "mousedown" && scrim === "frame" ? scrimClose : undefined}
    >
      {scrim === "layer" ? (
        <motion.div
          className={`${scrimClassName} absolute inset-0`}
          data-testid={scrimTestId}
          {...(fadeScrim ? SCRIM_FADE : {})}
          onClick={frameClose === true ? scrimClose : undefined}
          onMouseDown={frameClose === "mousedown" ? scrimClose : undefined}
        />
      ) : null}
      <RadixDialog.Content
        asChild
        aria-describedby={undefined}
        aria-modal="true"
        onOpenAutoFocus={(e) => {
          if (focusCard === true) return;
          e.preventDefault();
          if (focusCard) focusCard.current?.focus({ preventScroll: true });
        }}
        // the focus falls to the page, as before the dialog opened
        onCloseAutoFocus={(e) => e.preventDefault()}
        onEscapeKeyDown={(e) => {
          e.preventDefault();
          if (closeOnEscape === true) dismiss?.();
        }}
        onPointerDownOutside={(e) => {
          if (!pressOutside) return;
          e.preventDefault();
          dismiss?.();
        }}
        onInteractOutside={(e) => e.preventDefault()}
      >
        <motion.div {...cardMotion} {...cardRest} className={`${className} outline-none`}>
          {children}
        </motion.div>
      </RadixDialog.Content>
    </motion.div>
  );
  return (
    <RadixDialog.Root open modal={modal} onOpenChange={(open) => !open && present && onClose?.()}>
      {modal ? (
        <RadixDialog.Portal>
          <RadixDialog.Overlay asChild>{frame}</RadixDialog.Overlay>
        </RadixDialog.Portal>
      ) : (
        frame
      )}
    </RadixDialog.Root>
  );
}

/** The dialog's title; its id (when given) is what the card's `aria-labelledby` names. */
export const DialogTitle = RadixDialog.Title;

export function DialogCloseButton({
  className = "rounded-lg p-1 text-muted-foreground hover:bg-muted",
  size = 16,
  testId,
  title,
}: {
  className?: string;
  size?: number;
  testId?: string;
  title?: string;
}) {
  return (
    <RadixDialog.Close aria-label="إغلاق" title={title} data-testid={testId} className={className}>
      <X size={size} />
    </RadixDialog.Close>
  );
}

/** The rounded tinted square an icon sits in at the head of a dialog. */
export function DialogIcon({ children }: { children: ReactNode }) {
  return (
    <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">
      {children}
    </span>
  );
}

/** Icon, title with a line under it, an optional action and the close button, in one row. */
export function DialogHeader({
  icon,
  title,
  titleId,
  line,
  action,
  close = <DialogCloseButton />,
  className = "flex items-start gap-2",
}: {
  icon: ReactNode;
  title: ReactNode;
  titleId?: string;
  line?: ReactNode;
  action?: ReactNode;
  close?: ReactNode;
  className?: string;
}) {
  return (
    <div className={className}>
      {icon}
      <div className="min-w-0 flex-1">
        <DialogTitle id={titleId} className="text-[14px] font-bold">
          {title}
        </DialogTitle>
        {line}
      </div>
      {action}
      {close}
    </div>
  );
}
