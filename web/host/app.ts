// Application information, opening addresses in the browser, and restarting.
import { hostServices, invoke } from "./bridge";

export const getName = () => invoke<string>("plugin:app|name");
export const getVersion = () => invoke<string>("plugin:app|version");
export const getIdentifier = () => invoke<string>("plugin:app|identifier");

/** Opens an address in the system browser; only https, http, mailto and tel addresses. */
export const openUrl = (url: string) => invoke<null>("plugin:shell|open", { path: url });

/** Tells the host the one-time state of a sign-in about to start: its hand-over then passes the
 * host's limit on deliveries, however many other deliveries arrive. */
export const expectSignIn = (state: string) => invoke<null>("expect_sign_in", { state });

/** Ends the program and starts it again. */
export const relaunch = () => invoke<null>("plugin:process|restart");

/**
 * The online services of this run, as the host gives them to every page: the build settings, or a
 * test run's replacement. The bundle holds no copy of them.
 */
export interface ServiceSettings {
  cloudBackendUrl: string;
  cloudPublishableKey: string;
  dataServerUrl: string;
  websiteUrl: string;
  captchaSiteKey: string;
  appleSignInAvailable: boolean;
  /** the LAN server's port on this machine */
  lanPort: number;
  /** "http://localhost:<lanPort>": the captcha frame's and the sign-in pages' origin */
  localServerOrigin: string;
  /** a test run's pace for the usage report's checks; 0: the program's own */
  usageCheckMs: number;
}

const DEFAULT_LAN_PORT = 7878;

/** Reads them once per call; without a host (or with a malformed value) each field is empty. */
export function serviceSettings(): ServiceSettings {
  const raw = hostServices();
  const r = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof r[key] === "string" ? (r[key] as string) : "");
  const port =
    typeof r.lanPort === "number" && Number.isInteger(r.lanPort) && r.lanPort > 0 && r.lanPort < 65536
      ? r.lanPort
      : DEFAULT_LAN_PORT;
  return {
    cloudBackendUrl: text("cloudBackendUrl"),
    cloudPublishableKey: text("cloudPublishableKey"),
    dataServerUrl: text("dataServerUrl"),
    websiteUrl: text("websiteUrl"),
    captchaSiteKey: text("captchaSiteKey"),
    appleSignInAvailable: r.appleSignInAvailable === true,
    lanPort: port,
    localServerOrigin: `http://localhost:${port}`,
    usageCheckMs:
      typeof r.usageCheckMs === "number" && Number.isInteger(r.usageCheckMs) && r.usageCheckMs > 0 ? r.usageCheckMs : 0,
  };
}

/** Whether the program came from the application store, asked of the host the first time it is
 *  wanted and kept (it cannot change during a run); a failed question counts as false. */
export function storeInstallQuestion(): () => Promise<boolean> {
  let answer: Promise<boolean> | null = null;
  return () =>
    (answer ??= invoke<boolean>("is_store_install").then(
      (v) => v === true,
      () => false,
    ));
}

/** The page's own store question. */
export const isStoreInstall = storeInstallQuestion();
