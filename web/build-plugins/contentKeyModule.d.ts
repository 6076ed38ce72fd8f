declare module "virtual:zlm-content-key" {
  /** Character codes of the content pass phrase, each XORed with the mask (cyclically). */
  export const CONTENT_KEY_TABLE: readonly number[];
  export const CONTENT_KEY_MASK: readonly number[];
}
