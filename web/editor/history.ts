// Undo history of the edited template's layer list: whole lists as JSON text, a burst of edits
// closer than the coalescing gap counts as one step.
import type { TemplateLayer } from "../content/model";

export const HISTORY_LIMIT = 100;
export const COALESCE_MS = 450;

export interface HistoryTarget {
  layers(): TemplateLayer[] | null;
  apply(layers: TemplateLayer[]): void;
  /** Every undo or redo makes the editor dirty. */
  changed(): void;
}

export class UndoHistory {
  past: string[] = [];
  future: string[] = [];
  private applying = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly target: HistoryTarget) {}

  clear(): void {
    this.cancelTimer();
    this.past = [];
    this.future = [];
    this.applying = false;
  }

  /** Records the state before an edit; with `coalesce` a running burst records nothing more. */
  record(coalesce: boolean): void {
    if (this.applying) return;
    if (coalesce && this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => (this.timer = null), COALESCE_MS);
      return;
    }
    this.cancelTimer();
    const layers = this.target.layers();
    if (!layers) return;
    this.past.push(JSON.stringify(layers));
    if (this.past.length > HISTORY_LIMIT) this.past.shift();
    this.future = [];
    if (coalesce) this.timer = setTimeout(() => (this.timer = null), COALESCE_MS);
  }

  undo(): void {
    if (this.past.length === 0) return;
    const layers = this.target.layers();
    if (!layers) return;
    this.cancelTimer();
    this.future.push(JSON.stringify(layers));
    if (this.future.length > HISTORY_LIMIT) this.future.shift();
    this.restore(this.past.pop()!);
  }

  redo(): void {
    if (this.future.length === 0) return;
    const layers = this.target.layers();
    if (!layers) return;
    this.cancelTimer();
    this.past.push(JSON.stringify(layers));
    this.restore(this.future.pop()!);
  }

  dispose(): void {
    this.cancelTimer();
  }

  private restore(text: string): void {
    this.applying = true;
    this.target.apply(JSON.parse(text) as TemplateLayer[]);
    this.target.changed();
    // The store change caused here must not record a step of its own.
    setTimeout(() => (this.applying = false), 0);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
