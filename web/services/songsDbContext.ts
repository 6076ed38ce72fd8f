// The run's song database, handed down to the library's mark and its update dialog.
import { createContext, useContext, useState } from "react";
import { SongsDbEditions } from "./songsDb";

export const SongsDbContext = createContext<SongsDbEditions | null>(null);

/** The console's song database; a view rendered outside a console (a test) keeps one of its own. */
export function useSongsDb(): SongsDbEditions {
  const [own] = useState(() => new SongsDbEditions());
  return useContext(SongsDbContext) ?? own;
}
