import { createRoot, type Root } from "react-dom/client";
import type { ReactNode } from "react";
import "../styles/main.css";
import { AppErrorBoundary } from "./CrashScreen";
import { installGlobalErrorHooks } from "../notice/errorRing";
import { IS_OUTPUT_PAGE } from "./pageRole";
import { blockNativeContextMenu } from "../ui/contextMenu";
import { cancelStrayDrops } from "../ui/dropGuard";

installGlobalErrorHooks();
blockNativeContextMenu();
cancelStrayDrops();
const root: Root = createRoot(document.getElementById("root")!);
const mount = (node: ReactNode, beforeRestart?: () => Promise<unknown>) =>
  root.render(<AppErrorBoundary beforeRestart={beforeRestart}>{node}</AppErrorBoundary>);

// Each role loads its own part of the bundle: an output window holds none of the console's code.
if (IS_OUTPUT_PAGE) {
  import("./outputRoot").then(
    ({ OutputRoot }) => mount(<OutputRoot />),
    (err) => console.error("[output] the page did not load", err),
  );
  // An output window is torn down by the host or the console; loaded lazily, failures leave it
  // without the listener.
  Promise.all([import("../host/bridge"), import("../output/page/teardown")])
    .then(([{ listen }, { teardownOutputPage }]) =>
      listen("output-teardown", () => teardownOutputPage(() => root.unmount())),
    )
    .catch(() => {});
} else {
  import("./roots").then(
    ({ ConsoleRoot, ConsoleRuntime, startHeldBack }) => {
      // before anything is drawn: a page lost drawing its scene starts without it
      startHeldBack();
      // the console's long-lived services, made once for the page: every port is filled first
      const runtime = new ConsoleRuntime();
      // the hymn list is shown first: its data travel during the first render
      void runtime.boot.startSongsLoad();
      // the crash screen's restart waits for what the runtime still owes the files
      mount(<ConsoleRoot runtime={runtime} />, () => runtime.dispose());
    },
    (err) => console.error("[console] the page did not load", err),
  );
}
