// The account menu's lists: the custom songs (with their editor) and the account's playlists.
import { Check, Cloud, List, Music, Pencil, Plus, Trash2, X } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { CloudSaveBadge } from "../account/CloudSaveBadge";
import { normalizeArabic, normalizeArabicCached } from "../content/arabic";
import type { Playlist, Song } from "../content/model";
import { storeClock, useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { Dialog, DialogCloseButton, DialogHeader, DialogIcon } from "../ui/Dialog";
import { SongEditor } from "./SongEditor";
import { newSongRecord } from "./SongsLibraryPanel";

const DATE_FORMAT: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" };

function formatDay(ms: number): string {
  try {
    return new Date(ms).toLocaleDateString("ar-EG", DATE_FORMAT);
  } catch {
    return "";
  }
}

function DialogCard({
  width,
  maxHeight,
  testId,
  onClose,
  children,
}: {
  width: number;
  maxHeight: string;
  testId: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog
      onClose={onClose}
      closeOnScrim
      card={{
        "data-testid": testId,
        className:
          "flex flex-col overflow-hidden rounded-2xl border border-border bg-card text-card-foreground shadow-2xl",
        style: { width, maxWidth: "calc(100vw - 32px)", maxHeight },
        onClick: (e) => e.stopPropagation(),
      }}
    >
      {children}
    </Dialog>
  );
}

function Header({ icon, title, line, action }: { icon: ReactNode; title: string; line: string; action?: ReactNode }) {
  return (
    <DialogHeader
      className="flex items-center gap-2 border-b border-border px-4 py-3"
      icon={<DialogIcon>{icon}</DialogIcon>}
      title={title}
      line={
        <p className="truncate text-[11px] text-muted-foreground" data-testid="account-dialog-count">
          {line}
        </p>
      }
      action={action}
      close={<DialogCloseButton className="rounded-lg p-1.5 text-muted-foreground hover:bg-muted" />}
    />
  );
}

const rowButton = "rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground";

/** The custom songs this console holds, account and device ones, newest first. */
export function listedCustomSongs(songs: readonly Song[], query: string): Song[] {
  const q = normalizeArabic(query.trim());
  return songs
    .filter((s) => s.isCustom === true && !s.id.startsWith("liturgy-"))
    .filter(
      (s) =>
        q === "" ||
        normalizeArabicCached(s.title ?? "").includes(q) ||
        s.slides.some((slide) => normalizeArabicCached(slide.content ?? "").includes(q)),
    )
    .map((song, order) => ({ song, order }))
    .sort((a, b) => (b.song.updatedAt ?? 0) - (a.song.updatedAt ?? 0) || a.order - b.order)
    .map((x) => x.song);
}

export function AccountSongsDialog({ onClose }: { onClose: () => void }) {
  const songs = useAppStore((s) => s.songs);
  const [query, setQuery] = useState("");
  const [editor, setEditor] = useState<{ id: string; draft?: Song } | null>(null);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const all = useMemo(() => listedCustomSongs(songs, ""), [songs]);
  const listed = useMemo(() => (query.trim() === "" ? all : listedCustomSongs(songs, query)), [songs, query, all]);

  if (editor) {
    return <SongEditor songId={editor.id} initialDraft={editor.draft} onClose={() => setEditor(null)} />;
  }
  const inAccount = listed.filter((s) => s.cloud === true).length;
  const line = `${listed.length} ترنيمة · ${inAccount} في حسابك، ${listed.length - inAccount} على هذا الجهاز`;
  return (
    <DialogCard width={480} maxHeight="80vh" testId="account-songs-dialog" onClose={onClose}>
      <Header
        icon={<Music size={18} />}
        title="الترانيم المخصصة"
        line={line}
        action={
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg bg-primary px-2.5 py-1.5 text-[12px] font-medium text-primary-foreground"
            onClick={() => {
              const draft = newSongRecord(storeClock.now());
              setEditor({ id: draft.id, draft });
            }}
          >
            <Plus size={13} /> جديدة
          </button>
        }
      />
      <div className="px-4 pt-3">
        <input
          dir="rtl"
          value={query}
          placeholder="ابحث في ترانيمك…"
          className="w-full rounded-lg border border-border bg-input px-3 py-2 text-[13px] outline-none focus:border-primary"
          onChange={(e) => setQuery(e.target.value)}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 py-2">
        {listed.length === 0 ? (
          <p className="py-10 text-center text-[12px] text-muted-foreground">
            {query.trim() !== "" ? "لا توجد نتائج" : "لم تضف أي ترنيمة بعد"}
          </p>
        ) : (
          listed.map((song) => (
            <div
              key={song.id}
              role="button"
              tabIndex={0}
              title="عرض الترنيمة"
              data-song-id={song.id}
              className="group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 hover:bg-muted/60"
              onClick={() => {
                useAppStore.getState().selectSong(song.id);
                onClose();
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  useAppStore.getState().selectSong(song.id);
                  onClose();
                }
              }}
            >
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-1.5">
                  <span className="truncate text-[13px] font-medium">{song.title || "بدون عنوان"}</span>
                  <CloudSaveBadge kind="song" id={song.id} cloud={song.cloud === true} />
                </div>
                <p className="text-[11px] text-muted-foreground">
                  {`${song.slides.length} شريحة`}
                  {song.updatedAt ? ` · ${formatDay(song.updatedAt)}` : ""}
                </p>
              </div>
              {confirmId === song.id ? (
                <div className="flex shrink-0 items-center gap-1" onClick={(e) => e.stopPropagation()}>
                  <span className="text-[11px] text-red-500">حذف نهائياً؟</span>
                  <button
                    type="button"
                    title="تأكيد الحذف"
                    className={mergeClassNames(rowButton, "text-red-500")}
                    onClick={() => {
                      useAppStore.getState().deleteSong(song.id);
                      setConfirmId(null);
                    }}
                  >
                    <Check size={14} />
                  </button>
                  <button type="button" title="إلغاء" className={rowButton} onClick={() => setConfirmId(null)}>
                    <X size={14} />
                  </button>
                </div>
              ) : (
                <div
                  className="invisible flex shrink-0 items-center group-focus-within:visible group-hover:visible"
                  onClick={(e) => e.stopPropagation()}
                >
                  <button type="button" title="تعديل" className={rowButton} onClick={() => setEditor({ id: song.id })}>
                    <Pencil size={14} />
                  </button>
                  <button
                    type="button"
                    title="حذف"
                    className={mergeClassNames(rowButton, "hover:text-red-500")}
                    onClick={() => setConfirmId(song.id)}
                  >
                    <Trash2 size={14} />
                  </button>
                </div>
              )}
            </div>
          ))
        )}
      </div>
    </DialogCard>
  );
}

function RenameForm({ playlist, onDone }: { playlist: Playlist; onDone: () => void }) {
  const [name, setName] = useState(playlist.name);
  const save = () => {
    const trimmed = name.trim();
    if (trimmed !== "") useAppStore.getState().renamePlaylist(playlist.id, trimmed);
    onDone();
  };
  return (
    <form
      className="flex flex-1 items-center gap-1"
      onClick={(e) => e.stopPropagation()}
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <input
        autoFocus
        dir="rtl"
        maxLength={60}
        value={name}
        aria-label="اسم القائمة"
        className="min-w-0 flex-1 rounded-md border border-border bg-input px-2 py-1 text-[13px] outline-none focus:border-primary"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onDone();
          }
        }}
      />
      <button type="submit" title="حفظ" className={rowButton}>
        <Check size={14} />
      </button>
      <button type="button" title="إلغاء" className={rowButton} onClick={onDone}>
        <X size={14} />
      </button>
    </form>
  );
}

export function AccountPlaylistsDialog({ onClose }: { onClose: () => void }) {
  const all = useAppStore((s) => s.playlists);
  const playlists = useMemo(() => all.filter((p) => p.cloud === true), [all]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const open = (id: string) => {
    const s = useAppStore.getState();
    s.setActivePlaylist(id);
    s.setActiveSection("playlists");
    onClose();
  };
  return (
    <DialogCard width={420} maxHeight="75vh" testId="account-playlists-dialog" onClose={onClose}>
      <Header
        icon={<List size={18} />}
        title="القوائم المحفوظة"
        line={`${playlists.length} قائمة في حسابك · تظهر أيضاً في نسخة الويب`}
      />
      <div className="min-h-0 flex-1 overflow-y-auto px-2 py-2">
        {playlists.length === 0 ? (
          <div className="flex flex-col items-center gap-1 py-10 text-center text-[12px] text-muted-foreground">
            <Cloud size={22} />
            <p>لا توجد قوائم في حسابك بعد.</p>
            <p>القوائم التي تنشئها وأنت مسجّل الدخول تُحفظ هنا تلقائياً.</p>
          </div>
        ) : (
          playlists.map((p) => (
            <div
              key={p.id}
              role="button"
              tabIndex={0}
              title="فتح قائمة التشغيل"
              data-playlist-id={p.id}
              className="group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 hover:bg-muted/60"
              onClick={() => renaming !== p.id && open(p.id)}
              onKeyDown={(e) => e.key === "Enter" && renaming !== p.id && open(p.id)}
            >
              {renaming === p.id ? (
                <RenameForm playlist={p} onDone={() => setRenaming(null)} />
              ) : (
                <>
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-[13px] font-medium">{p.name}</p>
                    <p className="text-[11px] text-muted-foreground">{`${p.items.length} ترنيمة`}</p>
                  </div>
                  {confirmId === p.id ? (
                    <div className="flex shrink-0 items-center gap-1" onClick={(e) => e.stopPropagation()}>
                      <span className="text-[11px] text-red-500">حذف نهائياً؟</span>
                      <button
                        type="button"
                        title="تأكيد الحذف"
                        className={mergeClassNames(rowButton, "text-red-500")}
                        onClick={() => {
                          useAppStore.getState().deletePlaylist(p.id);
                          setConfirmId(null);
                        }}
                      >
                        <Check size={14} />
                      </button>
                      <button type="button" title="إلغاء" className={rowButton} onClick={() => setConfirmId(null)}>
                        <X size={14} />
                      </button>
                    </div>
                  ) : (
                    <div
                      className="invisible flex shrink-0 items-center group-focus-within:visible group-hover:visible"
                      onClick={(e) => e.stopPropagation()}
                    >
                      <button type="button" title="تعديل الاسم" className={rowButton} onClick={() => setRenaming(p.id)}>
                        <Pencil size={14} />
                      </button>
                      <button
                        type="button"
                        title="حذف"
                        className={mergeClassNames(rowButton, "hover:text-red-500")}
                        onClick={() => setConfirmId(p.id)}
                      >
                        <Trash2 size={14} />
                      </button>
                    </div>
                  )}
                </>
              )}
            </div>
          ))
        )}
      </div>
    </DialogCard>
  );
}
