// What the sync engine needs of the cloud backend and of the local files. The engine takes both
// as objects so that it can run against the real client or a test's fake.
import type { Playlist, Song } from "../../content/model";
import * as persistence from "../../content/persistence/files";

export interface SessionLike {
  user?: { id?: unknown } | null;
}

export interface SyncBackend {
  listCloudSongs(): Promise<Song[]>;
  upsertCloudSongs(songs: Song[]): Promise<unknown>;
  removeCloudSongs(ids: string[]): Promise<unknown>;
  listCloudPlaylists(): Promise<Playlist[]>;
  upsertCloudPlaylists(playlists: Playlist[]): Promise<unknown>;
  removeCloudPlaylists(ids: string[]): Promise<unknown>;
  /** The client's current session, null without one; may reject. */
  getSession(): Promise<SessionLike | null>;
  /** Follows the client's authentication events; answers the unsubscribe. */
  onAuthStateChange(listener: (event: string, session: SessionLike | null) => void): () => void;
  /** The account this device holds a stored session for, even when it cannot be restored. */
  storedSessionUser(): { id: string } | null;
  noteMyPlatform(): unknown;
  /** Whether the sign-out under way was asked for on this device (else the backend ended the session). */
  signOutAsked?(): boolean;
}

export interface SyncFiles {
  loadLocalSongs(): Promise<Song[] | null>;
  saveLocalSongs(songs: readonly Song[]): Promise<unknown>;
  loadCustomSongs(): Promise<{ ownerId: string | null; songs: Song[]; deletedIds: string[] }>;
  loadAccountCache(kind: "songs" | "playlists"): Promise<unknown>;
  saveAccountCache(kind: "songs" | "playlists", data: unknown): Promise<unknown>;
}

export const persistenceFiles: SyncFiles = {
  loadLocalSongs: () => persistence.loadLocalSongs<Song>(),
  saveLocalSongs: (songs) => persistence.saveLocalSongs(songs),
  loadCustomSongs: () => persistence.loadCustomSongs<Song>(),
  loadAccountCache: (kind) => persistence.loadAccountCache(kind),
  saveAccountCache: (kind, data) => persistence.saveAccountCache(kind, data),
};
