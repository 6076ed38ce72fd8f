// The simple layout's row of section tabs.
import { mergeClassNames } from "../../ui/classNames";
import { SIMPLE_SECTIONS, type SimpleSectionId } from "./sections";

export function SectionTabs({
  section,
  onPress,
}: {
  section: SimpleSectionId | null;
  onPress: (id: SimpleSectionId) => void;
}) {
  return (
    <div className="flex justify-center gap-1" dir="rtl" data-tour-simple="tabs" data-testid="simple-tabs">
      {SIMPLE_SECTIONS.map(({ id, icon: Icon }) => (
        <button
          key={id}
          type="button"
          data-section={id}
          aria-pressed={section === id}
          onClick={() => onPress(id)}
          className={mergeClassNames(
            "flex h-8 w-9 items-center justify-center rounded-md transition-colors",
            section === id
              ? "bg-primary/15 text-primary"
              : "text-muted-foreground hover:bg-muted hover:text-foreground",
          )}
        >
          <Icon size={16} />
        </button>
      ))}
    </div>
  );
}
