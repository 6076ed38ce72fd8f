// Scoped file access: paths relative to an application folder, or absolute. Rejects with the
// host's error text; without a host every call rejects with NoHostError.
import { invoke, invokeBinary } from "./bridge";

export type BaseDir = "appData" | "appLocalData" | "appConfig" | "appCache" | "appLog";

export interface FsOptions {
  baseDir?: BaseDir;
}
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

const withBase = (path: string, o?: FsOptions) => ({ path, ...(o?.baseDir ? { baseDir: o.baseDir } : {}) });

export function exists(path: string, o?: FsOptions): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", withBase(path, o));
}
export function readTextFile(path: string, o?: FsOptions): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", withBase(path, o));
}
export async function readFile(path: string, o?: FsOptions): Promise<Uint8Array> {
  return new Uint8Array(await invoke<ArrayBuffer>("plugin:fs|read_file", withBase(path, o)));
}
export function writeTextFile(path: string, contents: string, o?: FsOptions & { append?: boolean }): Promise<null> {
  return invoke("plugin:fs|write_text_file", { ...withBase(path, o), contents, append: o?.append ?? false });
}
/** Writes bytes as they are (not JSON-encoded). */
export function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer,
  o?: FsOptions & { append?: boolean },
): Promise<null> {
  return invokeBinary("plugin:fs|write_file", { ...withBase(path, o), append: o?.append ?? false }, data);
}
/** Renames, replacing an existing target. */
export function rename(
  oldPath: string,
  newPath: string,
  o?: { oldPathBaseDir?: BaseDir; newPathBaseDir?: BaseDir },
): Promise<null> {
  return invoke("plugin:fs|rename", {
    oldPath,
    newPath,
    ...(o?.oldPathBaseDir ? { baseDir: o.oldPathBaseDir } : {}),
    ...(o?.newPathBaseDir ? { newBaseDir: o.newPathBaseDir } : {}),
  });
}
export function mkdir(path: string, o?: FsOptions & { recursive?: boolean }): Promise<null> {
  return invoke("plugin:fs|mkdir", { ...withBase(path, o), recursive: o?.recursive ?? false });
}
export function remove(path: string, o?: FsOptions & { recursive?: boolean }): Promise<null> {
  return invoke("plugin:fs|remove", { ...withBase(path, o), recursive: o?.recursive ?? false });
}
export function readDir(path: string, o?: FsOptions): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", withBase(path, o));
}

/** Lets the file listener show these media-library files (the console only). */
export function admitMediaPaths(paths: string[]): Promise<{ refused: string[] }> {
  return invoke("shell:admit_media", { paths });
}

/** These files left the media library: the file listener stops showing them. */
export function withdrawMediaPaths(paths: string[]): Promise<null> {
  return invoke("shell:withdraw_media", { paths });
}
