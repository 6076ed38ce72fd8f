// What the console says after a page was lost to what it drew: the console's own scene held back
// at its start, and each live output opened again without its template's pictures and videos. Not
// a dialog: the operator goes on working (another scene, the editor) while it stays in view.
import { AlertTriangle } from "lucide-react";
import type { LossCause } from "../content/heldBack";
import { useAppStore } from "../content/store";
import { useStoreFields } from "../content/store/useFields";
import { emitTo } from "../host/bridge";
import { consoleNav } from "./heldBackStart";

export const LOSS_CAUSE_TEXT: Record<LossCause, string> = {
  memory: "نفدت ذاكرة الواجهة",
  crash: "توقفت الواجهة فجأة",
  stopped: "توقفت الواجهة عن الاستجابة",
};

export const heldBackTitle = (scene: string) => `المشهد «${scene}» معروض هنا بلا صور`;
export const heldBackText = (why: LossCause, template: string) =>
  `${LOSS_CAUSE_TEXT[why]} بعد فتحها مباشرة أثناء عرض قالب «${template}»، فأعدنا فتحها دون صور القالب وفيديوهاته ودون المعاينة. اختر مشهداً آخر، أو افتح القالب في المحرر واحذف الصورة التي سببت ذلك، أو اعرضه كاملاً من جديد.`;
export const reducedTitle = (scene: string) => `شاشة المشهد «${scene}» تعرض النص فقط`;
export const reducedText = (template: string) =>
  `توقفت صفحة هذه الشاشة عدة مرات متتالية أثناء عرض قالب «${template}»، فأعدنا فتحها بالنص والألوان دون صور القالب وفيديوهاته، حتى لا تنطفئ أمام الحاضرين.`;

export const OPEN_IN_EDITOR = "فتح القالب في المحرر";
export const DRAW_WHOLE = "عرضه كاملاً من جديد";

const FIELDS = ["heldBack", "reducedOutputs", "outputPresets", "templates"] as const;
const NO_NAME = "بدون قالب";

function Notice({
  testId,
  presetId,
  title,
  text,
  templateId,
  onWhole,
}: {
  testId: string;
  presetId?: string;
  title: string;
  text: string;
  templateId: string | null;
  onWhole: () => void;
}) {
  const button = "rounded-md px-3 py-1.5 text-[12px] font-semibold";
  return (
    <div
      role="status"
      data-testid={testId}
      data-preset-id={presetId}
      className="pointer-events-auto rounded-xl border border-amber-500/40 bg-card p-4 text-card-foreground shadow-2xl"
    >
      <h2 className="flex items-center gap-2 text-[14px] font-bold">
        <AlertTriangle size={17} className="shrink-0 text-amber-400" />
        {title}
      </h2>
      <p className="mt-2 text-[12.5px] leading-6 text-muted-foreground">{text}</p>
      <div className="mt-3 flex flex-wrap gap-2">
        {templateId && (
          <button
            type="button"
            data-action="edit"
            className={`${button} bg-primary text-primary-foreground`}
            onClick={() => useAppStore.getState().setEditingTemplate(templateId)}
          >
            {OPEN_IN_EDITOR}
          </button>
        )}
        <button type="button" data-action="whole" className={`${button} bg-muted text-foreground`} onClick={onWhole}>
          {DRAW_WHOLE}
        </button>
      </div>
    </div>
  );
}

export function LossNotices() {
  const s = useStoreFields(FIELDS);
  const templateName = (id: string | null | undefined) => s.templates.find((t) => t.id === id)?.name ?? NO_NAME;
  const held = s.heldBack;
  // Named once the saved files are read: before that nothing is drawn and nothing is said.
  const heldPreset = held?.presetId ? s.outputPresets.find((p) => p.id === held.presetId) : undefined;
  const reduced = s.outputPresets.filter((p) => p.isLive && s.reducedOutputs.includes(p.id));
  if (!heldPreset && reduced.length === 0) return null;
  return (
    <div
      dir="rtl"
      data-testid="loss-notices"
      className="pointer-events-none fixed bottom-10 left-1/2 z-[90] flex w-[min(560px,92vw)] -translate-x-1/2 flex-col gap-2"
    >
      {held && heldPreset && (
        <Notice
          testId="held-back-notice"
          title={heldBackTitle(heldPreset.name)}
          text={heldBackText(held.why, templateName(held.templateId))}
          templateId={held.templateId}
          onWhole={() => consoleNav.drawWhole()}
        />
      )}
      {reduced.map((p) => (
        <Notice
          key={p.id}
          testId="reduced-output-notice"
          presetId={p.id}
          title={reducedTitle(p.name)}
          text={reducedText(templateName(p.templateId))}
          templateId={p.templateId || null}
          onWhole={() => void emitTo(`output-${p.id}`, "output-whole").catch(() => {})}
        />
      ))}
    </div>
  );
}
