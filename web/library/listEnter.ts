// What Enter on a chosen item of a library list does, for every list alike.
import { useAppStore } from "../content/store";

/** Enter on a chosen list item: its first slide goes on air and the list lets go of the focus. */
export function selectFirstSlide(): void {
  const s = useAppStore.getState();
  const song = s.getSelectedSong();
  if (song && song.slides.length > 0) s.selectSlideIndex(0);
  const focused = typeof document === "undefined" ? null : (document.activeElement as HTMLElement | null);
  if (focused && focused !== document.body && typeof focused.blur === "function") focused.blur();
}
