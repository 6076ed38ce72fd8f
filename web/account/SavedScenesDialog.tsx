// The scene setups kept in the account: list, rename, delete, and import one over this console's.
import { ChevronLeft, Cloud, Layers, Pencil, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { applyCheckedScene, checkSceneSetup, type SceneFileDeps } from "../content/persistence/sceneFile";
import { requireOnline } from "../notice/online";
import { deleteSceneSetup, fetchSceneSetupData, listSceneSetups, renameSceneSetup } from "../services/cloud";
import { AuthDialogShell } from "./signin/pieces";

interface SavedRow {
  id: string;
  name: string;
  savedAt: string;
}

type Question = { kind: "rename" | "delete" | "import"; row: SavedRow } | null;

const DATE_FORMAT: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" };

export function formatSavedAt(text: string): string {
  const d = new Date(text);
  if (!text || Number.isNaN(d.getTime())) return text;
  try {
    return d.toLocaleDateString("ar-EG", DATE_FORMAT);
  } catch {
    return text;
  }
}

/**
 * Applies an account copy of a scene setup as the file import does: checked as a whole first (a
 * damaged or foreign row changes nothing), then written as one change and put in the store.
 * Answers whether it was applied.
 */
export async function applySavedScene(data: unknown, deps: Partial<SceneFileDeps> = {}): Promise<boolean> {
  if (typeof data !== "object" || data === null || Array.isArray(data)) return false;
  const check = checkSceneSetup({ ...(data as Record<string, unknown>), version: 1 });
  if (!check.ok) {
    console.warn("[scenes] the saved setup could not be used", check.reason, check.detail ?? "");
    return false;
  }
  return applyCheckedScene(check.scene, deps, { asSaved: true });
}

const button = "rounded-lg px-4 py-1.5 text-[12px] font-semibold";

/** The account's list of scene setups and what the dialog does to one: rename, delete, import. */
function useSavedScenes(onClose: () => void) {
  const [rows, setRows] = useState<SavedRow[]>([]);
  const [question, setQuestion] = useState<Question>(null);
  const [name, setName] = useState("");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    if (requireOnline("عرض الإعدادات المحفوظة")) {
      listSceneSetups().then(
        (list) => alive.current && setRows(list.map((r) => ({ id: r.id, name: r.name, savedAt: r.updatedAt }))),
        () => {},
      );
    }
    return () => {
      alive.current = false;
    };
  }, []);

  const rename = async (row: SavedRow) => {
    const trimmed = name.trim();
    if (trimmed === "") return;
    const ok = await renameSceneSetup(row.id, trimmed).catch(() => false);
    if (!alive.current) return;
    if (ok) setRows((list) => list.map((r) => (r.id === row.id ? { ...r, name: trimmed } : r)));
    setQuestion(null);
  };
  const remove = async (row: SavedRow) => {
    const ok = await deleteSceneSetup(row.id).catch(() => false);
    if (!alive.current) return;
    if (ok) setRows((list) => list.filter((r) => r.id !== row.id));
    setQuestion(null);
  };
  const load = async (row: SavedRow) => {
    if (!requireOnline("استيراد الإعداد")) return;
    const data = await fetchSceneSetupData(row.id).catch(() => null);
    if (!alive.current) return;
    if (data === null || !(await applySavedScene(data))) {
      setQuestion(null);
      return;
    }
    setQuestion(null);
    onClose();
  };

  return { rows, question, setQuestion, name, setName, rename, remove, load };
}

export function SavedScenesDialog({ onClose }: { onClose: () => void }) {
  const scenes = useSavedScenes(onClose);
  const { rows, setQuestion, setName } = scenes;

  return (
    <AuthDialogShell onClose={onClose}>
      <div dir="rtl" data-testid="saved-scenes">
        <div className="flex items-center gap-3">
          <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-primary/15 text-primary">
            <Layers size={20} />
          </span>
          <div>
            <h2 className="text-[15px] font-bold">إعدادات المشاهد المحفوظة</h2>
            <p
              className="text-[12px] text-muted-foreground"
              data-testid="saved-scenes-count"
            >{`${rows.length} إعداد محفوظ`}</p>
          </div>
        </div>
        <div className="mt-4 max-h-[320px] overflow-y-auto">
          {rows.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-8 text-[12px] text-muted-foreground">
              <Cloud size={24} />
              لا توجد إعدادات محفوظة
            </div>
          ) : (
            rows.map((row) => (
              <div
                key={row.id}
                role="button"
                tabIndex={0}
                data-scene-id={row.id}
                className="group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 hover:bg-muted/60"
                onClick={() => setQuestion({ kind: "import", row })}
                onKeyDown={(e) => e.key === "Enter" && setQuestion({ kind: "import", row })}
              >
                <div className="min-w-0 flex-1">
                  <p className="truncate text-[13px] font-bold">{row.name}</p>
                  <p className="text-[11px] text-muted-foreground">{formatSavedAt(row.savedAt)}</p>
                </div>
                <div className="invisible flex items-center gap-0.5 group-focus-within:visible group-hover:visible">
                  <button
                    type="button"
                    title="تغيير الاسم"
                    className="rounded-md p-1.5 text-muted-foreground hover:bg-muted"
                    onClick={(e) => {
                      e.stopPropagation();
                      setName(row.name);
                      setQuestion({ kind: "rename", row });
                    }}
                  >
                    <Pencil size={14} />
                  </button>
                  <button
                    type="button"
                    title="حذف"
                    className="rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-red-500"
                    onClick={(e) => {
                      e.stopPropagation();
                      setQuestion({ kind: "delete", row });
                    }}
                  >
                    <Trash2 size={14} />
                  </button>
                  <ChevronLeft size={14} className="text-muted-foreground" />
                </div>
              </div>
            ))
          )}
        </div>
      </div>
      {scenes.question ? <SceneQuestion {...scenes} question={scenes.question} /> : null}
    </AuthDialogShell>
  );
}

/** The question over the list for one row: a new name, a delete or an import to confirm. */
/** A question's two buttons: cancel, then the answer in its tone. */
function QuestionButtons({
  onCancel,
  label,
  tone,
  disabled = false,
  onConfirm,
}: {
  onCancel: () => void;
  label: string;
  tone: string;
  disabled?: boolean;
  onConfirm: () => void;
}) {
  return (
    <div className="mt-4 flex gap-2">
      <button type="button" className={`${button} bg-muted`} onClick={onCancel}>
        إلغاء
      </button>
      <button type="button" disabled={disabled} className={`${button} ${tone}`} onClick={onConfirm}>
        {label}
      </button>
    </div>
  );
}

function SceneQuestion({
  question,
  name,
  setName,
  setQuestion,
  rename,
  remove,
  load,
}: Pick<ReturnType<typeof useSavedScenes>, "name" | "setName" | "setQuestion" | "rename" | "remove" | "load"> & {
  question: NonNullable<Question>;
}) {
  return (
    <div
      className="absolute inset-0 z-10 flex flex-col justify-center bg-card p-6"
      dir="rtl"
      data-testid="saved-scenes-question"
      data-kind={question.kind}
    >
      {question.kind === "rename" ? (
        <>
          <h3 className="text-[14px] font-bold">تغيير الاسم</h3>
          <input
            autoFocus
            dir="rtl"
            value={name}
            placeholder="اسم الإعداد"
            className="mt-3 w-full rounded-lg border border-border bg-input px-3 py-2 text-[13px] outline-none focus:border-primary"
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => e.key === "Enter" && void rename(question.row)}
          />
          <QuestionButtons
            onCancel={() => setQuestion(null)}
            label="حفظ"
            tone="bg-primary text-primary-foreground disabled:opacity-50"
            disabled={name.trim() === ""}
            onConfirm={() => void rename(question.row)}
          />
        </>
      ) : question.kind === "delete" ? (
        <>
          <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-red-500/15 text-red-500">
            <Trash2 size={20} />
          </span>
          <h3 className="mt-3 text-[14px] font-bold">حذف الإعداد</h3>
          <p className="mt-1 text-[12px] text-muted-foreground">
            هل أنت متأكد من حذف <strong className="text-foreground">{`"${question.row.name}"`}</strong>؟ لا يمكن
            التراجع.
          </p>
          <QuestionButtons
            onCancel={() => setQuestion(null)}
            label="حذف"
            tone="bg-red-500 text-white"
            onConfirm={() => void remove(question.row)}
          />
        </>
      ) : (
        <>
          <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-primary/15 text-primary">
            <Layers size={20} />
          </span>
          <h3 className="mt-3 text-[14px] font-bold">استيراد الإعداد</h3>
          <p className="mt-1 text-[12px] text-muted-foreground">
            هل تريد استيراد <strong className="text-foreground">{`"${question.row.name}"`}</strong>؟ سيحل محل الإعداد
            الحالي.
          </p>
          <QuestionButtons
            onCancel={() => setQuestion(null)}
            label="استيراد"
            tone="bg-primary text-primary-foreground"
            onConfirm={() => void load(question.row)}
          />
        </>
      )}
    </div>
  );
}
