// Program updates behind one interface: the store's package updates when the program came from
// the store, else the host's signed self-updater against the data server's endpoint.
import { getVersion, isStoreInstall } from "../host/app";
import { invoke } from "../host/bridge";
import { installId } from "./usage";

export type UpdateEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface AppUpdate {
  version: string;
  currentVersion: string;
  rawJson: Record<string, unknown>;
  body?: string;
  store?: boolean;
  downloadAndInstall(onEvent: (e: UpdateEvent) => void): Promise<void>;
}

/** The self-updater's check as the host offers it: the offered update or null. */
export type SelfUpdateCheck = (options: {
  timeoutMs: number;
  headers: Record<string, string>;
}) => Promise<AppUpdate | null>;

export const SELF_UPDATE_TIMEOUT_MS = 15_000;

/** The user closed the store's window without installing. */
export class StoreUpdateCanceled extends Error {
  constructor() {
    super("");
    this.name = "StoreUpdateCanceled";
  }
}

// A version's first three parts, split at ".", "+" and "-": digits count by their value, anything
// else (or a missing part) as 0. Compared as digit strings, so no length overflows.
function versionParts(text: string): string[] {
  const parts = String(text).split(/[.+-]/);
  return [0, 1, 2].map((i) => {
    const p = parts[i] ?? "";
    return /^\d+$/.test(p) ? p.replace(/^0+(?=\d)/, "") : "0";
  });
}

/**
 * The order of two versions by their first three numbers: -1, 0 or 1. So "1.2" equals "1.2.0",
 * a suffix after "-" or "+" changes nothing, and 1.10.0 is newer than 1.9.9.
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < 3; i++) {
    if (x[i] === y[i]) continue;
    if (x[i].length !== y[i].length) return x[i].length < y[i].length ? -1 : 1;
    return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

export function isMandatory(update: AppUpdate | null | undefined): boolean {
  if (!update || update.store) return false;
  const min = update.rawJson?.min_version;
  if (typeof min !== "string" || min === "") return false;
  return compareVersions(update.currentVersion, min) < 0;
}

export { isStoreInstall };

async function checkStoreUpdate(): Promise<AppUpdate | null> {
  const [version, current] = await Promise.all([invoke<string | null>("store_update_check"), getVersion()]);
  if (typeof version !== "string" || version === "") return null;
  return {
    version,
    currentVersion: current,
    rawJson: {},
    store: true,
    async downloadAndInstall(onEvent) {
      onEvent({ event: "Started", data: {} });
      const answer = await invoke<string>("store_update_install");
      if (answer === "canceled") throw new StoreUpdateCanceled();
      if (answer !== "completed" && answer !== "none") throw new Error(`Store update ${answer}`);
      onEvent({ event: "Finished" });
    },
  };
}

/** The program's update check for one run: the store's when the program came from the store,
 *  else the host's self-updater, which the console's runtime hands in. */
export class AppUpdates {
  constructor(
    private readonly selfCheck: SelfUpdateCheck,
    private readonly storeInstall: () => Promise<boolean> = isStoreInstall,
  ) {}

  async check(): Promise<AppUpdate | null> {
    if (await this.storeInstall()) return checkStoreUpdate();
    return this.selfCheck({ timeoutMs: SELF_UPDATE_TIMEOUT_MS, headers: { "X-Install-Id": installId() } });
  }
}
