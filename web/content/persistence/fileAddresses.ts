// Addresses of the host's loopback file listener carry a port and a token that change every run;
// a template saved with an earlier run's address points at this run's listener again.
import { currentFileBase } from "../../host/files";

const LISTENER_ADDRESS = /^http:\/\/127\.0\.0\.1:\d+\/[A-Za-z0-9_-]+\/(file|asset)(\/.*)$/;

/** The address on this run's listener, or the text unchanged when it is no listener address. */
export function renewListenerAddress(text: string, base: string | undefined = currentFileBase()): string {
  if (!base) return text;
  const m = LISTENER_ADDRESS.exec(text);
  if (!m) return text;
  const renewed = `${base}/${m[1]}${m[2]}`;
  return renewed === text ? text : renewed;
}

function renew(value: unknown, base: string): unknown {
  if (typeof value === "string") return renewListenerAddress(value, base);
  if (Array.isArray(value)) {
    let changed = false;
    const out = value.map((v) => {
      const r = renew(v, base);
      if (r !== v) changed = true;
      return r;
    });
    return changed ? out : value;
  }
  if (value !== null && typeof value === "object") {
    let changed = false;
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) {
      const r = renew(v, base);
      if (r !== v) changed = true;
      out[k] = r;
    }
    return changed ? out : value;
  }
  return value;
}

/** Every listener address in the values, renewed to this run's; the same object when none changes. */
export function renewListenerAddresses<T>(value: T, base: string | undefined = currentFileBase()): T {
  if (!base) return value;
  return renew(value, base) as T;
}
