// The phone page's Bible pane: the books, a book's chapters and a chapter's verses.
import type { PhoneContext } from "./context";
import { TEXT, type BibleBook, type BibleChapter } from "./model";
import { button, crumb, highlight, list } from "./rows";

export interface BibleList {
  renderBible(): void;
  /** Marks the selected verse's row and answers it. */
  highlightVerses(): HTMLElement | null;
}

export function createBibleList(ctx: PhoneContext): BibleList {
  const { $, doc, el, empty, send, spinner, st } = ctx;
  const go = (view: typeof st.bv) => () => {
    st.bv = view;
    renderBible();
  };

  const bibleCrumb = () => {
    const book = st.selBook;
    if (st.bv === "books" || !book) crumb(el, $("bibleCrumb"), [], null);
    else if (st.bv === "verses" && st.selCh)
      crumb(
        el,
        $("bibleCrumb"),
        [
          [TEXT.bible, go("books")],
          [book.name, go("chapters")],
        ],
        `${TEXT.chapter} ${st.selCh.chapter}`,
      );
    else crumb(el, $("bibleCrumb"), [[TEXT.bible, go("books")]], book.name);
  };

  const books = () =>
    list(
      el,
      st.books.map((book) => {
        const row = button(el, "row book", undefined, () => {
          st.selBook = book;
          go("chapters")();
        });
        row.append(el("span", "title", book.name));
        return row;
      }),
    );
  const chapters = (book: BibleBook) => {
    const grid = el("div", "grid");
    for (const ch of book.chapters ?? []) {
      grid.append(
        button(el, "cell", String(ch.chapter), () => {
          st.selCh = ch;
          st.selVerseNum = -1;
          go("verses")();
          send({ cmd: "bible-chapter", bookName: book.name, chapter: ch.chapter });
        }),
      );
    }
    return grid;
  };
  const verses = (book: BibleBook, ch: BibleChapter) =>
    list(
      el,
      (ch.verses ?? []).map((v) => {
        const row = button(el, "row verse", undefined, () => {
          st.selVerseNum = v.verse;
          highlightVerses();
          send({ cmd: "bible-verse", bookName: book.name, chapter: ch.chapter, verse: v.verse, text: v.text ?? "" });
        });
        row.dataset.verse = String(v.verse);
        if (v.verse === st.selVerseNum) row.classList.add("hl");
        const line = el("div", "body");
        line.append(el("span", "vnum", String(v.verse)), doc.createTextNode(v.text ?? ""));
        row.append(line);
        return row;
      }),
    );

  const renderBible = () => {
    if (st.bv !== "books" && !st.selBook) st.bv = "books";
    if (st.bv === "verses" && !st.selCh) st.bv = "chapters";
    $("bibleBack").hidden = st.bv === "books";
    bibleCrumb();
    const body = $("bibleBody");
    if (st.bv === "books") {
      if (!st.books.length) body.replaceChildren(st.ready ? empty(TEXT.noData) : spinner(TEXT.loadingBible));
      else body.replaceChildren(books());
    } else if (st.bv === "chapters" && st.selBook) body.replaceChildren(chapters(st.selBook));
    else if (st.selBook && st.selCh) body.replaceChildren(verses(st.selBook, st.selCh));
  };
  const highlightVerses = () =>
    highlight($("bibleBody"), ".row.verse", (r) => Number(r.dataset.verse) === st.selVerseNum);

  $("bibleBack").onclick = () => {
    if (st.bv === "verses") st.bv = "chapters";
    else if (st.bv === "chapters") st.bv = "books";
    renderBible();
  };
  return { renderBible, highlightVerses };
}
