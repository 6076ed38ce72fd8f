// The cloud module's namespace object, loaded on first use.
export type CloudModule = typeof import("./client");

// A cache of the module's one load.
let loading: Promise<CloudModule> | null = null;
export function loadCloudModule(): Promise<CloudModule> {
  loading ??= import("./client");
  return loading;
}
