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
    // must not turn a slow test into a failure.
    testTimeout: 30_000,
  },
});
