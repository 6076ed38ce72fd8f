// The parts the console frames place that are not built yet, each a stand-in. A built part is
// imported by the frames from its own module and its block here goes.
import type { ReactNode } from "react";
import { NotBuiltCard, NotBuilt } from "../ui/NotBuilt";

// ── HelpPage ──────────────────────────────────────────────────────────────────────────────
export function HelpPage(): ReactNode {
  return <NotBuilt name="HelpPage" label="صفحة المساعدة" />;
}

// ── SettingsPanel ─────────────────────────────────────────────────────────────────────────
export function SettingsPanel(): ReactNode {
  return <NotBuilt name="SettingsPanel" label="الإعدادات" />;
}

// ── PasswordResetDialog ───────────────────────────────────────────────────────────────────
export function PasswordResetDialog(): ReactNode {
  return null;
}

// ── AccountLimitDialog ────────────────────────────────────────────────────────────────────
export function AccountLimitDialog(): ReactNode {
  return null;
}

// ── ProfileDetailsGate ────────────────────────────────────────────────────────────────────
export function ProfileDetailsGate(): ReactNode {
  return null;
}

// ── OnboardingWizard ──────────────────────────────────────────────────────────────────────
export function OnboardingWizard({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="OnboardingWizard" label="دليل الإعداد" onClose={onClose} zIndex={70} />;
}

// ── SimpleTour ────────────────────────────────────────────────────────────────────────────
export function SimpleTour({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="SimpleTour" label="جولة في التطبيق" onClose={onClose} zIndex={9999} />;
}

// ── AdvancedTour ──────────────────────────────────────────────────────────────────────────
export function AdvancedTour({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="AdvancedTour" label="جولة في التطبيق" onClose={onClose} zIndex={9999} />;
}

// ── UiZoomIntroDialog ─────────────────────────────────────────────────────────────────────
export function UiZoomIntroDialog({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="UiZoomIntroDialog" label="حجم الواجهة يناسب شاشتك" onClose={onClose} zIndex={250} />;
}

// ── ToolsOverlay ──────────────────────────────────────────────────────────────────────────
export function ToolsOverlay(): ReactNode {
  return null;
}
