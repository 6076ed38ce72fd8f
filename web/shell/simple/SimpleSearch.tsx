// The simple layout's search box: its results drop below it, and a chosen song, verse or
// liturgy opens in the layout's slides card.
import { useRef, useState } from "react";
import { Search, X } from "lucide-react";
import { useAppStore } from "../../content/store";
import { GlobalSearch } from "../../library/GlobalSearch";
import { handOffBibleVerse, handOffLiturgy } from "../simpleActions";
import type { SimpleSectionId } from "./sections";
import { ScreenTargetControl } from "./ScreenTargetControl";

export function SimpleSearch({
  onRemoteScreen,
  onOpenSlides,
}: {
  onRemoteScreen: () => void;
  onOpenSlides: (section: SimpleSectionId) => void;
}) {
  const [search, setSearch] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const clearSearch = () => {
    setSearch("");
    useAppStore.getState().setSearchQuery("");
  };
  return (
    <div className="relative">
      <div
        data-tour-simple="search"
        dir="rtl"
        className="flex h-12 items-center gap-2 rounded-xl border border-border bg-card px-3 shadow-sm focus-within:border-primary/60"
      >
        <Search size={17} className="shrink-0 text-muted-foreground" />
        <input
          ref={inputRef}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."
          data-testid="simple-search"
          className="h-full min-w-0 flex-1 bg-transparent text-[14px] text-foreground outline-none placeholder:text-muted-foreground"
        />
        {search ? (
          <button
            type="button"
            aria-label="مسح"
            onClick={clearSearch}
            className="rounded-md p-1 text-muted-foreground hover:bg-muted"
          >
            <X size={14} />
          </button>
        ) : null}
        <span className="h-6 w-px bg-border" />
        <ScreenTargetControl onRemoteScreen={onRemoteScreen} />
      </div>
      {search.trim() ? (
        // The dropdown is its own positioned card below the search box.
        <GlobalSearch
          query={search}
          inputRef={inputRef}
          variant="dropdown"
          onClose={clearSearch}
          onSongSelect={(id) => {
            clearSearch();
            useAppStore.getState().selectSong(id);
            onOpenSlides("songs");
          }}
          onBibleSelect={(bookId, bookName, chapter, verse) => {
            clearSearch();
            if (handOffBibleVerse(bookId, bookName, chapter, verse)) onOpenSlides("bible");
          }}
          onLiturgySelect={async (node) => {
            clearSearch();
            await handOffLiturgy(node);
            onOpenSlides("songs");
          }}
        />
      ) : null}
    </div>
  );
}
