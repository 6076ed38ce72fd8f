// One line for a name with save and cancel: new playlists, media folders, renames. Escape
// cancels without reaching the console's shortcuts.
import { useEffect, useRef, useState } from "react";
import { Check, X } from "lucide-react";

export function NameForm({
  initial = "",
  placeholder,
  onSave,
  onCancel,
  emptyCancels = false,
  selectOnMount = false,
  className,
  inputClassName,
  saveClassName,
  cancelClassName,
}: {
  initial?: string;
  placeholder?: string;
  onSave: (name: string) => void;
  onCancel: () => void;
  /** An empty name cancels (a rename); else it is ignored (a new name). */
  emptyCancels?: boolean;
  selectOnMount?: boolean;
  className: string;
  inputClassName: string;
  saveClassName: string;
  cancelClassName: string;
}) {
  const [text, setText] = useState(initial);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (selectOnMount) inputRef.current?.select();
  }, [selectOnMount]);
  return (
    <form
      className={className}
      onSubmit={(e) => {
        e.preventDefault();
        const name = text.trim();
        if (name) onSave(name);
        else if (emptyCancels) onCancel();
      }}
    >
      <input
        ref={inputRef}
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
        placeholder={placeholder}
        className={inputClassName}
      />
      <button type="submit" aria-label="حفظ" className={saveClassName}>
        <Check size={12} />
      </button>
      <button type="button" aria-label="إلغاء" onClick={onCancel} className={cancelClassName}>
        <X size={12} />
      </button>
    </form>
  );
}
