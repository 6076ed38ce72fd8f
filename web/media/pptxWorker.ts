// The worker page: it turns one presentation into page images. Its job logic comes with the
// presentations work; until then it only reports that it has loaded.
import { blockNativeContextMenu } from "../editor/contextMenu";
import { hostPresent } from "../host";

blockNativeContextMenu();

document.title = hostPresent() ? "pptx-worker" : "pptx-worker (no host)";
