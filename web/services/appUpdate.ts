// Program updates behind one interface: the store's package updates when the program came from
// the store, else the host's signed self-updater against the data server's endpoint.
import { resetStoreInstallForTest, getVersion, isStoreInstall } from "../host/app";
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

interface Version {
  core: [number, number, number];
  pre: string[];
}

const NUMBER = /^\d{1,9}$/;

// The host's updater reads versions so: an optional "v", three numbered parts, an optional
// pre-release after "-", build data after "+" ignored. Anything else does not parse.
function parseVersion(text: string): Version | null {
  let s = String(text);
  if (/^[vV]/.test(s)) s = s.slice(1);
  const plus = s.indexOf("+");
  if (plus >= 0) s = s.slice(0, plus);
  let pre: string[] = [];
  const dash = s.indexOf("-");
  if (dash >= 0) {
    if (dash === s.length - 1) return null;
    pre = s.slice(dash + 1).split(".");
    s = s.slice(0, dash);
  }
  const parts = s.split(".");
  if (parts.length !== 3 || !parts.every((p) => NUMBER.test(p))) return null;
  return { core: parts.map(Number) as Version["core"], pre };
}

const sign = <T extends number | string>(x: T, y: T) => (x < y ? -1 : x > y ? 1 : 0);

// Pre-release identifiers: numbers by value and below words, words by their characters.
function comparePre(a: string[], b: string[]): number {
  for (let i = 0; i < a.length && i < b.length; i++) {
    const na = NUMBER.test(a[i]);
    const nb = NUMBER.test(b[i]);
    const c = na && nb ? sign(Number(a[i]), Number(b[i])) : na || nb ? (na ? -1 : 1) : sign(a[i], b[i]);
    if (c) return c;
  }
  return sign(a.length, b.length);
}

/**
 * The order of two versions as the host's updater orders them (a pre-release before its
 * release): -1, 0 or 1, or null when either does not parse.
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 | null {
  const x = parseVersion(a);
  const y = parseVersion(b);
  if (!x || !y) return null;
  for (let i = 0; i < 3; i++) if (x.core[i] !== y.core[i]) return sign(x.core[i], y.core[i]) as -1 | 1;
  if (x.pre.length === 0 || y.pre.length === 0) return sign(y.pre.length, x.pre.length) as -1 | 0 | 1;
  return comparePre(x.pre, y.pre) as -1 | 0 | 1;
}

export function isMandatory(update: AppUpdate | null | undefined): boolean {
  if (!update || update.store) return false;
  const min = update.rawJson?.min_version;
  if (typeof min !== "string" || min === "") return false;
  const order = compareVersions(update.currentVersion, min);
  return order !== null && order < 0;
}

export { isStoreInstall };

let selfCheck: SelfUpdateCheck = async () => null;

/** The host's self-updater check, handed over by the console's boot. */
export function provideSelfUpdateCheck(check: SelfUpdateCheck): void {
  selfCheck = check;
}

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

export async function checkForUpdate(): Promise<AppUpdate | null> {
  if (await isStoreInstall()) return checkStoreUpdate();
  return selfCheck({ timeoutMs: SELF_UPDATE_TIMEOUT_MS, headers: { "X-Install-Id": installId() } });
}

/** For tests: forgets the store answer of this page. */
export function resetAppUpdateForTest(): void {
  resetStoreInstallForTest();
  selfCheck = async () => null;
}
