// The order of service: playlist chips with rename and delete, and the active playlist's items,
// reordered by their grip and stored on every change.
import { useEffect, useState } from "react";
import { Reorder } from "framer-motion";
import { Cloud, HardDrive, ListMusic, Pencil, Plus, Trash2 } from "lucide-react";
import type { Playlist, PlaylistItem } from "../content/model";
import { PlaylistItemRow, songCountLabel } from "./PlaylistItemRow";
import { findSong, useAppStore } from "../content/store";
import { openContextMenu } from "../ui/contextMenu";
import { CloudSaveBadge } from "../account/CloudSaveBadge";
import { useAccountSync } from "../services/sync/context";
import { saveToAccount } from "../services/sync/saveToAccount";
import { showSnack } from "../notice/snack";
import { selectFirstSlide } from "./listEnter";
import { useListKeyboardNav } from "../ui/listNav";
import { mergeClassNames } from "../ui/classNames";
import { NameForm } from "../ui/NameForm";
import { DeleteConfirmPopover } from "../ui/DeleteConfirmPopover";

export function InlineRenameForm({
  value,
  onSave,
  onCancel,
}: {
  value: string;
  onSave: (name: string) => void;
  onCancel: () => void;
}) {
  return (
    <NameForm
      initial={value}
      onSave={onSave}
      onCancel={onCancel}
      emptyCancels
      selectOnMount
      className="flex min-w-0 flex-1 items-center gap-1"
      inputClassName="min-w-0 flex-1 rounded border border-primary bg-background px-1.5 py-0.5 text-[12px] outline-none"
      saveClassName="rounded p-0.5 text-primary hover:bg-muted"
      cancelClassName="rounded p-0.5 hover:bg-muted"
    />
  );
}

/** Opens an item: its frozen song comes back when the library has no song of that id. */
export function openPlaylistItem(item: PlaylistItem): void {
  const s = useAppStore.getState();
  if (item.song && !findSong(s.songs, item.songId)) {
    s.addGeneratedSong({ ...item.song, slides: item.song.slides ?? [] });
  }
  useAppStore.getState().selectSong(item.songId);
}

export function PlaylistsPanel() {
  const playlists = useAppStore((s) => s.playlists);
  const activeId = useAppStore((s) => s.activePlaylistId);
  const selectedSongId = useAppStore((s) => s.selectedSongId);
  const active = playlists.find((p) => p.id === activeId) ?? null;
  const storeItems = active?.items;

  const [items, setItems] = useState<PlaylistItem[]>(storeItems ?? []);
  useEffect(() => setItems(storeItems ?? []), [activeId, storeItems]);

  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<{ id: string; name: string; top: number; left: number } | null>(null);
  const [creating, setCreating] = useState(false);
  const onlyOne = playlists.length <= 1;

  const activeIndex = items.findIndex((it) => it.songId === selectedSongId);
  const nav = useListKeyboardNav<HTMLDivElement>({
    count: items.length,
    active: activeIndex,
    onMove: (i) => items[i] && openPlaylistItem(items[i]),
    onEnter: (i) => {
      const item = items[i];
      if (!item) return;
      if (useAppStore.getState().selectedSongId !== item.songId) openPlaylistItem(item);
      selectFirstSlide();
    },
  });

  const reorder = (next: PlaylistItem[]) => {
    setItems(next);
    if (active) useAppStore.getState().reorderPlaylistItems(active.id, next);
  };

  return (
    <div dir="rtl" data-testid="playlists-panel" className="flex h-full min-h-0 flex-col">
      <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <ListMusic size={18} className="text-primary" />
        <h2 className="text-[15px] font-bold">قوائم التشغيل</h2>
      </div>

      <div className="shrink-0 border-b border-border p-2">
        <div className="grid max-h-[184px] grid-cols-[repeat(auto-fill,minmax(176px,1fr))] gap-1.5 overflow-y-auto">
          {playlists.map((p) => (
            <PlaylistChip
              key={p.id}
              p={p}
              isActive={p.id === activeId}
              onlyOne={onlyOne}
              renaming={renamingId === p.id}
              onRename={() => setRenamingId(p.id)}
              onRenamed={() => setRenamingId(null)}
              onAskDelete={(at) => setConfirm({ id: p.id, name: p.name, ...at })}
            />
          ))}
          {creating ? (
            <NameForm
              placeholder="اسم القائمة..."
              onSave={(name) => {
                useAppStore.getState().createPlaylist(name);
                setCreating(false);
              }}
              onCancel={() => setCreating(false)}
              className="flex h-[52px] items-center gap-1 rounded-lg border border-primary px-2"
              inputClassName="min-w-0 flex-1 bg-transparent text-[12px] outline-none"
              saveClassName="rounded p-0.5 text-primary hover:bg-muted"
              cancelClassName="rounded p-0.5 hover:bg-muted"
            />
          ) : (
            <button
              type="button"
              onClick={() => setCreating(true)}
              className="flex h-[52px] items-center justify-center gap-1 rounded-lg border border-dashed border-border text-[12px] text-muted-foreground hover:border-primary hover:text-primary"
            >
              <Plus size={13} />
              جديدة
            </button>
          )}
        </div>
      </div>

      <div {...nav.props} className="min-h-0 flex-1 overflow-y-auto outline-none" data-testid="playlist-items">
        {items.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
            <ListMusic size={22} />
            القائمة فارغة
          </div>
        ) : (
          <Reorder.Group axis="y" values={items} onReorder={reorder} className="list-none">
            {items.map((item, i) => (
              <PlaylistItemRow
                key={item.id}
                item={item}
                index={i}
                isActive={item.songId === selectedSongId}
                onSelect={() => openPlaylistItem(item)}
                onRemove={() => active && useAppStore.getState().removeFromPlaylist(active.id, item.id)}
              />
            ))}
          </Reorder.Group>
        )}
      </div>

      <div
        className="shrink-0 border-t border-border px-3 py-1.5 text-[11px] text-muted-foreground"
        data-testid="playlist-footer"
      >
        {`${active ? items.length : 0} ترنيمة`}
      </div>

      {confirm && (
        <DeleteConfirmPopover
          question={`هل تريد حذف "${confirm.name}"؟`}
          testId="playlist-delete-confirm"
          widthClass="w-56"
          pos={{ top: confirm.top, left: confirm.left }}
          onConfirm={() => useAppStore.getState().deletePlaylist(confirm.id)}
          onClose={() => setConfirm(null)}
        />
      )}
    </div>
  );
}

/** One playlist's chip: choose it, rename it in place, save it to the account, delete it. */
function PlaylistChip({
  p,
  isActive,
  onlyOne,
  renaming,
  onRename,
  onRenamed,
  onAskDelete,
}: {
  p: Playlist;
  isActive: boolean;
  /** The last playlist cannot be deleted. */
  onlyOne: boolean;
  renaming: boolean;
  onRename: () => void;
  onRenamed: () => void;
  onAskDelete: (at: { top: number; left: number }) => void;
}) {
  const sync = useAccountSync();
  return (
    <div
      data-testid="playlist-chip"
      data-playlist-id={p.id}
      onContextMenu={(e) =>
        openContextMenu(e, [
          { label: "تسمية", icon: Pencil, onSelect: onRename },
          ...(p.cloud
            ? []
            : [
                {
                  label: "حفظ في الحساب",
                  icon: Cloud,
                  onSelect: () =>
                    void saveToAccount(sync, "playlist", p.id).then(
                      (message) => message && showSnack(message, "error"),
                    ),
                },
              ]),
          "separator",
          {
            label: "حذف القائمة",
            icon: Trash2,
            danger: true,
            disabled: onlyOne,
            confirm: "اضغط مرة أخرى للحذف",
            onSelect: () => useAppStore.getState().deletePlaylist(p.id),
          },
        ])
      }
      className={mergeClassNames(
        "group relative flex h-[52px] items-center gap-1 rounded-lg border border-border border-r-4 border-r-transparent bg-background pe-1 hover:bg-muted/50",
        isActive && "border-r-primary bg-primary/10",
      )}
    >
      {renaming ? (
        <div className="flex min-w-0 flex-1 px-2">
          <InlineRenameForm
            value={p.name}
            onSave={(name) => {
              useAppStore.getState().renamePlaylist(p.id, name);
              onRenamed();
            }}
            onCancel={onRenamed}
          />
        </div>
      ) : (
        <>
          <button
            type="button"
            onClick={() => useAppStore.getState().setActivePlaylist(p.id)}
            className="flex min-w-0 flex-1 items-center gap-2 px-2 text-right"
          >
            <span
              title={p.cloud ? "محفوظة في الحساب" : "على هذا الجهاز فقط"}
              className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-muted text-muted-foreground"
            >
              {p.cloud ? <Cloud size={13} /> : <HardDrive size={13} />}
            </span>
            <span className="min-w-0">
              <span className={mergeClassNames("block truncate text-[12px] font-semibold", isActive && "text-primary")}>
                {p.name}
              </span>
              <span className="block text-[10px] text-muted-foreground">{songCountLabel(p.items.length)}</span>
            </span>
          </button>
          <span
            data-testid="playlist-chip-controls"
            className="flex shrink-0 items-center opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100"
          >
            {p.cloud ? null : <CloudSaveBadge kind="playlist" id={p.id} cloud={false} size={11} />}
            <button
              type="button"
              title="تسمية"
              aria-label="تسمية"
              onClick={onRename}
              className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
            >
              <Pencil size={11} />
            </button>
            <button
              type="button"
              title="حذف"
              aria-label="حذف"
              disabled={onlyOne}
              onClick={(e) => {
                const r = e.currentTarget.getBoundingClientRect();
                onAskDelete({ top: r.bottom + 6, left: r.left });
              }}
              className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-red-500 disabled:pointer-events-none disabled:opacity-30"
            >
              <Trash2 size={11} />
            </button>
          </span>
        </>
      )}
    </div>
  );
}
