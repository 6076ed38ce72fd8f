// The phone page's songs pane: the song list, paged, and one song's slides.
import type { PhoneContext } from "./context";
import { firstLine, PAGE, TEXT, WS_OPEN, type SongSummary } from "./model";
import { button, crumb, highlight, list, noteTile } from "./rows";

export interface SongList {
  /** The placeholders shown while nothing has arrived yet. */
  showLoading(): void;
  /** The list from its first page. */
  showSongList(): void;
  renderSlides(): void;
  openSong(song: SongSummary): void;
  /** Whichever of the list and the slides is shown, drawn again. */
  redrawSongs(): void;
  highlightSongRows(): void;
  /** Marks the active slide's row and answers it. */
  highlightSlides(): HTMLElement | null;
}

export function createSongList(ctx: PhoneContext): SongList {
  const { $, el, empty, scrollTo, send, spinner, st } = ctx;

  const showLoading = () => {
    if (!st.ready) $("songsBody").replaceChildren(spinner(TEXT.connecting));
    if (!st.books.length) $("bibleBody").replaceChildren(spinner(TEXT.loadingBible));
  };
  const songsCrumb = () =>
    crumb(el, $("songsCrumb"), [[TEXT.songs, showSongList]], st.sv === "slides" ? st.aTitle : null);

  const songRow = (song: SongSummary) => {
    const row = button(el, "row song", undefined, () => openSong(song));
    row.dataset.id = song.id;
    if (song.id === st.aSong) row.classList.add("hl");
    const txt = el("span", "txt");
    txt.append(el("div", "title", song.title));
    const sub = firstLine(song);
    if (sub) txt.append(el("div", "sub", sub));
    row.append(noteTile(el), txt);
    return row;
  };
  const renderSongList = () => {
    $("songsBack").hidden = true;
    songsCrumb();
    const body = $("songsBody");
    if (!st.ready) {
      body.replaceChildren();
      if (!st.sock || st.sock.readyState !== WS_OPEN) showLoading();
      return;
    }
    if (!st.songs.length) {
      body.replaceChildren(empty(TEXT.noResults));
      return;
    }
    const shown = st.songs.slice(0, st.songPage * PAGE);
    const parts: HTMLElement[] = [list(el, shown.map(songRow))];
    const remaining = st.songs.length - shown.length;
    if (remaining > 0) {
      parts.push(
        button(el, "more", `عرض المزيد (${remaining} متبقي)`, () => {
          st.songPage += 1;
          renderSongList();
        }),
      );
    }
    body.replaceChildren(...parts);
  };

  const renderSlides = () => {
    $("songsBack").hidden = false;
    songsCrumb();
    const body = $("songsBody");
    const song = st.songs.find((s) => s.id === st.aSong);
    if (!song || !song.slides?.length) {
      body.replaceChildren(empty(TEXT.noSlides));
      return;
    }
    const rows = song.slides.map((slide, i) => {
      const row = button(el, "row slide", undefined, () => {
        st.aSlide = i;
        highlightSlides();
        scrollTo(row);
        send({ cmd: "select-slide", songId: song.id, originalIndex: i, content: slide.content ?? "" });
      });
      row.dataset.idx = String(i);
      if (i === st.aSlide) row.classList.add("hl");
      row.append(el("div", "num", String(i + 1)), el("div", "body", slide.content ?? ""));
      return row;
    });
    body.replaceChildren(list(el, rows));
  };
  const highlightSongRows = () => void highlight($("songsBody"), ".row.song", (r) => r.dataset.id === st.aSong);
  const highlightSlides = () => highlight($("songsBody"), ".row.slide", (r) => Number(r.dataset.idx) === st.aSlide);

  const showSongList = () => {
    st.sv = "list";
    st.songPage = 1;
    renderSongList();
  };
  const openSong = (song: SongSummary) => {
    st.aSong = song.id;
    st.aTitle = song.title;
    st.aSlide = -1;
    st.sv = "slides";
    renderSlides();
    send({ cmd: "select-song", songId: song.id });
  };
  const redrawSongs = () => (st.sv === "list" ? showSongList() : renderSlides());

  $("songsBack").onclick = showSongList;
  return { showLoading, showSongList, renderSlides, openSong, redrawSongs, highlightSongRows, highlightSlides };
}
