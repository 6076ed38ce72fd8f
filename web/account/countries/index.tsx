// Countries: lookup, search and the searchable picker; the three profile-detail fields.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronDown, Earth, Search } from "lucide-react";
import { normalizeArabic } from "../../content/arabic";
import { DETAIL_LIMITS, type ProfileDetails } from "../../services/cloud/profile";
import { COUNTRIES, type Country } from "../../services/countries";

export { COUNTRIES, type Country };

const BY_CODE = new Map(COUNTRIES.map((c) => [c.code, c]));
const NORMALIZED_AR = new Map(COUNTRIES.map((c) => [c.code, normalizeArabic(c.ar)]));

export function countryByCode(code: string | null | undefined): Country | undefined {
  if (!code) return undefined;
  return BY_CODE.get(code.toUpperCase());
}

export function searchCountries(query: string): Country[] {
  const q = normalizeArabic(query.trim());
  if (!q) return [...COUNTRIES];
  return COUNTRIES.filter(
    (c) => NORMALIZED_AR.get(c.code)!.includes(q) || c.en.toLowerCase().includes(q) || c.code.toLowerCase() === q,
  );
}

export function CountryPicker({
  value,
  onChange,
  disabled,
}: {
  value: string;
  onChange: (code: string) => void;
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const rows = searchCountries(query);
  const selected = countryByCode(value);

  useEffect(() => setHighlight(0), [query]);
  useEffect(() => {
    if (!open) return;
    const el = list.current?.children[highlight] as HTMLElement | undefined;
    el?.scrollIntoView?.({ block: "nearest" });
  }, [highlight, open]);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const pick = (code: string) => {
    onChange(code);
    setOpen(false);
    setQuery("");
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(rows.length - 1, 0)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (rows[highlight]) pick(rows[highlight].code);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      setOpen(false);
    }
  };

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        aria-label="الدولة"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center justify-between gap-2 rounded-lg border border-border bg-input px-3 py-2 text-[13px] disabled:opacity-60"
      >
        {selected ? (
          <span>
            {selected.flag}
            {"  "}
            {selected.ar}
          </span>
        ) : (
          <span className="text-muted-foreground">اختر الدولة</span>
        )}
        <ChevronDown size={15} className="text-muted-foreground" />
      </button>
      {open ? (
        <div className="absolute inset-x-0 top-full z-50 mt-1 rounded-lg border border-border bg-popover p-1 shadow-xl">
          <div className="relative mb-1">
            <Search size={14} className="absolute right-2 top-1/2 -translate-y-1/2 text-muted-foreground" />
            <input
              autoFocus
              aria-label="بحث عن دولة"
              placeholder="ابحث عن دولة…"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={onKey}
              className="w-full rounded-md border border-border bg-input py-1.5 pl-2 pr-7 text-[12.5px] outline-none focus:border-primary"
            />
          </div>
          {rows.length === 0 ? (
            <p className="p-2 text-center text-[12px] text-muted-foreground">لا توجد نتائج</p>
          ) : (
            <ul ref={list} role="listbox" className="max-h-[208px] overflow-y-auto">
              {rows.map((c, i) => {
                const isSel = c.code === selected?.code;
                return (
                  <li
                    key={c.code}
                    role="option"
                    aria-selected={isSel}
                    data-code={c.code}
                    onMouseEnter={() => setHighlight(i)}
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => pick(c.code)}
                    className={`flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-[12.5px] ${
                      i === highlight ? "bg-muted" : ""
                    } ${isSel ? "text-primary" : ""}`}
                  >
                    <span>{c.flag}</span>
                    <span className="min-w-0 flex-1 truncate">{c.ar}</span>
                    <span dir="ltr" className="text-[10.5px] text-muted-foreground">
                      {c.en}
                    </span>
                    {isSel ? <Check size={14} /> : null}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}

export function ProfileDetailsFields({
  value,
  onChange,
  disabled,
}: {
  value: ProfileDetails;
  onChange: (d: ProfileDetails) => void;
  disabled?: boolean;
}) {
  const field =
    "w-full rounded-lg border border-border bg-input px-3 py-2 text-[13px] outline-none focus:border-primary disabled:opacity-60";
  return (
    <div className="flex flex-col gap-2.5 text-[12px] font-semibold">
      <div className="flex flex-col gap-1">
        <span>الدولة</span>
        <CountryPicker
          value={value.countryCode}
          onChange={(countryCode) => onChange({ ...value, countryCode })}
          disabled={disabled}
        />
      </div>
      <label htmlFor="details-city" className="flex flex-col gap-1">
        المدينة
        <input
          id="details-city"
          maxLength={DETAIL_LIMITS.city.max}
          placeholder="مثال: القاهرة"
          value={value.city}
          disabled={disabled}
          onChange={(e) => onChange({ ...value, city: e.target.value })}
          className={field}
        />
      </label>
      <label htmlFor="details-church" className="flex flex-col gap-1">
        الكنيسة
        <input
          id="details-church"
          maxLength={DETAIL_LIMITS.church.max}
          placeholder="اسم كنيستك"
          value={value.church}
          disabled={disabled}
          onChange={(e) => onChange({ ...value, church: e.target.value })}
          className={field}
        />
      </label>
    </div>
  );
}

export function DetailsPurposeNote() {
  return (
    <p className="flex items-center gap-2 rounded-lg border border-border bg-muted/40 px-3 py-2 text-[11.5px] text-muted-foreground">
      <Earth size={14} className="shrink-0 text-primary" />
      هذه البيانات ستساعدنا في الوصول إلى عدد أكبر من الناس
    </p>
  );
}
