// Saves the current scene setup to the signed-in user's account under a name.
import { useEffect, useRef, useState } from "react";
import { CloudUpload } from "lucide-react";
import { requireOnline } from "../../notice/online";
import { Dialog, DialogCloseButton } from "../../ui/Dialog";
import { SuccessMessage } from "../../ui/SuccessMessage";
import { useAppStore } from "../../content/store";
import { buildSceneSetupBody, type SceneSetupBody } from "../../content/persistence/sceneFile";

export type InsertSceneSetup = (name: string, data: SceneSetupBody) => Promise<boolean>;

// A port the boot fills (`registerConsoleServices`) with the account's saved-scenes service; until
// it does, nothing can be saved.
let accountSceneSaver: InsertSceneSetup | null = null;
export function provideSceneSaver(save: InsertSceneSetup | null): void {
  accountSceneSaver = save;
}

export const SAVE_SCENE_CLOSE_DELAY_MS = 1200;

type SaveState = "idle" | "saving" | "success" | "error";

export interface SaveSceneDialogProps {
  onClose: () => void;
  /** Defaults to the registered account service. */
  insert?: InsertSceneSetup;
}

export function SaveSceneDialog({ onClose, insert }: SaveSceneDialogProps) {
  const [name, setName] = useState("");
  const [state, setState] = useState<SaveState>("idle");
  const inputRef = useRef<HTMLInputElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    inputRef.current?.focus();
  }, []);
  useEffect(() => {
    if (state !== "success") return;
    const timer = setTimeout(() => onCloseRef.current(), SAVE_SCENE_CLOSE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state]);

  const trimmed = name.trim();
  const saving = state === "saving";

  const submit = async () => {
    if (!trimmed || saving) return;
    if (!requireOnline("حفظ الإعداد في الحساب")) return;
    setState("saving");
    const save = insert ?? accountSceneSaver;
    let ok = false;
    try {
      ok = save ? await save(trimmed, buildSceneSetupBody(useAppStore.getState())) : false;
    } catch {
      ok = false;
    }
    setState(ok ? "success" : "error");
  };

  return (
    <Dialog
      onClose={onClose}
      scrim="layer"
      scrimTestId="save-scene-scrim"
      closeOnScrim
      card={{
        "aria-label": "حفظ في الحساب",
        className:
          "relative w-[360px] overflow-hidden rounded-2xl border border-border bg-card text-card-foreground shadow-2xl",
      }}
      motion={{
        initial: { opacity: 0, y: 36, scale: 0.93 },
        animate: { opacity: 1, y: 0, scale: 1 },
        transition: { type: "spring", stiffness: 380, damping: 28 },
      }}
    >
      <div className="h-1 bg-gradient-to-l from-orange-500 to-amber-400" />
      <DialogCloseButton
        size={15}
        className="absolute top-3 left-3 flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
      />
      <div className="p-5">
        {state === "success" ? (
          <SuccessMessage message="تم الحفظ" sub="تم حفظ الإعداد في حسابك" />
        ) : (
          <>
            <div className="mb-4 flex items-center gap-3">
              <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-primary/15 text-primary">
                <CloudUpload size={20} />
              </div>
              <div>
                <h2 className="t-panel-title">حفظ في الحساب</h2>
                <p className="t-item-sub text-muted-foreground">احفظ إعداد المشاهد الحالي</p>
              </div>
            </div>
            <form
              onSubmit={(e) => {
                e.preventDefault();
                void submit();
              }}
            >
              <label htmlFor="save-scene-name" className="t-meta mb-1.5 block text-muted-foreground">
                احفظ الإعداد باسم
              </label>
              <input
                id="save-scene-name"
                ref={inputRef}
                value={name}
                disabled={saving}
                onChange={(e) => setName(e.target.value)}
                placeholder="مثال: إعداد الأحد الصباحي"
                className="h-10 w-full rounded-lg border border-border bg-input px-3 text-[14px] outline-none focus:ring-2 focus:ring-ring disabled:opacity-60"
              />
              {state === "error" && (
                <p role="alert" className="mt-2 text-[12px] text-red-500">
                  حدث خطأ أثناء الحفظ، حاول مرة أخرى
                </p>
              )}
              <button
                type="submit"
                disabled={!trimmed || saving}
                className="mt-4 flex h-10 w-full items-center justify-center rounded-lg bg-primary text-[14px] font-semibold text-primary-foreground disabled:opacity-50"
              >
                {saving ? (
                  <span
                    aria-label="جارٍ الحفظ"
                    className="h-5 w-5 animate-spin rounded-full border-2 border-primary-foreground/40 border-t-primary-foreground"
                  />
                ) : (
                  "حفظ في الحساب"
                )}
              </button>
            </form>
          </>
        )}
      </div>
    </Dialog>
  );
}
