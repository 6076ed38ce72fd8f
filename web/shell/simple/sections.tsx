// The simple layout's sections: their tabs and what each one's card holds.
import type { ReactNode } from "react";
import { BookOpen, Image, List, Music, Settings, Wifi, type LucideIcon } from "lucide-react";
import { SharedSectionPanel } from "../sectionPanels";

export type SimpleSectionId = "songs" | "bible" | "playlists" | "media" | "session" | "settings";

export const SIMPLE_SECTIONS: readonly { id: SimpleSectionId; label: string; icon: LucideIcon }[] = [
  { id: "songs", label: "الترانيم", icon: Music },
  { id: "bible", label: "الكتاب", icon: BookOpen },
  { id: "playlists", label: "قوائم", icon: List },
  { id: "media", label: "وسائط", icon: Image },
  { id: "session", label: "جلسة", icon: Wifi },
  { id: "settings", label: "إعدادات", icon: Settings },
];

export function SessionPlaceholder() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center" dir="rtl">
      <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-muted">
        <Wifi size={26} className="text-muted-foreground/50" />
      </div>
      <p className="t-item-title text-foreground">مشاركة الجلسة</p>
      <p className="t-item-sub max-w-[320px] text-muted-foreground">
        ميزة مشاركة الجلسة مع الأجهزة المتصلة قيد التطوير وستُتاح في إصدار قادم.
      </p>
    </div>
  );
}

const SIMPLE_ONLY = { session: () => <SessionPlaceholder /> };

export function SimpleSectionPanel({ section }: { section: string }): ReactNode {
  return <SharedSectionPanel section={section} extra={SIMPLE_ONLY} />;
}
