import { afterEach, describe, expect, it, vi } from "vitest";
import { authErrorMessage } from "./errors";

const setBrowserOnline = (online: boolean) => vi.stubGlobal("navigator", { onLine: online, userAgent: "" });
afterEach(() => vi.unstubAllGlobals());

describe("authErrorMessage", () => {
  it.each([
    ["", "تعذّر تسجيل الدخول"],
    [null, "تعذّر تسجيل الدخول"],
    ["Invalid LOGIN credentials", "بريد أو كلمة مرور خاطئة"],
    ["Email not confirmed", "يجب تأكيد بريدك الإلكتروني أولاً"],
    ["User already registered", "هذا البريد مُسجَّل بالفعل"],
    ["Password should be at least 6 characters.", "كلمة المرور قصيرة جداً"],
    ["New password should be different from the old password.", "اختر كلمة مرور مختلفة عن القديمة"],
    ["Unable to validate email address: invalid format", "صيغة البريد الإلكتروني غير صحيحة"],
    ["Email rate limit exceeded", "محاولات كثيرة — انتظر دقيقة ثم حاول مرة أخرى"],
    ["Too many requests", "محاولات كثيرة — انتظر دقيقة ثم حاول مرة أخرى"],
    [
      "For security purposes, you can only request this after 30 seconds.",
      "محاولات كثيرة — انتظر دقيقة ثم حاول مرة أخرى",
    ],
    ["playlists quota reached (20 max)", "وصلت للحد الأقصى المسموح لحسابك"],
    [
      "captcha protection: request disallowed (captcha verification process failed)",
      "تعذّر التحقق من أنك لست روبوت — أعد المحاولة",
    ],
    ["The operation timed out", "الاتصال بطيء جداً — حاول مرة أخرى"],
    ["Gateway Timeout", "الاتصال بطيء جداً — حاول مرة أخرى"],
    ["TypeError: Failed to fetch", "تعذّر الوصول إلى الخادم — تحقق من الاتصال"],
    ["NetworkError when attempting to fetch resource.", "تعذّر الوصول إلى الخادم — تحقق من الاتصال"],
    ["Load failed", "تعذّر الوصول إلى الخادم — تحقق من الاتصال"],
    ["signal is aborted without reason", "تعذّر الوصول إلى الخادم — تحقق من الاتصال"],
    ["something odd", "تعذّر تسجيل الدخول"],
    // the first matching row wins: a quota text mentioning the network is still a quota
    ["quota reached after network retry", "وصلت للحد الأقصى المسموح لحسابك"],
  ])("online: %j → %s", (text, want) => {
    setBrowserOnline(true);
    expect(authErrorMessage(text)).toBe(want);
  });

  it.each([
    ["captcha verification process failed", "تعذّر التحقق من أنك لست روبوت — أعد المحاولة"],
    ["Failed to fetch", "لا يوجد اتصال بالإنترنت"],
    ["timed out", "لا يوجد اتصال بالإنترنت"],
    ["Invalid login credentials", "بريد أو كلمة مرور خاطئة"],
  ])("browser offline: %j → %s", (text, want) => {
    setBrowserOnline(false);
    expect(authErrorMessage(text)).toBe(want);
  });
});
