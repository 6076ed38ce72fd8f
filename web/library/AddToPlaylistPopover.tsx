// The floating menu that puts a song, a Bible chapter or a liturgy file into a playlist, or into a
// new one made on the spot. Drawn into the body so no panel clips it.
import { motion } from "framer-motion";
import { Check, ListPlus, Plus, X, type LucideIcon } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type RefObject } from "react";
import { createPortal } from "react-dom";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { useOutsidePress } from "../ui/outsidePress";

export interface AddToPlaylistPopoverProps {
  songId: string;
  songTitle: string;
  /** A generated Bible or liturgy song the library does not hold. */
  song?: Song;
  onClose: () => void;
  anchorRef: RefObject<HTMLElement | null>;
}

export function AddToPlaylistPopover({ songId, songTitle, song, onClose, anchorRef }: AddToPlaylistPopoverProps) {
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const r = anchorRef.current?.getBoundingClientRect();
    if (r) setPos({ top: r.bottom + 4, left: r.left });
  }, [anchorRef]);

  useOutsidePress(
    true,
    (target) => {
      const t = target as Node | null;
      // the anchor's own button toggles the popover
      return !!t && !boxRef.current?.contains(t) && !anchorRef.current?.contains(t);
    },
    () => closeRef.current(),
    true,
  );

  const addTo = (playlistId: string) => {
    const s = useAppStore.getState();
    if (song) s.addSongAndToPlaylist(playlistId, song);
    else s.addToPlaylist(playlistId, songId);
  };

  if (typeof document === "undefined") return null;
  return createPortal(
    <motion.div
      ref={boxRef}
      dir="rtl"
      role="menu"
      data-testid="add-to-playlist-popover"
      initial={{ opacity: 0, scale: 0.95, y: -4 }}
      animate={{ opacity: 1, scale: 1, y: 0 }}
      exit={{ opacity: 0, scale: 0.95, y: -4 }}
      transition={{ duration: 0.12 }}
      style={{ position: "fixed", top: pos?.top ?? -9999, left: pos?.left ?? -9999, zIndex: 9999 }}
      className="w-48 overflow-hidden rounded-xl border border-border bg-card text-card-foreground shadow-2xl"
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}
    >
      <PlaylistChoices songTitle={songTitle} icon={ListPlus} onPick={addTo} onClose={onClose} />
    </motion.div>,
    document.body,
  );
}

export interface PlaylistChoicesProps {
  songTitle: string;
  icon: LucideIcon;
  /** Puts the song into the playlist; called for a chosen one and for one made here. */
  onPick: (playlistId: string) => void;
  onClose: () => void;
}

/** The menu's body: its head, every playlist, and the new-playlist form (trimmed name, Escape back). */
export function PlaylistChoices({ songTitle, icon: Icon, onPick, onClose }: PlaylistChoicesProps) {
  const playlists = useAppStore((s) => s.playlists);
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState("");

  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    onPick(useAppStore.getState().createPlaylist(trimmed));
    onClose();
  };

  return (
    <>
      <div className="border-b border-border px-3 py-2">
        <div className="truncate text-[12px] font-bold">إضافة إلى قائمة</div>
        <div className="truncate text-[11px] text-muted-foreground">{songTitle}</div>
      </div>
      <div className="max-h-40 overflow-y-auto py-1">
        {playlists.map((p) => (
          <button
            key={p.id}
            type="button"
            role="menuitem"
            className="flex w-full items-center gap-2 px-3 py-1.5 text-right text-[12px] hover:bg-muted"
            onClick={() => {
              onPick(p.id);
              onClose();
            }}
          >
            <Icon size={13} className="shrink-0 text-muted-foreground" />
            <span className="min-w-0 flex-1 truncate">{p.name}</span>
            <span className="shrink-0 text-[10px] text-muted-foreground tabular-nums">{p.items.length}</span>
          </button>
        ))}
      </div>
      <div className="border-t border-border p-1.5">
        {naming ? (
          <form className="flex items-center gap-1" onSubmit={submit}>
            <input
              autoFocus
              dir="rtl"
              value={name}
              placeholder="اسم القائمة..."
              aria-label="اسم القائمة"
              className="min-w-0 flex-1 rounded-md border border-border bg-input px-2 py-1 text-[12px] outline-none focus:border-primary"
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  e.preventDefault();
                  e.stopPropagation();
                  setNaming(false);
                }
              }}
            />
            <button
              type="submit"
              aria-label="إنشاء"
              disabled={!name.trim()}
              className="rounded-md p-1 text-primary hover:bg-primary/15 disabled:opacity-40"
            >
              <Check size={14} />
            </button>
            <button
              type="button"
              aria-label="إلغاء"
              className="rounded-md p-1 text-muted-foreground hover:bg-muted"
              onClick={() => setNaming(false)}
            >
              <X size={14} />
            </button>
          </form>
        ) : (
          <button
            type="button"
            className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-[12px] text-primary hover:bg-primary/10"
            onClick={() => {
              setName("");
              setNaming(true);
            }}
          >
            <Plus size={13} />
            قائمة جديدة
          </button>
        )}
      </div>
    </>
  );
}
