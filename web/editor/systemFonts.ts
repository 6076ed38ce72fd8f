// The installed font families for the template editor's font list. The host scans the fonts on a
// worker thread; the run keeps a good answer for two minutes, shares one load between callers and
// answers a stale list at once while it refreshes behind it.
import { createContext, useContext } from "react";

export const SYSTEM_FONTS_FRESH_MS = 120_000;

/** One run's list of installed fonts: made by the console's runtime, handed down by its context. */
export class SystemFonts {
  private cached: { list: string[]; at: number } | null = null;
  private loading: Promise<string[]> | null = null;

  private startLoad(): Promise<string[]> {
    const load = (async () => {
      try {
        const { invoke } = await import("../host/bridge");
        const answer = await invoke<string[]>("list_system_fonts");
        const list = Array.isArray(answer) ? answer : [];
        // An empty answer is never cached, so the next opening asks again.
        if (list.length > 0) this.cached = { list, at: Date.now() };
        return list;
      } catch {
        return this.cached?.list ?? [];
      } finally {
        this.loading = null;
      }
    })();
    this.loading = load;
    return load;
  }

  /** The installed font families, sorted; an empty list without the host. Never rejects. */
  load(): Promise<string[]> {
    const cached = this.cached;
    if (cached && Date.now() - cached.at < SYSTEM_FONTS_FRESH_MS) return Promise.resolve(cached.list);
    if (this.loading) return this.loading;
    const load = this.startLoad();
    return cached ? Promise.resolve(cached.list) : load;
  }
}

export const SystemFontsContext = createContext<SystemFonts | null>(null);

/** The run's font list; outside a console (a view a test renders alone) there is none. */
export function useSystemFonts(): SystemFonts | null {
  return useContext(SystemFontsContext);
}
