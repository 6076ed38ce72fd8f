import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { contentKeyPlugin } from "./build-plugins/contentKey.mjs";

export default defineConfig({
  plugins: [react(), contentKeyPlugin()],
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
    // The suite runs beside the end-to-end suites in one parallel test run: a loaded machine
    // must not turn a slow test into a failure (ceilings bound hangs only: at six jobs a core a
    // jsdom test of 70 frames took over 30 s).
    testTimeout: 120_000,
    hookTimeout: 240_000,
    setupFiles: ["./test-setup.ts"],
  },
});
