// What a section of the console shows, for both layouts; each layout adds its own sections.
import type { ReactNode } from "react";
import { BiblePanel } from "../library/BiblePanel";
import { MediaLibraryPanel } from "../library/MediaLibraryPanel";
import { PlaylistsPanel } from "../library/PlaylistsPanel";
import { SongsLibraryPanel } from "../library/SongsLibraryPanel";
import { SettingsPanel } from "./settings/SettingsPanel";

export function SharedSectionPanel({
  section,
  extra = {},
}: {
  section: string;
  extra?: Record<string, () => ReactNode>;
}): ReactNode {
  const own = extra[section];
  if (own) return own();
  switch (section) {
    case "songs":
      return <SongsLibraryPanel />;
    case "bible":
      return <BiblePanel />;
    case "playlists":
      return <PlaylistsPanel />;
    case "media":
      return <MediaLibraryPanel />;
    case "settings":
      return <SettingsPanel />;
    default:
      return null;
  }
}
