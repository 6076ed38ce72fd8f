// The account's profile details: country, city and church.
import { isSupabaseConfigured, NOT_CONFIGURED } from "./config";
import { authErrorMessage, GENERIC_AUTH_ERROR, messageOf } from "./errors";
import { loadCloudModule } from "./load";

export interface ProfileDetails {
  countryCode: string;
  city: string;
  church: string;
}
export interface ProfileStatus {
  complete: boolean;
  details: ProfileDetails | null;
}

export const EMPTY_DETAILS: ProfileDetails = { countryCode: "", city: "", church: "" };
export const DETAIL_LIMITS = { city: { min: 1, max: 100 }, church: { min: 2, max: 150 } } as const;

const squeeze = (s: string) => s.replace(/\s+/g, " ").trim();

export function normalizeDetails(d: ProfileDetails): ProfileDetails {
  return {
    countryCode: (d.countryCode ?? "").trim().toUpperCase(),
    city: squeeze(d.city ?? ""),
    church: squeeze(d.church ?? ""),
  };
}

export function isProfileComplete(details: ProfileDetails): boolean {
  const d = normalizeDetails(details);
  const within = (s: string, l: { min: number; max: number }) => s.length >= l.min && s.length <= l.max;
  return (
    /^[A-Z]{2}$/.test(d.countryCode) && within(d.city, DETAIL_LIMITS.city) && within(d.church, DETAIL_LIMITS.church)
  );
}

export async function fetchMyProfile(): Promise<ProfileStatus | null> {
  if (!isSupabaseConfigured) return null;
  try {
    const { supabase } = await loadCloudModule();
    const { data: s } = await supabase!.auth.getSession();
    const id = s.session?.user?.id;
    if (!id) return null;
    const { data, error } = await supabase!
      .from("profiles")
      .select("country_code, city, church")
      .eq("id", id)
      .limit(1)
      .maybeSingle();
    if (error) return null;
    const row = data as { country_code?: string | null; city?: string | null; church?: string | null } | null;
    if (row && row.country_code && row.city && row.church) {
      return { complete: true, details: { countryCode: row.country_code, city: row.city, church: row.church } };
    }
    return { complete: false, details: null };
  } catch {
    return null;
  }
}

const SAVE_FAILED = "تعذّر الحفظ الآن — حاول مرة أخرى";
const saveMessage = (text: string) => {
  const m = authErrorMessage(text);
  return m === GENERIC_AUTH_ERROR ? SAVE_FAILED : m;
};

export async function saveMyDetails(details: ProfileDetails): Promise<{ ok: true } | { error: string }> {
  if (!isProfileComplete(details)) return { error: "أكمل الدولة والمدينة والكنيسة" };
  if (!isSupabaseConfigured) return { error: NOT_CONFIGURED };
  const d = normalizeDetails(details);
  try {
    const { supabase } = await loadCloudModule();
    const { error } = await supabase!.rpc("set_my_details", {
      p_country: d.countryCode,
      p_city: d.city,
      p_church: d.church,
    });
    if (!error) return { ok: true };
    const t = (error.message ?? "").toLowerCase();
    if (t.includes("not signed in") || t.includes("jwt")) return { error: "انتهت الجلسة — سجّل الدخول مرة أخرى" };
    if (t.includes("invalid")) return { error: "تحقق من الدولة والمدينة والكنيسة" };
    return { error: saveMessage(error.message) };
  } catch (e) {
    return { error: saveMessage(messageOf(e)) };
  }
}
