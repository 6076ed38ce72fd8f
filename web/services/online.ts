// The online services the console's boot and frames use (song-open report, account sync, sign-in,
// song database), handed the cloud module's client and data-server requests.
import {
  DATA_SERVER_URL,
  downloadSongsDb,
  fetchInstrumentalsManifest as fetchManifest,
  fetchSongsDbVersion,
  isSupabaseConfigured,
  listCloudPlaylists,
  listCloudSongs,
  loadCloudModule,
  noteMyPlatform,
  removeCloudPlaylists,
  removeCloudSongs,
  signOutAsked,
  storedSessionUser,
  upsertCloudPlaylists,
  upsertCloudSongs,
} from "./cloud";
import type { InstrumentalsManifest } from "../content/songs";
import { dataServer, provideDataServer } from "./dataServerPort";
import type { SyncBackend } from "./sync/backend";
import { check as checkSelfUpdate } from "../host/updater";
import type { SelfUpdateCheck } from "./appUpdate";

export { SongOpenReporter } from "./usage";
export { AccountSync } from "./sync/engine";
export { getSignedInUser, insertSceneSetup } from "./cloud";
export function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  return dataServer().fetchInstrumentalsManifest();
}

/** Account sync reaches the page's client through this; the library itself loads on first use. */
export const cloudSyncBackend: SyncBackend = {
  listCloudSongs,
  upsertCloudSongs,
  removeCloudSongs,
  listCloudPlaylists,
  upsertCloudPlaylists,
  removeCloudPlaylists,
  async getSession() {
    const { supabase } = await loadCloudModule();
    const { data, error } = await supabase!.auth.getSession();
    if (error) throw error;
    return data.session;
  },
  onAuthStateChange(listener) {
    let stopped = false;
    let stop: (() => void) | null = null;
    void loadCloudModule().then(({ supabase }) => {
      if (stopped || !supabase) return;
      const { data } = supabase.auth.onAuthStateChange((event, session) => listener(event, session));
      stop = () => data.subscription.unsubscribe();
    });
    return () => {
      stopped = true;
      stop?.();
    };
  },
  storedSessionUser() {
    const u = storedSessionUser();
    return u && typeof u.id === "string" ? { id: u.id } : null;
  },
  noteMyPlatform,
  signOutAsked,
};

/** The backend account sync runs against: the cloud's client, none where no cloud is configured. */
export function accountSyncBackend(): SyncBackend | null {
  return isSupabaseConfigured ? cloudSyncBackend : null;
}

/** The host's self-updater, as the run's update check asks it. */
export const hostSelfUpdateCheck: SelfUpdateCheck = (options) => checkSelfUpdate(options);

/** Fills the port of the data server; the console's boot calls it. */
export function provideOnlineServices(): void {
  if (DATA_SERVER_URL)
    provideDataServer({
      url: DATA_SERVER_URL,
      fetchSongsDbVersion,
      downloadSongsDb,
      fetchInstrumentalsManifest: fetchManifest,
    });
}
