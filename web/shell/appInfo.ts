// Build-time facts about the maker, read from the build settings (only these fields reach the
// bundle).
import {
  makerName,
  makerContactNumber,
  makerContactNumberLocal,
  makerFacebookPage,
  makerInstagramAccount,
} from "../../app-config/settings.json";

const text = (v: unknown) => (typeof v === "string" ? v : "");

export const PRODUCT_NAME_AR = "زلمورا";
export const MAKER_NAME: string = text(makerName);
/** International form, digits only. */
export const MAKER_CONTACT_NUMBER: string = String(makerContactNumber ?? "").replace(/\D/g, "");
/** The same number as people there write it. */
export const MAKER_CONTACT_NUMBER_LOCAL: string = text(makerContactNumberLocal);
/** Page and account names, without a leading "@". */
export const MAKER_FACEBOOK_PAGE: string = text(makerFacebookPage).replace(/^@/, "");
export const MAKER_INSTAGRAM_ACCOUNT: string = text(makerInstagramAccount).replace(/^@/, "");

/** WhatsApp's click-to-chat address for the maker's number ("" without one). */
export const makerWhatsAppUrl = (): string => (MAKER_CONTACT_NUMBER ? `https://wa.me/${MAKER_CONTACT_NUMBER}` : "");
