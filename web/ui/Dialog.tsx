// The console's one dialog frame, over Radix Dialog: a window-wide layer with the scrim, the card
// (role, labels, Escape), a header of icon, title and close, and the close button.
//
// Non-modal on purpose: the context menus and tooltips portal to the body and must stay
// clickable, and the console's other layers keep their own keys; outside presses never dismiss
// (each dialog says whether its scrim closes it), and focus stays where it was unless asked.
import * as RadixDialog from "@radix-ui/react-dialog";
import { motion, type MotionProps, type MotionStyle } from "framer-motion";
import { X } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { mergeClassNames } from "./classNames";

const SCRIM_FADE: Pick<MotionProps, "initial" | "animate" | "transition"> = {
  initial: { opacity: 0 },
  animate: { opacity: 1 },
  transition: { duration: 0.18 },
};

type CardProps = {
  className: string;
  style?: MotionStyle;
  "data-testid"?: string;
  "data-state"?: string;
  "aria-label"?: string;
  "aria-labelledby"?: string;
  onClick?: (e: MouseEvent<HTMLDivElement>) => void;
};

export function Dialog({
  onClose,
  zIndex = 200,
  frameClassName,
  frameTestId,
  scrim = "frame",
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
  zIndex?: number;
  /** Classes added to the window-wide layer (it holds the scrim when `scrim` is "frame"). */
  frameClassName?: string;
  frameTestId?: string;
  /** "frame": the layer itself is the scrim; "layer": a scrim of its own under the card. */
  scrim?: "frame" | "layer" | "none";
  scrimTestId?: string;
  fadeScrim?: boolean;
  /** A click on the scrim closes; "mousedown" closes on the press itself. */
  closeOnScrim?: boolean | "mousedown";
  closeOnEscape?: boolean;
  /** Moves the focus into the card on opening, so that keys go to the dialog. */
  focusCard?: boolean;
  card: CardProps;
  motion?: Pick<MotionProps, "initial" | "animate" | "transition">;
  children: ReactNode;
}) {
  const { className, ...cardRest } = card;
  const scrimClose = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose?.();
  };
  return (
    <RadixDialog.Root open modal={false} onOpenChange={(open) => !open && onClose?.()}>
      <div
        className={mergeClassNames(
          "fixed inset-0 flex items-center justify-center",
          scrim === "frame" && "app-scrim",
          frameClassName,
        )}
        style={{ zIndex }}
        dir="rtl"
        data-testid={frameTestId}
        onClick={closeOnScrim === true && scrim === "frame" ? scrimClose : undefined}
        onMouseDown={closeOnScrim === "mousedown" && scrim === "frame" ? scrimClose : undefined}
      >
        {scrim === "layer" ? (
          <motion.div
            className="app-scrim absolute inset-0"
            data-testid={scrimTestId}
            {...(fadeScrim ? SCRIM_FADE : {})}
            onClick={closeOnScrim === true ? scrimClose : undefined}
            onMouseDown={closeOnScrim === "mousedown" ? scrimClose : undefined}
          />
        ) : null}
        <RadixDialog.Content
          asChild
          aria-describedby={undefined}
          aria-modal="true"
          onOpenAutoFocus={(e) => {
            if (!focusCard) e.preventDefault();
          }}
          // the focus falls to the page, as before the dialog opened
          onCloseAutoFocus={(e) => e.preventDefault()}
          onEscapeKeyDown={(e) => {
            if (!closeOnEscape) e.preventDefault();
          }}
          onInteractOutside={(e) => e.preventDefault()}
        >
          <motion.div {...cardMotion} {...cardRest} className={`${className} outline-none`}>
            {children}
          </motion.div>
        </RadixDialog.Content>
      </div>
    </RadixDialog.Root>
  );
}

/** The dialog's title; its id (when given) is what the card's `aria-labelledby` names. */
export const DialogTitle = RadixDialog.Title;

export function DialogCloseButton({
  className = "rounded-lg p-1 text-muted-foreground hover:bg-muted",
  size = 16,
  testId,
}: {
  className?: string;
  size?: number;
  testId?: string;
}) {
  return (
    <RadixDialog.Close aria-label="إغلاق" data-testid={testId} className={className}>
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
