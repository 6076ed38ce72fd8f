// Application information, opening addresses in the browser, and restarting.
import { invoke } from "./bridge";

export const getName = () => invoke<string>("plugin:app|name");
export const getVersion = () => invoke<string>("plugin:app|version");
export const getIdentifier = () => invoke<string>("plugin:app|identifier");

/** Opens an address in the system browser; only https, http, mailto and tel addresses. */
export const openUrl = (url: string) => invoke<null>("plugin:shell|open", { path: url });

/** Ends the program and starts it again. */
export const relaunch = () => invoke<null>("plugin:process|restart");
