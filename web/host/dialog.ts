// Native dialogs. A chosen path is admitted to the file scope for the rest of the run.
import { invoke } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export function open(options: { title?: string; multiple?: boolean; directory?: boolean; filters?: DialogFilter[] }) {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

export function save(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }) {
  return invoke<string | null>("plugin:dialog|save", { options });
}

export function message(text: string, title?: string) {
  return invoke<boolean>("plugin:dialog|message", { message: text, ...(title ? { title } : {}) });
}
