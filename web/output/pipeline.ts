// The console's output pipeline: output windows open and park as the presets go on and off air,
// the live windows get the store's content, the web remote screen its frames, the presenter
// timer its ticks, and the windows' close requests and forwarded keys come back.
import { useEffect } from "react";
import { useLiveContentSender } from "./liveContent";
import { startRemoteScreenFeed } from "./remoteScreen/feed";
import { startTimerTicker } from "./tools/ticker";
import { listenOutputWindowEvents, useOutputWindowSync } from "./windowManager";

/** Runs the pipeline for as long as the console is mounted; the console root calls it once. */
export function useOutputPipeline(): void {
  useOutputWindowSync();
  useLiveContentSender();
  // The remote screen's feed is not stopped on unmount: it runs for the whole console page.
  useEffect(() => void startRemoteScreenFeed(), []);
  useEffect(() => listenOutputWindowEvents(), []);
  useEffect(() => startTimerTicker(), []);
}
