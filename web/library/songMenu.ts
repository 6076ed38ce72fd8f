// The context-menu items of a song row.
import { ListPlus, Pencil, Trash2 } from "lucide-react";
import type { ContextMenuEntry } from "../ui/contextMenu";

export interface SongMenuCallbacks {
  onEdit: () => void;
  onAddToPlaylist: () => void;
  onDelete?: () => void;
}

export const SONG_DELETE_CONFIRM = "اضغط مرة أخرى للحذف";

export function songMenuItems({ onEdit, onAddToPlaylist, onDelete }: SongMenuCallbacks): ContextMenuEntry[] {
  const items: ContextMenuEntry[] = [
    { label: "تعديل", icon: Pencil, onSelect: onEdit },
    { label: "إضافة إلى قائمة", icon: ListPlus, onSelect: onAddToPlaylist },
  ];
  if (onDelete)
    items.push("separator", {
      label: "حذف",
      icon: Trash2,
      onSelect: onDelete,
      danger: true,
      confirm: SONG_DELETE_CONFIRM,
    });
  return items;
}
