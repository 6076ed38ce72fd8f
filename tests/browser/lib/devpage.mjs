// Runs modules of the web app's source in Chromium: a Vite dev server over web/ (its public
// folder included, so the shipped fonts load) plus harness modules that a test supplies as text.
import { createServer as createHttpServer } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

/** The ceiling of one wait: it only bounds a hang, on a machine however busy. */
export const HANG_MS = 240_000;

export const WEB = resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../../web"));
const require = createRequire(join(WEB, "package.json"));
const { chromium } = require("playwright-core");

/** The page every test starts from: Tajawal as the style sheet declares it, a black body. */
const PAGE = `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8">
<style>
@font-face { font-family: "Tajawal"; src: url("/fonts/Tajawal-Regular.ttf") format("truetype"); font-weight: 400; }
@font-face { font-family: "Tajawal"; src: url("/fonts/Tajawal-Bold.ttf") format("truetype"); font-weight: 700; }
html, body { margin: 0; background: #000; overflow: hidden; }
</style></head><body><div id="root"></div></body></html>`;

/**
 * Starts the dev server and Chromium. `modules` maps a harness name to its source: the page
 * imports it as `/__harness/<name>`, and its bare imports resolve inside web/.
 * `routes` maps a path prefix to a handler (req, res) for extra files such as generated clips.
 * `plugins` are more Vite plugins (the content-key module, for pages that load the store);
 * `prebundle` more CommonJS packages to bundle up front.
 */
export async function startDevPage({ modules = {}, routes = {}, plugins = [], prebundle = [] } = {}) {
  const { createServer } = await import(pathToFileURL(join(WEB, "node_modules/vite/dist/node/index.js")).href);
  const harness = {
    name: "zlm-test-harness",
    enforce: "pre",
    resolveId(id) {
      const m = /^\/__harness\/(.+)$/.exec(id);
      return m && modules[m[1]] !== undefined ? join(WEB, "__harness", m[1]) : null;
    },
    load(id) {
      const prefix = join(WEB, "__harness") + "/";
      if (!id.startsWith(prefix)) return null;
      return modules[id.slice(prefix.length)] ?? null;
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = new URL(req.url, "http://x").pathname;
        if (path === "/harness.html") {
          res.setHeader("Content-Type", "text/html");
          res.end(PAGE);
          return;
        }
        for (const [prefix, handle] of Object.entries(routes))
          if (path.startsWith(prefix)) return handle(req, res, path);
        next();
      });
    },
  };
  const cacheDir = mkdtempSync(join(tmpdir(), "zlm-vite-"));
  const vite = await createServer({
    configFile: false,
    root: WEB,
    publicDir: join(WEB, "public"),
    logLevel: "error",
    plugins: [harness, ...plugins],
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, fs: { allow: [WEB] } },
    // CommonJS packages are bundled up front, so no module appears in the middle of a test.
    optimizeDeps: {
      noDiscovery: true,
      include: [
        "react",
        "react/jsx-dev-runtime",
        "react/jsx-runtime",
        "react-dom",
        "react-dom/client",
        "framer-motion",
        ...prebundle,
      ],
    },
    cacheDir,
  });
  await vite.listen();
  const base = `http://127.0.0.1:${vite.httpServer.address().port}`;
  const profile = mkdtempSync(join(tmpdir(), "zlm-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
  return {
    base,
    browser,
    /** A fresh page at the harness address, with its errors collected. */
    async open({ width = 1280, height = 720 } = {}) {
      const page = await browser.newPage();
      page.setDefaultTimeout(HANG_MS);
      await page.setViewportSize({ width, height });
      const errors = [];
      page.on("pageerror", (e) => errors.push(String(e)));
      await page.goto(`${base}/harness.html`);
      return { page, errors };
    },
    async close() {
      await browser.close().catch(() => {});
      await vite.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

export { createHttpServer };
