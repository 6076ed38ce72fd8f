// The console's output pipeline: output windows open and park as the presets go on and off air,
// the live windows get the store's content, and their close requests and forwarded keys come back.
import { useEffect } from "react";
import { useLiveContentSender } from "./liveContent";
import { listenOutputWindowEvents, useOutputWindowSync } from "./windowManager";

/** Runs the pipeline for as long as the console is mounted; the console root calls it once. */
export function useOutputPipeline(): void {
  useOutputWindowSync();
  useLiveContentSender();
  useEffect(() => listenOutputWindowEvents(), []);
}
