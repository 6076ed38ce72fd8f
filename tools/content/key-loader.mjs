import { CONTENT_KEY_MODULE_ID, contentKeyModuleSource } from "../../web/build-plugins/contentKey.mjs";

export async function resolve(specifier, context, next) {
  if (specifier === CONTENT_KEY_MODULE_ID) {
    const source = contentKeyModuleSource(process.env.ZLM_SETTINGS_FILE || undefined);
    return { url: "data:text/javascript," + encodeURIComponent(source), shortCircuit: true };
  }
  return next(specifier, context);
}
