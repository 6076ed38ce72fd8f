// The console's runtime: every long-lived service of the console page, made in one place when the
// page boots, started by one `start()` and disposed as one. Each service is an object that keeps
// its state as members; the runtime holds one of each and hands the ones the views need down
// through their contexts (`ConsoleServices`).
//
// A new long-lived service is a class beside its own code (its pure rules in a file next to it),
// made here, started in `start()` and stopped by the stop it leaves there.
import type { ReactNode } from "react";
import { AppUpdatesContext } from "../account/updates/context";
import { storeSubscriberCount } from "../content/store";
import { serviceSettings } from "../host/app";
import { hostPresent, pageListenerCount } from "../host/bridge";
import { installMediaAdmissionSubscriber } from "../media/admission";
import { SystemFonts, SystemFontsContext } from "../editor/systemFonts";
import { RemoteScreenChannel, RemoteScreenContext } from "../output/remoteScreen/channel";
import { RemoteScreenFeed } from "../output/remoteScreen/feed";
import { TimerTicker } from "../output/tools/ticker";
import { OutputWindows } from "../output/windowManager";
import { startLanRemoteBridge } from "../remote/bridge";
import { startPinGuessingNotice } from "../remote/guessingNotice";
import { AccountSyncContext } from "../services/sync/context";
import { AccountSync, accountSyncBackend, hostSelfUpdateCheck, SongOpenReporter } from "../services/online";
import { AppUpdates } from "../services/appUpdate";
import { SongOpenCounter } from "../services/songOpens";
import { SongsDbEditions } from "../services/songsDb";
import { SongsDbContext } from "../services/songsDbContext";
import { ConsoleBoot, registerConsoleServices, startOnlineBoot } from "./boot";
import { installExternalLinkInterceptor } from "./linkInterceptor";
import { startNativeMenuBridge } from "./NativeMenuBridge";
import { installRootClassSubscriber } from "./rootClass";
import { startSettingsSaving } from "./settingsSaver";

/** The parts a test may replace with its own (a sync over fake files, a channel over a fake client). */
export interface ConsoleRuntimeParts {
  boot?: Pick<ConsoleBoot, "startSongsLoad" | "start" | "stop">;
  sync?: AccountSync;
  remoteScreen?: RemoteScreenChannel;
}

/** The runtime's life: made, started (once) and disposed (for good; the page is then done). */
export type RuntimeLife = "new" | "running" | "disposed";

/** The end-to-end suites read the store's and the page's listener counts through the page. */
function exposeCounts(): void {
  if (typeof window !== "undefined" && window.__ZLM__)
    window.__ZLM__.counts = () => ({ store: storeSubscriberCount(), page: pageListenerCount() });
}

export class ConsoleRuntime {
  readonly boot: Pick<ConsoleBoot, "startSongsLoad" | "start" | "stop">;
  /** The output windows and their live sender. */
  readonly outputs = new OutputWindows();
  readonly sync: AccountSync;
  readonly remoteScreen: RemoteScreenChannel;
  readonly remoteScreenFeed: RemoteScreenFeed;
  readonly ticker = new TimerTicker();
  readonly songOpens = new SongOpenReporter(serviceSettings().usageCheckMs);
  readonly songOpenCounter = new SongOpenCounter();
  readonly systemFonts = new SystemFonts();
  readonly updates = new AppUpdates(hostSelfUpdateCheck);
  readonly songsDb = new SongsDbEditions();
  private lifeNow: RuntimeLife = "new";
  /** The stops of everything started, in start order; a stop may settle once its owed writes are done. */
  private readonly stops: (() => unknown)[] = [];
  /** Settles once the writes owed at the dispose are written. */
  private disposed: Promise<void> | null = null;

  constructor(parts: ConsoleRuntimeParts = {}) {
    // Every port is filled before a service is made.
    registerConsoleServices(this.songOpenCounter);
    this.boot = parts.boot ?? new ConsoleBoot(this.songOpenCounter, this.songsDb);
    this.sync = parts.sync ?? new AccountSync({ backend: accountSyncBackend() });
    this.remoteScreen = parts.remoteScreen ?? new RemoteScreenChannel();
    this.remoteScreenFeed = new RemoteScreenFeed(this.remoteScreen);
  }

  get life(): RuntimeLife {
    return this.lifeNow;
  }

  /** Starts every console-wide job once; the console root calls it after its first render. */
  start(): void {
    if (this.lifeNow !== "new") return;
    this.lifeNow = "running";
    const stops = this.stops;
    const begin = (part: { start(): void; stop(): unknown }) => {
      part.start();
      stops.push(() => part.stop());
    };
    begin(this.outputs);
    begin(this.remoteScreenFeed);
    begin(this.ticker);
    stops.push(startNativeMenuBridge(), startLanRemoteBridge());
    if (hostPresent()) stops.push(installExternalLinkInterceptor());
    begin(this.songOpens);
    begin(this.sync);
    stops.push(installRootClassSubscriber());
    exposeCounts();
    stops.push(installMediaAdmissionSubscriber(), startPinGuessingNotice());
    begin(this.boot);
    stops.push(
      startOnlineBoot(this.songsDb),
      startSettingsSaving(() => this.sync.flush()),
    );
  }

  /**
   * Stops everything, the last started first, and leaves the remote screen's channel. Each service
   * that owes a write (the settings saver, the account sync's local save) writes it as it stops;
   * the answer settles once those writes are done, so a reload after it finds them. A second
   * dispose answers the same.
   */
  dispose(): Promise<void> {
    if (this.disposed) return this.disposed;
    this.lifeNow = "disposed";
    const owed = this.stops
      .splice(0)
      .reverse()
      .map((stop) => stop());
    this.remoteScreen.dispose();
    this.disposed = Promise.allSettled(owed).then(() => undefined);
    return this.disposed;
  }
}

/** Hands the runtime's services down to the views that use them. */
export function ConsoleServices({ runtime, children }: { runtime: ConsoleRuntime; children: ReactNode }) {
  return (
    <AccountSyncContext.Provider value={runtime.sync}>
      <RemoteScreenContext.Provider value={runtime.remoteScreen}>
        <SystemFontsContext.Provider value={runtime.systemFonts}>
          <AppUpdatesContext.Provider value={runtime.updates}>
            <SongsDbContext.Provider value={runtime.songsDb}>{children}</SongsDbContext.Provider>
          </AppUpdatesContext.Provider>
        </SystemFontsContext.Provider>
      </RemoteScreenContext.Provider>
    </AccountSyncContext.Provider>
  );
}
