// Everything a page asks of the host goes through this module.
export * from "./bridge";
export * from "./files";
export * from "./windows";
export * as fs from "./fs";
export * as dialog from "./dialog";
export * from "./app";
export * as updater from "./updater";
export * from "./remote";
