// The host tells the console once per window when wrong PINs arrive faster than phones make
// mistakes: someone may be guessing. A new PIN ends it.
import { listen } from "../host/bridge";
import { showSnack } from "../notice/snack";

export const PIN_GUESSING_EVENT = "remote-pin-guessing";
export const PIN_GUESSING_TEXT = "محاولات كثيرة خاطئة لرمز التحكم عن بُعد: أنشئ رمزاً جديداً من نافذة التحكم عن بُعد";

/** Shows the notice on each of the host's warnings; returns the stop function. */
export function startPinGuessingNotice(): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  void listen(PIN_GUESSING_EVENT, () => showSnack(PIN_GUESSING_TEXT, "error"))
    .then((u) => {
      if (stopped) u();
      else unlisten = u;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    unlisten?.();
  };
}
