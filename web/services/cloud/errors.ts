// One Arabic message for every backend or network error text.

const ROWS: [string[], string][] = [
  [["invalid login credentials"], "بريد أو كلمة مرور خاطئة"],
  [["email not confirmed"], "يجب تأكيد بريدك الإلكتروني أولاً"],
  [["already registered"], "هذا البريد مُسجَّل بالفعل"],
  [["password should be at least"], "كلمة المرور قصيرة جداً"],
  [["should be different"], "اختر كلمة مرور مختلفة عن القديمة"],
  [["unable to validate email"], "صيغة البريد الإلكتروني غير صحيحة"],
  [["rate limit", "too many", "security purposes"], "محاولات كثيرة — انتظر دقيقة ثم حاول مرة أخرى"],
  [["quota"], "وصلت للحد الأقصى المسموح لحسابك"],
  [["captcha"], "تعذّر التحقق من أنك لست روبوت — أعد المحاولة"],
];
const TIMEOUT: [string[], string] = [["timed out", "timeout"], "الاتصال بطيء جداً — حاول مرة أخرى"];
const NETWORK: [string[], string] = [
  ["failed to fetch", "network", "load failed", "aborted"],
  "تعذّر الوصول إلى الخادم — تحقق من الاتصال",
];
export const GENERIC_AUTH_ERROR = "تعذّر تسجيل الدخول";
const OFFLINE = "لا يوجد اتصال بالإنترنت";

function browserOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

export function authErrorMessage(text: string | null | undefined): string {
  if (!text) return GENERIC_AUTH_ERROR;
  const t = String(text).toLowerCase();
  const hit = ([words]: [string[], string]) => words.some((w) => t.includes(w));
  for (const row of ROWS) if (hit(row)) return row[1];
  // the browser's own flag, not the program's offline flag
  if (browserOffline()) return OFFLINE;
  if (hit(TIMEOUT)) return TIMEOUT[1];
  if (hit(NETWORK)) return NETWORK[1];
  return GENERIC_AUTH_ERROR;
}

export function messageOf(err: unknown): string {
  if (err && typeof err === "object" && typeof (err as { message?: unknown }).message === "string")
    return (err as { message: string }).message;
  return typeof err === "string" ? err : "";
}
