import type { Plugin } from "vite";

export declare const CONTENT_KEY_MODULE_ID: string;
export declare const PASS_PHRASE_LENGTH: number;
export declare const defaultSettingsPath: string;
export declare function readContentPassphrase(settingsPath?: string): string;
export declare function splitPassphrase(
  phrase: string,
  mask?: number[],
): { table: number[]; mask: number[] };
export declare function contentKeyModuleSource(settingsPath?: string): string;
export declare function contentKeyPlugin(settingsPath?: string): Plugin;
