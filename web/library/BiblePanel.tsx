// The Bible navigator: the translation menu, the books of both testaments and a book's chapters.
// Picking a chapter opens it in the content column.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { motion } from "framer-motion";
import { BookOpen, ChevronDown, ChevronLeft, Loader2 } from "lucide-react";
import { BIBLE_VERSIONS, NEW_TESTAMENT_FIRST_BOOK_ID, type BibleBook } from "../content/bible";
import { useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { useOutsidePress } from "../ui/outsidePress";
import { selectFirstSlide } from "./listEnter";
import { useListKeyboardNav } from "../ui/listNav";

type Level = "books" | "chapters";

export const OLD_TESTAMENT_LABEL = "العهد القديم";
export const NEW_TESTAMENT_LABEL = "العهد الجديد";

/** The books before "mt" are the Old Testament; without "mt" every book is in the New. */
export function testamentGroups(books: BibleBook[]): Array<{ label: string; books: BibleBook[]; start: number }> {
  const split = books.findIndex((b) => b.id === NEW_TESTAMENT_FIRST_BOOK_ID);
  const at = split < 0 ? 0 : split;
  return [
    { label: OLD_TESTAMENT_LABEL, books: books.slice(0, at), start: 0 },
    { label: NEW_TESTAMENT_LABEL, books: books.slice(at), start: at },
  ].filter((g) => g.books.length > 0);
}

interface LevelButtonProps {
  isSelected: boolean;
  onClick(): void;
  navIndex: number;
}

/** A book or chapter choice: pressed when selected, found by the list keys through its index. */
function LevelButton({
  isSelected,
  onClick,
  navIndex,
  className,
  children,
}: LevelButtonProps & { className: string; children: ReactNode }) {
  return (
    <button
      type="button"
      data-nav-index={navIndex}
      aria-pressed={isSelected}
      onClick={onClick}
      className={mergeClassNames(
        "rounded-md border font-semibold transition-colors",
        className,
        isSelected ? "border-primary bg-primary text-primary-foreground" : "border-border bg-card hover:bg-muted",
      )}
    >
      {children}
    </button>
  );
}

export function BibleBookButton({ name, ...rest }: LevelButtonProps & { name: string }) {
  return (
    <LevelButton {...rest} className="px-2.5 py-1 text-[12px]">
      {name}
    </LevelButton>
  );
}

export function BibleChapterButton({ num, ...rest }: LevelButtonProps & { num: number }) {
  return (
    <LevelButton {...rest} className="h-9 min-w-[42px] px-1 text-[13px] tabular-nums">
      {num}
    </LevelButton>
  );
}

function firstChapterOf(book: BibleBook | undefined): number {
  return book?.chapters[0]?.chapter ?? 1;
}

/**
 * One component because the crumbs, the books or chapters list with its keys and the footer all
 * follow one level, book and chapter, which a new translation sets back to the first book.
 */
export function BiblePanel() {
  const books = useAppStore((s) => s.bibleBooks);
  const bibleLoaded = useAppStore((s) => s.bibleLoaded);
  const bibleVersion = useAppStore((s) => s.bibleVersion);
  const versionLoading = useAppStore((s) => s.bibleVersionLoading);
  const setBibleVersion = useAppStore((s) => s.setBibleVersion);
  const setBibleView = useAppStore((s) => s.setBibleView);

  const [level, setLevel] = useState<Level>("books");
  const [bookId, setBookId] = useState("");
  const [chapter, setChapter] = useState(1);
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);

  // Shown first, and after a new translation: back to the first book.
  useEffect(() => {
    const list = useAppStore.getState().bibleBooks;
    if (list.length === 0) return;
    setBookId(list[0].id);
    setChapter(firstChapterOf(list[0]));
    setLevel("books");
  }, [bibleLoaded, bibleVersion]);

  useOutsidePress(
    menuOpen,
    (t) => !!menuRef.current && !menuRef.current.contains(t as Node),
    () => setMenuOpen(false),
  );

  const bookIndex = books.findIndex((b) => b.id === bookId);
  const book = bookIndex >= 0 ? books[bookIndex] : undefined;
  const groups = useMemo(() => testamentGroups(books), [books]);
  const version = BIBLE_VERSIONS.find((v) => v.value === bibleVersion) ?? BIBLE_VERSIONS[0];

  const openBook = (b: BibleBook) => {
    setBookId(b.id);
    setChapter(firstChapterOf(b));
    setLevel("chapters");
  };
  const openChapter = (num: number) => {
    setChapter(num);
    const found = book?.chapters.find((c) => c.chapter === num);
    if (book && found) setBibleView(book.name, num, found.verses);
  };

  const chapters = book?.chapters ?? [];
  const nav = useListKeyboardNav(
    level === "books"
      ? {
          count: books.length,
          active: bookIndex,
          onMove: (i: number) => {
            const b = books[i];
            if (b) {
              setBookId(b.id);
              setChapter(firstChapterOf(b));
            }
          },
          onEnter: (i: number) => {
            const b = books[i];
            if (b) openBook(b);
          },
          flow: true,
        }
      : {
          count: chapters.length,
          active: chapters.findIndex((c) => c.chapter === chapter),
          onMove: (i: number) => {
            const c = chapters[i];
            if (c) openChapter(c.chapter);
          },
          onEnter: (i: number) => {
            const c = chapters[i];
            if (!c) return;
            openChapter(c.chapter);
            selectFirstSlide();
          },
          onBack: () => setLevel("books"),
          grid: true,
        },
  );

  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col">
      <header className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <BookOpen size={18} className="text-primary" />
        <h2 className="t-panel-title flex-1">الكتاب المقدس</h2>
        <div ref={menuRef} className="relative">
          <button
            type="button"
            disabled={versionLoading}
            aria-expanded={menuOpen}
            data-version-button
            onClick={() => setMenuOpen((o) => !o)}
            className="flex items-center gap-1.5 rounded-lg border border-border px-2 py-1 text-[12px] font-semibold hover:bg-muted disabled:opacity-60"
          >
            {versionLoading ? (
              <Loader2 size={14} className="animate-spin" data-version-loading />
            ) : (
              <>
                <span>{version.label + (version.value === "ar-takla" ? " +" : "")}</span>
                <span className="max-w-[110px] truncate text-[10px] font-normal text-muted-foreground">
                  {version.sub}
                </span>
                <ChevronDown size={12} className="text-muted-foreground" />
              </>
            )}
          </button>
          {menuOpen && (
            <div
              role="menu"
              className="absolute left-0 top-full z-50 mt-1 w-64 rounded-lg border border-border bg-card p-1 shadow-xl"
            >
              {BIBLE_VERSIONS.map((v) => {
                const current = v.value === bibleVersion;
                return (
                  <button
                    key={v.value}
                    type="button"
                    role="menuitem"
                    data-version={v.value}
                    onClick={() => {
                      void setBibleVersion(v.value);
                      setMenuOpen(false);
                    }}
                    className={mergeClassNames(
                      "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-right hover:bg-muted",
                      current && "bg-primary/10 text-primary",
                    )}
                  >
                    <span
                      className={mergeClassNames(
                        "h-1.5 w-1.5 shrink-0 rounded-full",
                        current ? "bg-primary" : "bg-transparent",
                      )}
                    />
                    <span className="text-[12px] font-semibold">{v.label}</span>
                    <span className="truncate text-[10px] text-muted-foreground">{v.sub}</span>
                  </button>
                );
              })}
            </div>
          )}
        </div>
      </header>

      <div className="flex shrink-0 items-center gap-1 px-3 py-2 text-[12px]">
        {level === "books" ? (
          <span className="font-bold">الكتاب المقدس</span>
        ) : (
          <>
            <button
              type="button"
              onClick={() => setLevel("books")}
              className="text-muted-foreground hover:text-foreground"
            >
              الكتاب المقدس
            </button>
            <ChevronLeft size={12} className="text-muted-foreground" />
            <span className="font-bold">{book?.name}</span>
          </>
        )}
      </div>

      <div {...nav.props} className="min-h-0 flex-1 overflow-y-auto px-3 pb-3 outline-none" data-bible-list={level}>
        {!bibleLoaded ? (
          <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
            <Loader2 size={20} className="animate-spin" />
            جارٍ تحميل الكتاب المقدس...
          </div>
        ) : level === "books" ? (
          <motion.div
            key="books"
            initial={{ opacity: 0, x: -24 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.16 }}
          >
            {groups.map((g) => (
              <section key={g.label} className="mb-3">
                <h3 className="t-micro mb-1.5 text-muted-foreground">{g.label}</h3>
                <div className="flex flex-wrap gap-1.5">
                  {g.books.map((b, i) => (
                    <BibleBookButton
                      key={b.id}
                      name={b.name}
                      navIndex={g.start + i}
                      isSelected={b.id === bookId}
                      onClick={() => openBook(b)}
                    />
                  ))}
                </div>
              </section>
            ))}
          </motion.div>
        ) : (
          <motion.div
            key={`chapters-${bookId}`}
            initial={{ opacity: 0, x: 24 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.16 }}
            className="flex flex-wrap gap-1.5"
          >
            {chapters.map((c, i) => (
              <BibleChapterButton
                key={c.chapter}
                num={c.chapter}
                navIndex={i}
                isSelected={c.chapter === chapter}
                onClick={() => openChapter(c.chapter)}
              />
            ))}
          </motion.div>
        )}
      </div>

      <footer className="shrink-0 border-t border-border px-3 py-2 text-[12px] text-muted-foreground" data-bible-footer>
        {(book?.name ?? "") + (level === "chapters" ? ` — الإصحاح ${chapter}` : "")}
      </footer>
    </div>
  );
}
