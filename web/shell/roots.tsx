// The two page roles: the operator's console and an output window.
import { useEffect } from "react";
import { AppFrame } from "./AppFrame";
import { startConsoleBoot, startOnlineBoot } from "./boot";
import { useExternalLinkInterceptor } from "./linkInterceptor";
import { IS_OUTPUT_PAGE } from "./pageRole";
import { flushAccountSync, startAccountSync, startSongOpenReporting } from "../account/online";
import { useGlobalShortcuts } from "../output/keys";
import { useOutputPipeline } from "../output/pipeline";
import { useNativeMenuBridge } from "./NativeMenuBridge";
import { OutputPage } from "../output/page/OutputPage";
import { installMediaAdmissionSubscriber } from "../media/admission";
import { useLanRemoteBridge } from "../remote/bridge";
import { startPinGuessingNotice } from "../remote/guessingNotice";
import { installRootClassSubscriber } from "./rootClass";
import { useSettingsSaver } from "./settingsSaver";
import { useUiZoomApplier } from "./uiZoom";

export const OUTPUT_ROOT_CLASS = "theme-dark font-scale-md";

export function OutputRoot() {
  useEffect(() => {
    document.documentElement.className = OUTPUT_ROOT_CLASS;
    document.body.style.background = "#000";
    document.body.style.margin = "0";
    document.body.style.overflow = "hidden";
  }, []);
  return <OutputPage />;
}

export function ConsoleRoot() {
  useOutputPipeline();
  useNativeMenuBridge();
  useGlobalShortcuts();
  useUiZoomApplier();
  useLanRemoteBridge();
  useExternalLinkInterceptor();
  useEffect(() => startSongOpenReporting(), []);
  useEffect(() => startAccountSync(), []);
  useEffect(() => installRootClassSubscriber(), []);
  useEffect(() => installMediaAdmissionSubscriber(), []);
  useEffect(() => startPinGuessingNotice(), []);
  useEffect(() => {
    startConsoleBoot();
    return startOnlineBoot();
  }, []);
  useSettingsSaver(flushAccountSync);
  return <AppFrame />;
}

export function RootSwitch({ isOutputPage = IS_OUTPUT_PAGE }: { isOutputPage?: boolean }) {
  return isOutputPage ? <OutputRoot /> : <ConsoleRoot />;
}
