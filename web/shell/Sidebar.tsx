// The advanced layout's section rail: one button per section, settings apart at the foot.
import { BookOpen, Heart, Image, List, Music, Settings, type LucideIcon } from "lucide-react";
import { useAppStore, type Section } from "../content/store";
import { Tooltip } from "../ui/Tooltip";
import { mergeClassNames } from "../ui/classNames";

export const SIDEBAR_SECTIONS: readonly { section: Section; icon: LucideIcon; label: string }[] = [
  { section: "songs", icon: Music, label: "المكتبة" },
  { section: "bible", icon: BookOpen, label: "الكتاب المقدس" },
  { section: "playlists", icon: List, label: "قوائم التشغيل" },
  { section: "media", icon: Image, label: "الوسائط" },
  { section: "help", icon: Heart, label: "ساعدنا" },
];

function RailButton({ section, icon: Icon, label }: { section: Section; icon: LucideIcon; label: string }) {
  const active = useAppStore((s) => s.activeSection === section);
  const setActiveSection = useAppStore((s) => s.setActiveSection);
  const rose = section === "help";
  return (
    <Tooltip content={label} side="left">
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        data-section={section}
        onClick={() => setActiveSection(section)}
        className={mergeClassNames(
          "flex h-10 w-10 items-center justify-center rounded-lg transition-colors",
          active
            ? rose
              ? "bg-rose-500/15 text-rose-500"
              : "bg-primary/15 text-primary"
            : "text-muted-foreground hover:bg-muted hover:text-foreground",
        )}
      >
        <Icon size={18} />
      </button>
    </Tooltip>
  );
}

export function Sidebar() {
  return (
    <nav data-tour="sidebar" className="flex h-full w-[60px] shrink-0 flex-col items-center gap-1 py-3">
      {SIDEBAR_SECTIONS.map((row) => (
        <RailButton key={row.section} {...row} />
      ))}
      <div className="flex-1" />
      <div className="mb-2 h-px w-full bg-border" />
      <RailButton section="settings" icon={Settings} label="الإعدادات" />
    </nav>
  );
}
