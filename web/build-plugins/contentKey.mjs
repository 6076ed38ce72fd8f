// Turns the content pass phrase of the build settings into the source of the
// "virtual:zlm-content-key" module: a table of character codes and a mask that
// the page XORs back together at run time, and the Vite plugin that serves it. Plain JavaScript so
// that the content tool's Node loader can use it too.
import { readFileSync } from "node:fs";
import { randomInt } from "node:crypto";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const CONTENT_KEY_MODULE_ID = "virtual:zlm-content-key";
export const PASS_PHRASE_LENGTH = 25;
const MASK_LENGTH = 6;

export const defaultSettingsPath = resolve(dirname(fileURLToPath(import.meta.url)), "../../app-config/settings.json");

/** Reads `contentPassphrase` from the settings file; throws a clear error when it is unusable. */
export function readContentPassphrase(settingsPath = defaultSettingsPath) {
  let settings;
  try {
    settings = JSON.parse(readFileSync(settingsPath, "utf8"));
  } catch (err) {
    throw new Error(`Cannot read the content pass phrase from ${settingsPath}: ${err.message}`);
  }
  const phrase = settings?.contentPassphrase;
  if (typeof phrase !== "string" || phrase.length !== PASS_PHRASE_LENGTH) {
    throw new Error(`contentPassphrase in ${settingsPath} must be a text of ${PASS_PHRASE_LENGTH} characters`);
  }
  return phrase;
}

/** Splits a pass phrase into {table, mask}: table[i] = code(i) XOR mask[i mod 6]. */
export function splitPassphrase(phrase, mask) {
  const m = mask ?? Array.from({ length: MASK_LENGTH }, () => randomInt(1, 0x10000));
  const table = Array.from(phrase, (_, i) => phrase.charCodeAt(i) ^ m[i % MASK_LENGTH]);
  return { table, mask: m };
}

export function contentKeyModuleSource(settingsPath = defaultSettingsPath) {
  const { table, mask } = splitPassphrase(readContentPassphrase(settingsPath));
  return (
    `export const CONTENT_KEY_TABLE = ${JSON.stringify(table)};\n` +
    `export const CONTENT_KEY_MASK = ${JSON.stringify(mask)};\n`
  );
}

const RESOLVED_ID = "\0" + CONTENT_KEY_MODULE_ID;

/**
 * Vite plugin providing "virtual:zlm-content-key" from the build settings, so the pass phrase
 * of the enciphered content is written in no source file and a change of the setting just works.
 */
export function contentKeyPlugin(settingsPath = defaultSettingsPath) {
  return {
    name: "zlm-content-key",
    resolveId(id) {
      return id === CONTENT_KEY_MODULE_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      this.addWatchFile(settingsPath);
      return contentKeyModuleSource(settingsPath);
    },
  };
}
