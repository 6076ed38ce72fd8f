import { useEffect } from "react";
import { hostPlatform, hostPresent } from "../host";
import { useAppStore } from "../content/store";
import { startConsoleBoot } from "./boot";
import { installRootClassSubscriber } from "./rootClass";
import { useSettingsSaver } from "./settingsSaver";
import { handleUiZoomKey, useUiZoomApplier } from "./uiZoom";

// The console's root until its panels are built: it boots the content model, applies the
// interface zoom, saves the settings, and states only what is true.
export function ConsoleFrame() {
  useUiZoomApplier();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const s = useAppStore.getState();
      handleUiZoomKey(e, { stepUiZoom: s.stepUiZoom, setUiZoom: s.setUiZoom });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  useEffect(() => installRootClassSubscriber(), []);
  useEffect(() => startConsoleBoot(), []);
  useSettingsSaver();

  const platform = hostPlatform();
  const songs = useAppStore((s) => s.songs.length);
  return (
    <div
      className="flex h-full flex-col items-center justify-center bg-neutral-900 text-neutral-100"
      data-testid="console-frame"
      data-songs={songs}
    >
      <h1 className="text-3xl font-bold">Zelmora</h1>
      <p className="mt-2 text-sm text-neutral-400" data-testid="host-status">
        {hostPresent() ? `host: ${platform}` : "no host"}
      </p>
    </div>
  );
}
