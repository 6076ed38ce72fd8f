// The one-time introduction of the interface size, for operators who finished the first-run
// wizard before this version.
export const UI_ZOOM_INTRO_VERSION = "1.2.6";
export const ONBOARDING_DONE_KEY = "onboarding-done";
export const UI_ZOOM_INTRO_SEEN_KEY = "ui-zoom-intro-seen";

type KeyStore = Pick<Storage, "getItem" | "setItem">;

function pageStorage(): KeyStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function shouldShowUiZoomIntro(
  version: string | null | undefined,
  storage: KeyStore | null = pageStorage(),
): boolean {
  if (version !== UI_ZOOM_INTRO_VERSION || !storage) return false;
  try {
    return !!storage.getItem(ONBOARDING_DONE_KEY) && !storage.getItem(UI_ZOOM_INTRO_SEEN_KEY);
  } catch {
    return false;
  }
}

export function markUiZoomIntroSeen(storage: KeyStore | null = pageStorage()): void {
  try {
    storage?.setItem(UI_ZOOM_INTRO_SEEN_KEY, "1");
  } catch {
    // shown again next time at worst
  }
}

/** Whether the first-run wizard was closed once; false when the storage cannot be read. */
export function onboardingDone(storage: KeyStore | null = pageStorage()): boolean {
  try {
    return !!storage?.getItem(ONBOARDING_DONE_KEY);
  } catch {
    return false;
  }
}

export function markOnboardingDone(storage: KeyStore | null = pageStorage()): void {
  try {
    storage?.setItem(ONBOARDING_DONE_KEY, "1");
  } catch {
    // the wizard comes back next start
  }
}
