// The console's root; the output page's is in outputRoot.tsx and main.tsx picks one.
import { useEffect } from "react";
import { storeSubscriberCount } from "../content/store";
import { serviceSettings } from "../host/app";
import { pageListenerCount } from "../host/bridge";
import { AppFrame } from "./AppFrame";
import { startConsoleBoot, startOnlineBoot } from "./boot";
import { useExternalLinkInterceptor } from "./linkInterceptor";
import { flushAccountSync, startAccountSync, startSongOpenReporting } from "../services/online";
import { useGlobalShortcuts } from "../output/keys";
import { useOutputPipeline } from "../output/pipeline";
import { useNativeMenuBridge } from "./NativeMenuBridge";
import { installMediaAdmissionSubscriber } from "../media/admission";
import { useLanRemoteBridge } from "../remote/bridge";
import { startPinGuessingNotice } from "../remote/guessingNotice";
import { installRootClassSubscriber } from "./rootClass";
import { useSettingsSaver } from "./settingsSaver";
import { useUiZoomApplier } from "./uiZoom";

export { OUTPUT_ROOT_CLASS, OutputRoot } from "./outputRoot";
export { registerConsoleServices, startSongsLoad } from "./boot";

function exposeCounts(): void {
  if (typeof window !== "undefined" && window.__ZLM__)
    window.__ZLM__.counts = () => ({ store: storeSubscriberCount(), page: pageListenerCount() });
}

export function ConsoleRoot() {
  useOutputPipeline();
  useNativeMenuBridge();
  useGlobalShortcuts();
  useUiZoomApplier();
  useLanRemoteBridge();
  useExternalLinkInterceptor();
  useEffect(() => startSongOpenReporting(serviceSettings().usageCheckMs), []);
  useEffect(() => startAccountSync(), []);
  useEffect(() => installRootClassSubscriber(), []);
  useEffect(exposeCounts, []);
  useEffect(() => installMediaAdmissionSubscriber(), []);
  useEffect(() => startPinGuessingNotice(), []);
  useEffect(() => {
    startConsoleBoot();
    return startOnlineBoot();
  }, []);
  useSettingsSaver(flushAccountSync);
  return <AppFrame />;
}
