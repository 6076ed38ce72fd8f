// The online services of this run, read once from the host's page globals (the bundle keeps no
// copy): empty values mean the cloud is not configured and every wrapper answers so at once.
import { serviceSettings, type ServiceSettings } from "../../host/app";

function read(): ServiceSettings {
  try {
    return serviceSettings();
  } catch {
    // a page without its globals runs as unconfigured
    return {
      cloudBackendUrl: "",
      cloudPublishableKey: "",
      dataServerUrl: "",
      websiteUrl: "",
      captchaSiteKey: "",
      appleSignInAvailable: false,
      lanPort: 7878,
      localServerOrigin: "http://localhost:7878",
      usageCheckMs: 0,
    };
  }
}
const s = read();

export const CLOUD_BACKEND_URL = s.cloudBackendUrl.replace(/\/+$/, "");
export const CLOUD_PUBLISHABLE_KEY = s.cloudPublishableKey;
export const DATA_SERVER_URL = s.dataServerUrl.replace(/\/+$/, "");
export const PRODUCT_SITE_URL = s.websiteUrl.replace(/\/+$/, "");
export const CAPTCHA_SITE_KEY = s.captchaSiteKey;
export const APPLE_SIGN_IN_AVAILABLE = s.appleSignInAvailable;
/** The LAN server on this machine: the captcha frame's and the sign-in pages' origin. */
export const LOCAL_SERVER_ORIGIN = s.localServerOrigin;

/** A backend address the client library can be built on (an empty or broken one cannot). */
function validUrl(url: string): boolean {
  try {
    const u = new URL(url);
    return u.protocol === "https:" || u.protocol === "http:";
  } catch {
    return false;
  }
}

export const isSupabaseConfigured = CLOUD_PUBLISHABLE_KEY !== "" && validUrl(CLOUD_BACKEND_URL);

/** The library's own session key, derived from the backend address as the library does. */
export const SESSION_STORAGE_KEY = isSupabaseConfigured
  ? `sb-${new URL(CLOUD_BACKEND_URL).hostname.split(".")[0]}-auth-token`
  : "";

/** Output pages (their address carries `outputMode`) hold no session of their own. */
export function isOutputPage(): boolean {
  if (typeof window === "undefined") return false;
  try {
    return new URLSearchParams(window.location.search).has("outputMode");
  } catch {
    return false;
  }
}

export const NOT_CONFIGURED = "الخدمة السحابية غير مُهيأة";
