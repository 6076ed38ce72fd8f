// Colour texts of the colour picker: gradients, eight-digit colours with opacity and the shared
// list of recently chosen colours.
export const PALETTE_COLORS = [
  "#000000",
  "#ffffff",
  "#64748b",
  "#ef4444",
  "#f97316",
  "#f59e0b",
  "#eab308",
  "#84cc16",
  "#22c55e",
  "#10b981",
  "#14b8a6",
  "#06b6d4",
  "#3b82f6",
  "#6366f1",
  "#8b5cf6",
  "#d946ef",
] as const;

export const GRADIENT_PRESETS: ReadonlyArray<readonly [string, string]> = [
  ["#f59e0b", "#ef4444"],
  ["#8b5cf6", "#ec4899"],
  ["#06b6d4", "#3b82f6"],
  ["#10b981", "#84cc16"],
  ["#1e1b4b", "#0b0f17"],
  ["#7c2d12", "#1c1917"],
  ["#0ea5e9", "#6366f1"],
  ["#f43f5e", "#fb923c"],
  ["#14b8a6", "#0f766e"],
  ["#a855f7", "#6d28d9"],
];

export const RECENT_COLORS_KEY = "zelmo/recent-colors";
export const RECENT_COLORS_LIMIT = 12;
export const DEFAULT_GRADIENT = "linear-gradient(135deg, #f59e0b, #ef4444)";

export type GradientType = "linear" | "radial";
export interface GradientParts {
  type: GradientType;
  angle: number;
  from: string;
  to: string;
}

export function isGradient(value: unknown): boolean {
  return typeof value === "string" && value.includes("gradient");
}

export function gradientCss(from: string, to: string, angle = 135, type: GradientType = "linear"): string {
  return type === "radial" ? `radial-gradient(circle, ${from}, ${to})` : `linear-gradient(${angle}deg, ${from}, ${to})`;
}

const LINEAR = /^\s*linear-gradient\(\s*(-?\d+(?:\.\d+)?)\s*deg\s*,([^,()]*),([^,()]*)\)\s*$/i;
const RADIAL = /^\s*radial-gradient\(\s*circle\s*,([^,()]*),([^,()]*)\)\s*$/i;

export function parseGradient(text: string): GradientParts {
  const l = LINEAR.exec(text);
  if (l) return { type: "linear", angle: Number(l[1]), from: l[2].trim(), to: l[3].trim() };
  const r = RADIAL.exec(text);
  if (r) return { type: "radial", angle: 135, from: r[1].trim(), to: r[2].trim() };
  return { type: "linear", angle: 135, from: "#f59e0b", to: "#ef4444" };
}

export function splitHexAlpha(value: string): { hex: string; alpha: number } {
  if (/^#[0-9a-f]{8}$/i.test(value)) {
    return { hex: value.slice(0, 7), alpha: Math.round((parseInt(value.slice(7), 16) / 255) * 100) };
  }
  return { hex: value, alpha: 100 };
}

export function withAlpha(hex: string, alpha: number): string {
  if (!/^#[0-9a-f]{6}$/i.test(hex) || !(alpha < 100)) return hex;
  const byte = Math.round((Math.max(0, alpha) / 100) * 255);
  return hex + byte.toString(16).padStart(2, "0");
}

function storage(): Storage | null {
  try {
    return typeof localStorage !== "undefined" ? localStorage : null;
  } catch {
    return null;
  }
}

export function readRecentColors(): string[] {
  try {
    const raw = storage()?.getItem(RECENT_COLORS_KEY);
    if (!raw) return [];
    const list: unknown = JSON.parse(raw);
    return Array.isArray(list) ? list.filter((c): c is string => typeof c === "string") : [];
  } catch {
    return [];
  }
}

export function pushRecentColor(color: string): void {
  if (!color) return;
  try {
    const next = [color, ...readRecentColors().filter((c) => c !== color)].slice(0, RECENT_COLORS_LIMIT);
    storage()?.setItem(RECENT_COLORS_KEY, JSON.stringify(next));
  } catch {
    // storage full or blocked: the list is a convenience
  }
}

/** The recent colours a picker offers: a picker without gradients never offers one. */
export function recentForPicker(list: readonly string[], allowGradient: boolean): string[] {
  return allowGradient ? [...list] : list.filter((c) => !isGradient(c));
}
