// The cloud module's namespace object, loaded on first use.
export type CloudModule = typeof import("./client");

let loading: Promise<CloudModule> | null = null;
export function loadCloudModule(): Promise<CloudModule> {
  loading ??= import("./client");
  return loading;
}
