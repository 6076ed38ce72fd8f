// The settings section: general, appearance and shortcuts. Every control writes to the store; the
// settings saver writes the settings file.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Check, ChevronDown, Download, Globe, Keyboard, Palette, RotateCcw, Settings, Volume2 } from "lucide-react";
import { useAppStore, type AppMode, type NumberJumpKind, type Theme } from "../../content/store";
import { BIBLE_REFERENCE_FORMATS } from "../../content/bible";
import { modifierKeyLabel } from "../../output/uiZoomKeys";
import { useAppVersion } from "../../ui/appVersion";
import { mergeClassNames } from "../../ui/classNames";
import { Dialog, DialogTitle } from "../../ui/Dialog";
import { PillSwitch } from "../../ui/PillSwitch";
import { UiZoomControl } from "../uiZoom";
import { AppUpdateDialog } from "../../account/updates/AppUpdateDialog";

export const THEME_LABELS: Readonly<Record<Theme, string>> = { dark: "داكن", light: "فاتح", stage: "المسرح" };
export const THEME_PREVIEW_COLORS: Readonly<Record<Theme, { bg: string; accent: string }>> = {
  dark: { bg: "#141414", accent: "#ff6b00" },
  light: { bg: "#f0f0f0", accent: "#ff6b00" },
  stage: { bg: "#0a0a1a", accent: "#7c5cff" },
};
export const APP_MODE_LABELS: Readonly<Record<AppMode, string>> = { advanced: "متقدم", simple: "بسيط" };
export const APP_MODE_DESCRIPTIONS: Readonly<Record<AppMode, string>> = {
  advanced: "جميع الأدوات والخيارات",
  simple: "واجهة مبسطة للعروض",
};
export const NUMBER_JUMP_KINDS: readonly { kind: NumberJumpKind; label: string; hint: string }[] = [
  { kind: "songs", label: "الترانيم", hint: "رقم الشريحة بالترتيب مع القرار · 0 ثم Enter = القرار التالي" },
  { kind: "bible", label: "الكتاب المقدس", hint: "رقم الآية في الأصحاح" },
  { kind: "liturgy", label: "القداسات", hint: "رقم الشريحة" },
  { kind: "media", label: "العروض (PPTX / PDF)", hint: "رقم الصفحة" },
];

type TabId = "general" | "theme" | "shortcuts";
const TABS: readonly { id: TabId; label: string; Icon: typeof Globe }[] = [
  { id: "general", label: "عام", Icon: Globe },
  { id: "theme", label: "المظهر", Icon: Palette },
  { id: "shortcuts", label: "الاختصارات", Icon: Keyboard },
];

export function SettingsPanel() {
  const [tab, setTab] = useState<TabId>("general");
  const version = useAppVersion();
  return (
    <div className="flex h-full flex-col" dir="rtl" data-testid="settings-panel">
      <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-4">
        <Settings size={20} className="text-accent" />
        <h2 className="t-panel-title">الإعدادات</h2>
      </div>
      <div className="flex shrink-0 border-b border-border px-2" role="tablist">
        {TABS.map(({ id, label, Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            data-testid={`settings-tab-${id}`}
            onClick={() => setTab(id)}
            className={mergeClassNames(
              "-mb-px flex items-center gap-1.5 border-b-2 px-3 py-2.5 text-[12.5px]",
              tab === id ? "border-accent text-foreground" : "border-transparent text-muted-foreground",
            )}
          >
            <Icon size={14} />
            {label}
          </button>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-4">
        {tab === "general" ? <GeneralSettingsTab /> : null}
        {tab === "theme" ? <AppearanceSettingsTab /> : null}
        {tab === "shortcuts" ? <ShortcutsSettingsTab /> : null}
      </div>
      <div className="shrink-0 border-t border-border px-4 py-2 text-center text-[11px] text-muted-foreground">
        {"زلمورا "}
        <span dir="ltr" data-testid="settings-version">
          {version ? `v${version}` : ""}
        </span>
      </div>
    </div>
  );
}

export function SegmentedSetting<T extends string>({
  label,
  value,
  onChange,
  options,
  disabled = false,
}: {
  label: string;
  value: T;
  onChange: (v: T) => void;
  options: readonly { value: T; label: string }[];
  disabled?: boolean;
}) {
  return (
    <div
      className={mergeClassNames(
        "flex items-center justify-between gap-3 px-3 py-2.5",
        disabled && "pointer-events-none opacity-40",
      )}
      aria-disabled={disabled || undefined}
      data-setting={label}
    >
      <span className="text-[12.5px]">{label}</span>
      <div className="flex rounded-md bg-muted p-0.5">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            disabled={disabled}
            aria-pressed={o.value === value}
            onClick={() => onChange(o.value)}
            className={mergeClassNames(
              "rounded px-2.5 py-1 text-[11.5px]",
              o.value === value ? "bg-accent text-accent-foreground" : "text-muted-foreground",
            )}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return <h3 className="mb-2 text-[12px] font-semibold text-muted-foreground">{children}</h3>;
}

function Box({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div className={mergeClassNames("divide-y divide-border rounded-lg border border-border bg-card", className)}>
      {children}
    </div>
  );
}

export function GeneralSettingsTab() {
  const showRef = useAppStore((s) => s.showBibleReference);
  const format = useAppStore((s) => s.bibleRefFormat);
  const position = useAppStore((s) => s.bibleRefPosition);
  const layout = useAppStore((s) => s.bibleRefLayout);
  const [resetOpen, setResetOpen] = useState(false);
  const [withSongs, setWithSongs] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const st = useAppStore.getState;
  const example = BIBLE_REFERENCE_FORMATS.find((f) => f.value === format)?.example ?? "تكوين 1:13";
  return (
    <div className="flex flex-col gap-5">
      <section>
        <Heading>الشاهد الكتابي</Heading>
        <Box>
          <div className="flex items-center justify-between gap-3 px-3 py-2.5">
            <div>
              <p className="text-[12.5px]">اظهر موقع الآية</p>
              <p className="text-[11px] text-muted-foreground" data-testid="bible-ref-example">
                {showRef ? `مثال: ${example}` : "إيقاف — نص الآية فقط"}
              </p>
            </div>
            <PillSwitch
              on={showRef}
              onToggle={() => st().toggleBibleReference()}
              label="اظهر موقع الآية"
              testId="bible-ref-switch"
            />
          </div>
          <SegmentedSetting
            label="المكان"
            value={position}
            onChange={(v) => st().setBibleRefPosition(v)}
            options={[
              { value: "before", label: "قبل الآية" },
              { value: "after", label: "بعد الآية" },
            ]}
            disabled={!showRef}
          />
          <SegmentedSetting
            label="السطر"
            value={layout}
            onChange={(v) => st().setBibleRefLayout(v)}
            options={[
              { value: "inline", label: "نفس السطر" },
              { value: "newline", label: "سطر جديد" },
            ]}
            disabled={!showRef}
          />
          <div className="flex items-center justify-between gap-3 px-3 py-2.5">
            <div>
              <p className="text-[12.5px]">شكل الموقع</p>
              <p className="text-[11px] text-muted-foreground">في النص وفي طبقة «موقع الآية»</p>
            </div>
            <select
              data-testid="bible-ref-format"
              value={format}
              onChange={(e) => st().setBibleRefFormat(e.target.value)}
              className="rounded-md border border-border bg-background px-2 py-1 text-[12px]"
            >
              {BIBLE_REFERENCE_FORMATS.map((f) => (
                <option key={f.value} value={f.value}>
                  {`${f.label} — ${f.example}`}
                </option>
              ))}
            </select>
          </div>
        </Box>
      </section>

      <NumberJumpSettingsBlock />

      <section>
        <Heading>مخرج الصوت</Heading>
        <AudioOutputPicker />
      </section>

      <section className="rounded-lg border border-border bg-card p-3">
        <p className="text-[13px] font-semibold">تحديثات التطبيق</p>
        <p className="mt-0.5 text-[11.5px] text-muted-foreground">تحقق من توفر إصدار جديد من زلمورا.</p>
        <button
          type="button"
          data-testid="check-updates"
          onClick={() => setUpdateOpen(true)}
          className="mt-2 flex items-center gap-1.5 rounded-md bg-muted px-3 py-1.5 text-[12px] hover:bg-muted/70"
        >
          <Download size={14} /> تحقق من التحديثات
        </button>
      </section>
      {updateOpen ? <AppUpdateDialog onClose={() => setUpdateOpen(false)} /> : null}

      <section className="rounded-lg border border-red-500/40 bg-red-500/5 p-3">
        <p className="text-[13px] font-semibold text-red-500">إعادة ضبط البيانات</p>
        <p className="mt-0.5 text-[11.5px] text-muted-foreground">
          يعيد المشاهد والقوالب والميديا للإعدادات الافتراضية.
        </p>
        <p className="text-[11.5px] text-muted-foreground">يمكنك تخصيص ما سيتم حذفه من داخل نافذة الضبط.</p>
        <button
          type="button"
          data-testid="open-reset"
          onClick={() => {
            setWithSongs(false);
            setResetOpen(true);
          }}
          className="mt-2 flex items-center gap-1.5 rounded-md bg-red-500/15 px-3 py-1.5 text-[12px] text-red-500 hover:bg-red-500/25"
        >
          <RotateCcw size={14} /> إعدادات الضبط
        </button>
      </section>
      {resetOpen ? (
        <ResetConfirm
          withSongs={withSongs}
          onToggleSongs={() => setWithSongs(!withSongs)}
          onCancel={() => setResetOpen(false)}
          onReset={() => {
            setResetOpen(false);
            void st().resetPersistedData(withSongs);
          }}
        />
      ) : null}
    </div>
  );
}

function ResetConfirm({
  withSongs,
  onToggleSongs,
  onCancel,
  onReset,
}: {
  withSongs: boolean;
  onToggleSongs: () => void;
  onCancel: () => void;
  onReset: () => void;
}) {
  return (
    <Dialog
      card={{
        "aria-labelledby": "reset-title",
        "data-testid": "reset-confirm",
        className: "w-[360px] rounded-xl border border-border bg-card p-5 text-center text-card-foreground shadow-2xl",
      }}
    >
      <span className="mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-red-500/15 text-red-500">
        <RotateCcw size={22} />
      </span>
      <DialogTitle asChild>
        <h3 id="reset-title" className="mt-3 text-[15px] font-bold">
          إعادة ضبط البيانات؟
        </h3>
      </DialogTitle>
      <p className="mt-1.5 text-[12.5px] leading-relaxed text-muted-foreground" data-testid="reset-text">
        سيتم حذف جميع المشاهد والقوالب والميديا وقوائم التشغيل المحفوظة على هذا الجهاز وإعادتها للإعدادات الافتراضية. لا
        يمكن التراجع عن هذا الإجراء.
      </p>
      <label className="mt-3 flex items-center justify-center gap-2 text-[12.5px]">
        <input type="checkbox" data-testid="reset-songs" checked={withSongs} onChange={onToggleSongs} />
        حذف الترانيم المضافة يدويًا
        {withSongs ? <span className="text-red-500">⚠ لا يمكن التراجع</span> : null}
      </label>
      <div className="mt-4 flex gap-2">
        <button type="button" onClick={onCancel} className="flex-1 rounded-md bg-muted py-2 text-[12.5px]">
          إلغاء
        </button>
        <button
          type="button"
          data-testid="reset-confirm-yes"
          onClick={onReset}
          className="flex-1 rounded-md bg-red-500 py-2 text-[12.5px] font-semibold text-white"
        >
          إعادة ضبط
        </button>
      </div>
    </Dialog>
  );
}

export function NumberJumpSettingsBlock() {
  const numberJump = useAppStore((s) => s.numberJump);
  return (
    <section>
      <Heading>الانتقال برقم الشريحة + Enter</Heading>
      <p className="mb-2 text-[11.5px] leading-relaxed text-muted-foreground">
        مثل PowerPoint: اكتب الرقم (مثلاً 34) ثم Enter. عند الإيقاف تنتقل الأرقام 1–9 فوراً للمقطع كالمعتاد.
      </p>
      <Box>
        {NUMBER_JUMP_KINDS.map(({ kind, label, hint }) => (
          <div key={kind} className="flex items-center justify-between gap-3 px-3 py-2.5">
            <div>
              <p className="text-[12.5px]">{label}</p>
              <p className="text-[11px] text-muted-foreground">{hint}</p>
            </div>
            <PillSwitch
              on={numberJump[kind]}
              onToggle={() => useAppStore.getState().setNumberJump(kind, !numberJump[kind])}
              label={label}
              testId={`number-jump-${kind}`}
            />
          </div>
        ))}
      </Box>
    </section>
  );
}

interface AudioDevice {
  deviceId: string;
  label: string;
}

export function audioDeviceName(d: AudioDevice): string {
  if (d.label) return d.label;
  if (d.deviceId === "default") return "المخرج الافتراضي";
  return `مخرج صوت ${d.deviceId.slice(0, 6)}`;
}

export function AudioOutputPicker() {
  const audioOutputId = useAppStore((s) => s.audioOutputId);
  const [open, setOpen] = useState(false);
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  const root = useRef<HTMLDivElement>(null);

  const read = useCallback(async () => {
    let list: AudioDevice[] = [];
    try {
      const all = (await navigator.mediaDevices?.enumerateDevices?.()) ?? [];
      list = all.filter((d) => d.kind === "audiooutput").map((d) => ({ deviceId: d.deviceId, label: d.label }));
    } catch {
      list = [];
    }
    setDevices(list);
    const id = useAppStore.getState().audioOutputId;
    if (id !== "default" && !list.some((d) => d.deviceId === id)) useAppStore.getState().setAudioOutputId("default");
  }, []);

  useEffect(() => {
    if (!open) return;
    void read();
    const media = navigator.mediaDevices;
    const onChange = () => void read();
    media?.addEventListener?.("devicechange", onChange);
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => {
      media?.removeEventListener?.("devicechange", onChange);
      document.removeEventListener("mousedown", onPress);
    };
  }, [open, read]);

  const selected = devices.find((d) => d.deviceId === audioOutputId);
  const entries = devices.length > 0 ? devices : [{ deviceId: "default", label: "" }];
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        data-testid="audio-output"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 rounded-lg border border-border bg-card px-3 py-2 text-[12.5px]"
      >
        <Volume2 size={15} className="text-accent" />
        <span className="flex-1 truncate text-right" data-testid="audio-output-name">
          {selected ? audioDeviceName(selected) : "المخرج الافتراضي"}
        </span>
        <ChevronDown size={14} className={mergeClassNames("transition-transform", open && "rotate-180")} />
      </button>
      {open ? (
        <div
          role="listbox"
          data-testid="audio-output-list"
          className="absolute inset-x-0 top-full z-20 mt-1 overflow-hidden rounded-lg border border-border bg-popover shadow-xl"
        >
          {entries.map((d) => (
            <button
              key={d.deviceId}
              type="button"
              role="option"
              aria-selected={d.deviceId === audioOutputId}
              onClick={() => {
                useAppStore.getState().setAudioOutputId(d.deviceId);
                setOpen(false);
              }}
              className="flex w-full items-center gap-2 px-3 py-2 text-right text-[12.5px] hover:bg-muted"
            >
              <span className="flex-1 truncate">{audioDeviceName(d)}</span>
              {d.deviceId === audioOutputId ? <Check size={14} className="text-accent" /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function UiZoomSettingsBlock() {
  return (
    <section data-testid="ui-zoom-settings">
      <Heading>حجم الواجهة</Heading>
      <UiZoomControl />
    </section>
  );
}

export function AppearanceSettingsTab() {
  const theme = useAppStore((s) => s.theme);
  const appMode = useAppStore((s) => s.appMode);
  return (
    <div className="flex flex-col gap-6">
      <section>
        <Heading>المظهر</Heading>
        <div className="flex gap-3">
          {(Object.keys(THEME_LABELS) as Theme[]).map((t) => {
            const c = THEME_PREVIEW_COLORS[t];
            const current = t === theme;
            return (
              <button
                key={t}
                type="button"
                data-testid={`settings-theme-${t}`}
                aria-pressed={current}
                onClick={() => useAppStore.getState().setTheme(t)}
                className="flex flex-col items-center gap-1.5"
              >
                <span
                  className={mergeClassNames(
                    "relative block h-9 w-14 overflow-hidden rounded-md border",
                    current ? "border-accent" : "border-border",
                  )}
                  style={{ background: c.bg }}
                >
                  <span className="absolute inset-x-0 top-0 flex h-2 items-center justify-end bg-white/10 px-1">
                    <span className="h-1 w-3 rounded-full" style={{ background: c.accent, opacity: 0.85 }} />
                  </span>
                  <span className="absolute bottom-2.5 right-1.5 h-0.5 w-8 rounded bg-white/20" />
                  <span className="absolute bottom-1.5 right-1.5 h-0.5 w-5 rounded bg-white/10" />
                </span>
                <span className={mergeClassNames("flex items-center gap-1 text-[12px]", current && "text-accent")}>
                  {current ? <Check size={12} /> : null}
                  {THEME_LABELS[t]}
                </span>
              </button>
            );
          })}
        </div>
      </section>
      <UiZoomSettingsBlock />
      <section>
        <Heading>وضع العرض</Heading>
        <div className="flex flex-col gap-2">
          {(Object.keys(APP_MODE_LABELS) as AppMode[]).map((m) => (
            <button
              key={m}
              type="button"
              data-testid={`settings-mode-${m}`}
              aria-pressed={m === appMode}
              onClick={() => useAppStore.getState().setAppMode(m)}
              className={mergeClassNames(
                "flex items-center gap-3 rounded-lg border p-3 text-right",
                m === appMode ? "border-accent" : "border-border",
              )}
            >
              <span
                className={mergeClassNames(
                  "h-3.5 w-3.5 rounded-full border-2",
                  m === appMode ? "border-accent bg-accent" : "border-muted-foreground/50",
                )}
              />
              <span>
                <span className="block text-[12.5px] font-semibold">{APP_MODE_LABELS[m]}</span>
                <span className="block text-[11px] text-muted-foreground">{APP_MODE_DESCRIPTIONS[m]}</span>
              </span>
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}

/** The rows of the shortcuts tab: keys as they are written, then what they do. */
export function shortcutRows(mod: string): readonly { keys: string; description: string }[] {
  return [
    { keys: `${mod}+S`, description: "البحث في المكتبة" },
    { keys: "↑ / ↓", description: "المكتبة: التنقل بين العناصر وعرض المحتوى" },
    { keys: "Enter", description: "المكتبة: فتح العنصر والانتقال لأول شريحة" },
    { keys: "Backspace", description: "المكتبة: الرجوع (الألحان، الكتاب المقدس)" },
    { keys: "↑ ↓ → ←", description: "الشرائح: التالية / السابقة" },
    { keys: "Enter", description: "الشرائح: بث مباشر" },
    { keys: "Space", description: "الشريحة التالية + بث" },
    { keys: "Backspace", description: "الشرائح: الشريحة السابقة" },
    { keys: "Esc", description: "إيقاف البث (بعد التأكيد)" },
    { keys: "1–9", description: "انتقال مباشر للمقطع" },
    { keys: "0", description: "القرار التالي" },
    { keys: "34 + Enter", description: "انتقال لرقم الشريحة (إذا فُعّل في الإعدادات)" },
    { keys: `${mod}+1`, description: "وضع الشاشة السوداء" },
    { keys: `${mod}+2`, description: "وضع الشاشة الافتراضية" },
    { keys: `${mod}+3`, description: "وضع البث الحالي" },
    { keys: "+  /  -", description: "تكبير / تصغير خط الشاشة" },
    { keys: "*", description: "حجم الخط تلقائياً" },
    { keys: `${mod} =  /  ${mod} −`, description: "تكبير / تصغير الواجهة" },
    { keys: `${mod}+0`, description: "حجم الواجهة التلقائي" },
  ];
}

export function ShortcutsSettingsTab() {
  const rows = shortcutRows(modifierKeyLabel());
  return (
    <section>
      <Heading>اختصارات لوحة المفاتيح</Heading>
      <div className="rounded-lg border border-border bg-card" data-testid="shortcut-rows">
        {rows.map((r, i) => (
          <div
            key={i}
            className={mergeClassNames(
              "flex items-center justify-between gap-3 px-3 py-2",
              i < rows.length - 1 && "border-b border-border",
            )}
          >
            <span className="text-[12px]">{r.description}</span>
            <kbd
              dir="ltr"
              className="whitespace-pre rounded border border-border bg-muted px-2 py-0.5 font-mono text-[11px]"
            >
              {r.keys}
            </kbd>
          </div>
        ))}
      </div>
    </section>
  );
}
