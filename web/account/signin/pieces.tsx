// The account dialogs' card, the Google mark and the button spinner.
import type { ReactNode } from "react";
import { Dialog, DialogCloseButton } from "../../ui/Dialog";

export function AuthDialogShell({
  onClose,
  children,
  zIndex = 200,
}: {
  onClose: () => void;
  children: ReactNode;
  zIndex?: number;
}) {
  return (
    <Dialog
      onClose={onClose}
      zIndex={zIndex}
      scrim="layer"
      scrimTestId="auth-scrim"
      fadeScrim
      closeOnScrim
      card={{
        className:
          "relative w-[360px] max-w-[92vw] overflow-hidden rounded-2xl border border-border bg-card p-6 pt-7 text-card-foreground shadow-2xl",
      }}
      motion={{
        initial: { opacity: 0, y: 16, scale: 0.98 },
        animate: { opacity: 1, y: 0, scale: 1 },
        transition: { opacity: { duration: 0.18 }, default: { type: "spring", stiffness: 380, damping: 28 } },
      }}
    >
      <AccountCardStripe />
      <DialogCloseButton className="absolute left-3 top-3 rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground" />
      {children}
    </Dialog>
  );
}

/** The orange-to-primary line across the top of the account's cards. */
export function AccountCardStripe() {
  return (
    <div
      aria-hidden
      className="absolute inset-x-0 top-0 h-[3px]"
      style={{ background: "linear-gradient(to left, #f97316, hsl(var(--primary)), #f59e0b)" }}
    />
  );
}

export function GoogleLogo({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" aria-hidden>
      <path
        fill="#FFC107"
        d="M43.6 20.5H42V20H24v8h11.3C33.7 32.7 29.2 36 24 36c-6.6 0-12-5.4-12-12s5.4-12 12-12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 12.9 4 4 12.9 4 24s8.9 20 20 20 20-8.9 20-20c0-1.3-.1-2.4-.4-3.5z"
      />
      <path
        fill="#FF3D00"
        d="M6.3 14.7l6.6 4.8C14.7 15.1 19 12 24 12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 16.3 4 9.7 8.3 6.3 14.7z"
      />
      <path
        fill="#4CAF50"
        d="M24 44c5.2 0 9.9-2 13.4-5.2l-6.2-5.2C29.2 35.1 26.7 36 24 36c-5.2 0-9.6-3.3-11.3-8l-6.5 5C9.5 39.6 16.2 44 24 44z"
      />
      <path
        fill="#1976D2"
        d="M43.6 20.5H42V20H24v8h11.3c-.8 2.2-2.2 4.2-4.1 5.6l6.2 5.2C37 39.2 44 34 44 24c0-1.3-.1-2.4-.4-3.5z"
      />
    </svg>
  );
}

export function ButtonSpinner() {
  return (
    <span
      aria-hidden
      data-testid="button-spinner"
      className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent"
      style={{ animationDuration: "0.7s" }}
    />
  );
}

export const inputClass =
  "w-full rounded-lg border border-border bg-input px-3 py-2 text-[13px] text-foreground outline-none focus:border-primary disabled:opacity-60";
export const primaryButtonClass =
  "flex w-full items-center justify-center gap-2 rounded-lg bg-primary px-3 py-2.5 text-[13px] font-bold text-primary-foreground disabled:opacity-50";
export const secondaryButtonClass =
  "flex w-full items-center justify-center gap-2 rounded-lg border border-border bg-secondary px-3 py-2.5 text-[13px] font-semibold text-secondary-foreground hover:bg-muted disabled:opacity-50";
export const SAMPLE_EMAIL = "name@example.com";

export function OrDivider() {
  return (
    <div className="my-3 flex items-center gap-2 text-[11px] text-muted-foreground">
      <span className="h-px flex-1 bg-border" />
      أو
      <span className="h-px flex-1 bg-border" />
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p role="alert" className="text-center text-[12px] font-semibold text-red-500">
      {text}
    </p>
  ) : null;
}
