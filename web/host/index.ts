// Everything a page asks of the host goes through this module.
export * from "./bridge";
