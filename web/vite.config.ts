import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { resolve } from "node:path";
import { contentKeyPlugin } from "./build-plugins/contentKey.mjs";

const here = import.meta.dirname;

// Two pages in one bundle; the host embeds dist/ plus public/ and data/ (under /data-enc/).
export default defineConfig({
  root: resolve(here, "pages"),
  base: "/",
  publicDir: resolve(here, "public"),
  plugins: [react(), tailwindcss(), contentKeyPlugin()],
  build: {
    outDir: process.env.ZLM_WEB_OUT ?? resolve(here, "dist"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(here, "pages/index.html"),
        pptxWorker: resolve(here, "pages/pptx-worker.html"),
      },
    },
  },
  server: { port: 5173, strictPort: true },
});
