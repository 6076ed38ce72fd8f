import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { contentKeyPlugin } from "./build-plugins/contentKey.mjs";

export default defineConfig({
  plugins: [react(), contentKeyPlugin()],
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
  },
});
