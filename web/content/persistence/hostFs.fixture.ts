// Test fake of the host's file facility over a real temporary folder (the application-data base).
// Used by the tests through vi.mock("…/host/fs", () => fakeHostFs).
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

export const fakeFsState = {
  root: "",
  /** ms each text write takes, to let concurrent writes overlap */
  writeDelayMs: 0,
  inFlight: new Map<string, number>(),
  maxInFlight: new Map<string, number>(),
  calls: [] as string[],
};

const at = (path: string) => join(fakeFsState.root, path);
const delay = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const fakeHostFs = {
  async exists(path: string) {
    fakeFsState.calls.push(`exists ${path}`);
    return existsSync(at(path));
  },
  async readTextFile(path: string) {
    fakeFsState.calls.push(`read ${path}`);
    if (!existsSync(at(path))) throw `No such file or directory (os error 2)`;
    if (statSync(at(path)).isDirectory()) throw `Is a directory (os error 21)`;
    return readFileSync(at(path), "utf8");
  },
  async writeTextFile(path: string, contents: string) {
    fakeFsState.calls.push(`write ${path}`);
    const n = (fakeFsState.inFlight.get(path) ?? 0) + 1;
    fakeFsState.inFlight.set(path, n);
    fakeFsState.maxInFlight.set(path, Math.max(n, fakeFsState.maxInFlight.get(path) ?? 0));
    try {
      if (fakeFsState.writeDelayMs) await delay(fakeFsState.writeDelayMs);
      writeFileSync(at(path), contents);
    } catch (err) {
      throw String(err);
    } finally {
      fakeFsState.inFlight.set(path, (fakeFsState.inFlight.get(path) ?? 1) - 1);
    }
    return null;
  },
  async writeFile(path: string, data: Uint8Array | ArrayBuffer) {
    fakeFsState.calls.push(`write ${path}`);
    try {
      mkdirSync(dirname(at(path)), { recursive: true });
      writeFileSync(at(path), data instanceof Uint8Array ? data : new Uint8Array(data));
    } catch (err) {
      throw String(err);
    }
    return null;
  },
  async rename(from: string, to: string) {
    fakeFsState.calls.push(`rename ${from}`);
    try {
      renameSync(at(from), at(to));
    } catch (err) {
      throw String(err);
    }
    return null;
  },
  async mkdir(path: string, o?: { recursive?: boolean }) {
    mkdirSync(at(path), { recursive: o?.recursive ?? false });
    return null;
  },
  async remove(path: string) {
    fakeFsState.calls.push(`remove ${path}`);
    if (!existsSync(at(path))) throw `No such file or directory (os error 2)`;
    rmSync(at(path));
    return null;
  },
  async admitMediaPaths(_paths: string[]) {
    return { refused: [] };
  },
};

export function writeFixture(path: string, contents: string): void {
  mkdirSync(dirname(at(path)), { recursive: true });
  writeFileSync(at(path), contents);
}

export function readFixture(path: string): string | null {
  return existsSync(at(path)) ? readFileSync(at(path), "utf8") : null;
}
