// The dialogs the console shows over itself and opens through the store's one `overlay` field:
// an opener calls `openOverlay(name)`, the host below draws the open one, and the console's keys
// read the field to leave their keys to it. One at a time: opening one closes another.
import type { ReactNode } from "react";
import { useAppStore, type OverlayName } from "../content/store";
import { SavedScenesDialog } from "../account/SavedScenesDialog";
import { AccountPlaylistsDialog, AccountSongsDialog } from "../library/AccountDialogs";
import { RemoteScreenDialog } from "../output/remoteScreen/RemoteScreenDialog";
import { LanRemoteDialog } from "../remote/LanRemoteDialog";
import { ProblemReportDialog } from "./ProblemReportDialog";

type Overlay = (props: { onClose: () => void }) => ReactNode;

export const OVERLAYS: Record<OverlayName, Overlay> = {
  remoteScreen: RemoteScreenDialog,
  lanRemote: LanRemoteDialog,
  savedScenes: SavedScenesDialog,
  accountSongs: AccountSongsDialog,
  accountPlaylists: AccountPlaylistsDialog,
  problemReport: ProblemReportDialog,
};

/** Draws the open overlay; mounted once by the console, in either layout. */
export function OverlayHost() {
  const name = useAppStore((s) => s.overlay);
  if (!name) return null;
  const Open = OVERLAYS[name];
  return <Open key={name} onClose={() => useAppStore.getState().closeOverlay(name)} />;
}
