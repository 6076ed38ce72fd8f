// The page's one backend client, built when this chunk first loads (the rest of the program reaches
// it through loadCloudModule, so the library stays out of the first bundle and boot never waits for
// it). Output pages neither keep nor refresh a session: only the console owns it.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { fetchWithTimeout } from "../../notice/online";
import {
  CLOUD_BACKEND_URL,
  CLOUD_PUBLISHABLE_KEY,
  SESSION_STORAGE_KEY,
  isOutputPage,
  isSupabaseConfigured,
} from "./config";
import { displayNameOf, storedSessionUser } from "./session";

function build(): SupabaseClient | null {
  if (!isSupabaseConfigured) return null;
  const ownsSession = !isOutputPage();
  return createClient(CLOUD_BACKEND_URL, CLOUD_PUBLISHABLE_KEY, {
    auth: {
      persistSession: ownsSession,
      autoRefreshToken: ownsSession,
      detectSessionInUrl: false,
      flowType: "implicit",
      storageKey: SESSION_STORAGE_KEY,
    },
    global: { fetch: (input, init) => fetchWithTimeout(input, init ?? {}) },
  });
}

/** null when the cloud is not configured. */
export const supabase: SupabaseClient | null = build();
export { isSupabaseConfigured, storedSessionUser, displayNameOf };
