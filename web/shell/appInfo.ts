// Build-time facts about the maker, read from the build settings (only these two fields reach
// the bundle).
import { makerName, makerContactNumber } from "../../app-config/settings.json";

export const PRODUCT_NAME_AR = "زلمورا";
export const MAKER_NAME: string = typeof makerName === "string" ? makerName : "";
/** International form, digits only. */
export const MAKER_CONTACT_NUMBER: string = String(makerContactNumber ?? "").replace(/\D/g, "");
