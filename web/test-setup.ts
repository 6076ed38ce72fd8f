// The unit suite runs beside the end-to-end suites: a condition awaited by waitFor/findBy gets a
// ceiling that bounds a hang, not the library's 1 s.
import { configure } from "@testing-library/dom";
import { vi } from "vitest";

const WAIT_CEILING_MS = 30_000;

configure({ asyncUtilTimeout: WAIT_CEILING_MS });

// Vitest's own waits have no setting of their own: the default goes in here, once per worker.
type WaitOptions = number | { timeout?: number; interval?: number } | undefined;
const withCeiling = (options: WaitOptions) => ({
  timeout: WAIT_CEILING_MS,
  ...(typeof options === "number" ? { timeout: options } : options),
});
const RAISED = Symbol.for("zelmora.waitCeiling");
type Raised = { [RAISED]?: true };
if (!(vi.waitFor as Raised)[RAISED]) {
  const { waitFor, waitUntil } = vi;
  vi.waitFor = Object.assign(((cb, options) => waitFor(cb, withCeiling(options))) as typeof vi.waitFor, {
    [RAISED]: true as const,
  });
  vi.waitUntil = ((cb, options) => waitUntil(cb, withCeiling(options))) as typeof vi.waitUntil;
}
