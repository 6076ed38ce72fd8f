// The output window's page and the canvas drawing that the console's previews reuse.
export { OutputPage, INITIAL_PAYLOAD, sendOutputKey, type OutputKeyMessage } from "./OutputPage";
export { OutputCanvas, type CanvasContent, type OutputCanvasProps } from "./OutputCanvas";
export { teardownOutputPage } from "./teardown";
