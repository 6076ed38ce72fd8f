// The update dialog's state machine: the check (unless the dialog opens on an update already
// found), the offer, the download with its progress, and the restart; a dialog closed meanwhile
// takes no more answers.
import { useEffect, useRef, useState } from "react";
import { relaunch } from "../../host/app";
import { isMandatory, StoreUpdateCanceled, type AppUpdate } from "../../services/appUpdate";
import { checkWith, useAppUpdates } from "./context";

export type AppUpdateState = "checking" | "available" | "downloading" | "noUpdate" | "success" | "offline" | "error";

const browserOnline = () => typeof navigator === "undefined" || navigator.onLine !== false;
const failedState = (): AppUpdateState => (browserOnline() ? "error" : "offline");

export interface AppUpdateFlow {
  state: AppUpdateState;
  update: AppUpdate | null;
  /** Percent downloaded. */
  progress: number;
  /** The update must be installed to go on using the program. */
  mandatory: boolean;
  /** The dialog may be closed without installing. */
  dismissable: boolean;
  install(): Promise<void>;
  restart(): Promise<void>;
}

export function useAppUpdate(initialUpdate: AppUpdate | null | undefined, onClose: () => void): AppUpdateFlow {
  const [state, setState] = useState<AppUpdateState>(initialUpdate ? "available" : "checking");
  const [update, setUpdate] = useState<AppUpdate | null>(initialUpdate ?? null);
  const [progress, setProgress] = useState(0);
  const open = useRef(true);
  const updates = useAppUpdates();

  useEffect(() => {
    open.current = true;
    if (!initialUpdate) {
      checkWith(updates).then(
        (found) => {
          if (!open.current) return;
          setUpdate(found);
          setState(found ? "available" : "noUpdate");
        },
        (err) => {
          console.error("[update] check failed", err);
          if (open.current) setState(failedState());
        },
      );
    }
    return () => {
      open.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the check runs once per opening
  }, []);

  const mandatory = update !== null && isMandatory(update);
  const dismissable = !mandatory || state === "offline" || state === "error";

  const install = async () => {
    if (!update) return;
    setState("downloading");
    setProgress(0);
    let downloaded = 0;
    let total = 0;
    try {
      await update.downloadAndInstall((e) => {
        if (!open.current) return;
        if (e.event === "Started") total = e.data.contentLength ?? 0;
        else if (e.event === "Progress") {
          downloaded += e.data.chunkLength;
          if (total > 0) setProgress((downloaded / total) * 100);
        } else setProgress(100);
      });
      if (open.current) setState("success");
    } catch (err) {
      if (!open.current) return;
      if (err instanceof StoreUpdateCanceled) {
        setState("available");
        return;
      }
      console.error("[update] install failed", err);
      setState(failedState());
    }
  };

  const restart = async () => {
    try {
      await relaunch();
    } catch {
      onClose();
    }
  };

  return { state, update, progress, mandatory, dismissable, install, restart };
}
