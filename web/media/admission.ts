// The file listener shows a media file only while the library holds it: a file removed from the
// library (alone or with its folder) has its admission withdrawn.
import { withdrawMediaPaths } from "../host/fs";
import { useAppStore, type AppState } from "../content/store";

function pathsOf(s: Pick<AppState, "mediaFiles">): Set<string> {
  const out = new Set<string>();
  for (const f of s.mediaFiles) if (f.path) out.add(f.path);
  return out;
}

/** Withdraws every path that leaves the library from now on; returns the unsubscribe. */
export function installMediaAdmissionSubscriber(withdraw = withdrawMediaPaths): () => void {
  return useAppStore.subscribe((state, previous) => {
    if (state.mediaFiles === previous.mediaFiles) return;
    const now = pathsOf(state);
    const gone = [...pathsOf(previous)].filter((p) => !now.has(p));
    if (gone.length > 0) void withdraw(gone).catch(() => undefined);
  });
}
