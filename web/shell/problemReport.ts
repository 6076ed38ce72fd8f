// Problem reports: a short Arabic text the user sends to the maker over WhatsApp or copies.
import { getVersion, openUrl } from "../host/app";
import { invoke } from "../host/bridge";
import { useAppStore } from "../content/store";
import { MAKER_CONTACT_NUMBER } from "./appInfo";
import {
  cutCodePoints,
  cutToUnits,
  ERROR_MESSAGE_LIMIT,
  pageErrors,
  type RecentErrors,
  whereFromStack,
} from "../notice/errorRing";

export const REPORT_MAX_LENGTH = 1800;
export const REPORT_MAX_EARLIER_ERRORS = 5;

export const PLATFORM_LABELS: Record<string, string> = {
  "macos aarch64": "macOS — Apple Silicon",
  "macos x86_64": "macOS — Intel",
  "windows x86_64": "Windows 64-bit",
  "windows x86": "Windows 32-bit",
};

export const REPORT_SECTION_LABELS: Record<string, string> = {
  songs: "الترانيم",
  bible: "الكتاب المقدس",
  playlists: "القوائم",
  media: "الوسائط",
  help: "المساعدة",
  settings: "الإعدادات",
};

export function reportSectionLabel(section: string): string {
  return REPORT_SECTION_LABELS[section] ?? section;
}

export function userAgentPlatformLabel(
  ua: string = typeof navigator === "undefined" ? "" : navigator.userAgent,
  platform: string = typeof navigator === "undefined" ? "" : navigator.platform,
): string {
  if (/windows/i.test(ua)) return /wow64|win64|x64/i.test(ua) ? "Windows 64-bit" : "Windows 32-bit";
  if (ua.includes("Mac")) return "macOS";
  return platform || "غير معروف";
}

export async function platformLabel(): Promise<string> {
  try {
    const answer = await invoke<string>("platform_info");
    return PLATFORM_LABELS[answer] ?? answer;
  } catch {
    return userAgentPlatformLabel();
  }
}

export async function appVersionText(): Promise<string> {
  try {
    const v = await getVersion();
    return typeof v === "string" && v ? v : "—";
  } catch {
    return "—";
  }
}

export interface ProblemReportInput {
  description: string;
  crash?: Error | null;
  account?: string | null;
  section?: string | null;
}

export async function buildProblemReport(
  { description, crash, account, section }: ProblemReportInput,
  now: Date = new Date(),
  errors: RecentErrors = pageErrors,
): Promise<string> {
  const [version, platform] = await Promise.all([appVersionText(), platformLabel()]);
  const text = description.trim();
  const lines = [
    crash ? "🛑 تقرير توقف — زلمورا" : "🐞 تقرير مشكلة — زلمورا",
    "",
    `📝 المشكلة: ${text || "(لم يكتب المستخدم وصفاً)"}`,
    "",
    `💻 التطبيق: نسخة سطح المكتب v${version}`,
    `🖥️ النظام: ${platform}`,
    `🕒 الوقت: ${new Intl.DateTimeFormat("ar-EG", { dateStyle: "medium", timeStyle: "short" }).format(now)}`,
  ];
  if (section) lines.push(`📍 الشاشة: ${section}`);
  if (account) lines.push(`👤 الحساب: ${account}`);
  let crashMessage: string | null = null;
  if (crash) {
    const message = String(crash.message ?? "");
    crashMessage = cutCodePoints(message, ERROR_MESSAGE_LIMIT);
    lines.push("", `⚠️ الخطأ: ${message}`);
    const where = whereFromStack(crash.stack);
    if (where) lines.push(`   ${where}`);
  }
  const earlier = errors
    .get()
    .filter((e) => crashMessage === null || e.message !== crashMessage)
    .slice(0, REPORT_MAX_EARLIER_ERRORS);
  if (earlier.length > 0) {
    lines.push("", "أخطاء سابقة:");
    for (const e of earlier) {
      const time = new Date(e.at).toLocaleTimeString("ar-EG", { hour: "2-digit", minute: "2-digit" });
      lines.push(`• ${time} — ${e.message}`);
    }
  }
  const joined = lines.join("\n");
  return joined.length > REPORT_MAX_LENGTH ? cutToUnits(joined, REPORT_MAX_LENGTH - 1) + "…" : joined;
}

export function whatsAppReportUrl(report: string): string {
  return `https://wa.me/${MAKER_CONTACT_NUMBER}?text=${encodeURIComponent(report)}`;
}

export async function openWhatsAppReport(report: string): Promise<void> {
  const url = whatsAppReportUrl(report);
  try {
    await openUrl(url);
  } catch {
    window.open(url, "_blank", "noopener,noreferrer");
  }
}

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function openProblemReport(): void {
  useAppStore.getState().openOverlay("problemReport");
}
