// The installed font families for the template editor's font list. The host scans the fonts on a
// worker thread; the page keeps a good answer for two minutes, shares one load between callers and
// answers a stale list at once while it refreshes behind it.

export const SYSTEM_FONTS_FRESH_MS = 120_000;

let cached: { list: string[]; at: number } | null = null;
let loading: Promise<string[]> | null = null;

function startLoad(): Promise<string[]> {
  const load = (async () => {
    try {
      const { invoke } = await import("../host/bridge");
      const answer = await invoke<string[]>("list_system_fonts");
      const list = Array.isArray(answer) ? answer : [];
      // An empty answer is never cached, so the next opening asks again.
      if (list.length > 0) cached = { list, at: Date.now() };
      return list;
    } catch {
      return cached?.list ?? [];
    } finally {
      loading = null;
    }
  })();
  loading = load;
  return load;
}

/** The installed font families, sorted; an empty list without the host. Never rejects. */
export function loadSystemFonts(): Promise<string[]> {
  if (cached && Date.now() - cached.at < SYSTEM_FONTS_FRESH_MS) return Promise.resolve(cached.list);
  if (loading) return loading;
  const load = startLoad();
  return cached ? Promise.resolve(cached.list) : load;
}

/** For tests: forget the cache and any load in progress. */
export function resetSystemFontsForTest(): void {
  cached = null;
  loading = null;
}
