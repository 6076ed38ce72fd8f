import { createRoot, type Root } from "react-dom/client";
import "../styles/main.css";
import { AppErrorBoundary } from "./CrashScreen";
import { installGlobalErrorHooks } from "../notice/errorRing";
import { IS_OUTPUT_PAGE } from "./pageRole";
import { blockNativeContextMenu } from "../ui/contextMenu";
import { RootSwitch } from "./roots";

installGlobalErrorHooks();
blockNativeContextMenu();
const root: Root = createRoot(document.getElementById("root")!);
root.render(
  <AppErrorBoundary>
    <RootSwitch />
  </AppErrorBoundary>,
);

// An output window is torn down by the host or the console; loaded lazily, failures leave it
// without the listener.
if (IS_OUTPUT_PAGE) {
  Promise.all([import("../host/bridge"), import("../output/page/teardown")])
    .then(([{ listen }, { teardownOutputPage }]) =>
      listen("output-teardown", () => teardownOutputPage(() => root.unmount())),
    )
    .catch(() => {});
}
