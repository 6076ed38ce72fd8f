// The videos on the page play through the chosen audio output: a store subscriber follows
// `audioOutputId`, so the store's action only records the choice.
import { useAppStore } from "../content/store";

type SinkVideo = HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };

/** Sends every video element on the page to the output; a device that went away is ignored. */
export function applyAudioOutput(id: string, root: ParentNode | undefined = globalThis.document): void {
  if (!root) return;
  for (const video of Array.from(root.querySelectorAll("video")) as SinkVideo[]) {
    if (typeof video.setSinkId !== "function") continue;
    try {
      video.setSinkId(id).catch(() => {});
    } catch {
      // a device that went away: the element keeps its output
    }
  }
}

/** Applies each new `audioOutputId`; returns the unsubscribe. */
export function installAudioSinkSubscriber(): () => void {
  return useAppStore.subscribe((state, previous) => {
    if (state.audioOutputId !== previous.audioOutputId) applyAudioOutput(state.audioOutputId);
  });
}
