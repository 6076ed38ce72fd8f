// The output windows' part of the console's start: windows open and park as the presets go on and
// off air, the live windows get the store's content, and the windows' close requests and forwarded
// keys come back. The other console-wide jobs (the remote screen's feed, the presenter timer's
// ticker among them) are the runtime's (`shell/runtime.tsx`); the output windows join it later.
import { useEffect } from "react";
import { useLiveContentSender } from "./liveContent";
import { listenOutputWindowEvents, useOutputWindowSync } from "./windowManager";

/** Runs the output windows for as long as the console is mounted; the console root calls it once. */
export function useOutputWindows(): void {
  useOutputWindowSync();
  useLiveContentSender();
  useEffect(() => listenOutputWindowEvents(), []);
}
