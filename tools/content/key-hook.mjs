// Node loader registration for the content tool: lets web/content/encrypted.ts import
// "virtual:zlm-content-key" outside Vite, from the same build setting.
// Use: npx tsx --import ../tools/content/key-hook.mjs ../tools/content/build.ts
import { register } from "node:module";

register(new URL("./key-loader.mjs", import.meta.url));
