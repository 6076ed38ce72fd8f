// The context-menu items of a song row.
import { ListPlus, Pencil, Trash2, type LucideIcon } from "lucide-react";

export interface SongMenuItem {
  label: string;
  icon?: LucideIcon;
  onSelect: () => void;
  danger?: boolean;
  confirm?: string;
  disabled?: boolean;
}

export interface SongMenuCallbacks {
  onEdit: () => void;
  onAddToPlaylist: () => void;
  onDelete?: () => void;
}

export const SONG_DELETE_CONFIRM = "اضغط مرة أخرى للحذف";

export function songMenuItems({ onEdit, onAddToPlaylist, onDelete }: SongMenuCallbacks): (SongMenuItem | "separator")[] {
  const items: (SongMenuItem | "separator")[] = [
    { label: "تعديل", icon: Pencil, onSelect: onEdit },
    { label: "إضافة إلى قائمة", icon: ListPlus, onSelect: onAddToPlaylist },
  ];
  if (onDelete) items.push("separator", { label: "حذف", icon: Trash2, onSelect: onDelete, danger: true, confirm: SONG_DELETE_CONFIRM });
  return items;
}
