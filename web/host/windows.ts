// Windows and monitors, by label. Every call rejects with the host's error text on failure.
import { currentLabel, invoke, listen, type HostEvent } from "./bridge";

export interface PhysicalSize {
  width: number;
  height: number;
}
export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  logicalPosition: PhysicalPosition;
  logicalSize: PhysicalSize;
  scaleFactor: number;
}

export interface WindowOptions {
  url?: string;
  title?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  decorations?: boolean;
  resizable?: boolean;
  fullscreen?: boolean;
  maximized?: boolean;
  visible?: boolean;
  focus?: boolean;
  skipTaskbar?: boolean;
  alwaysOnTop?: boolean;
  backgroundThrottling?: "disabled" | "suspend" | "throttle";
}

type Unlisten = () => void;

/** A handle on a window by its label; the window may or may not exist. */
export class HostWindow {
  constructor(readonly label: string) {}

  private call<T = null>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${cmd}`, { label: this.label, ...args });
  }

  show() {
    return this.call("show");
  }
  hide() {
    return this.call("hide");
  }
  setFocus() {
    return this.call("set_focus");
  }
  minimize() {
    return this.call("minimize");
  }
  unminimize() {
    return this.call("unminimize");
  }
  maximize() {
    return this.call("maximize");
  }
  toggleMaximize() {
    return this.call("toggle_maximize");
  }
  startDragging() {
    return this.call("start_dragging");
  }
  /** Raises the close request; the host or the window's page may keep it open. */
  close() {
    return this.call("close");
  }
  /** Destroys at once, without a close request. */
  destroy() {
    return this.call("destroy");
  }
  setSize(width: number, height: number) {
    return this.call("set_size", { width, height });
  }
  setPosition(x: number, y: number) {
    return this.call("set_position", { x, y });
  }
  /** Full screen on or off; with a monitor index, full screen on that monitor. */
  setFullscreen(value: boolean, monitor?: number) {
    return this.call("set_fullscreen", monitor === undefined ? { value } : { value, monitor });
  }
  setDecorations(value: boolean) {
    return this.call("set_decorations", { value });
  }
  setResizable(value: boolean) {
    return this.call("set_resizable", { value });
  }
  setTitle(value: string) {
    return this.call("set_title", { value });
  }
  title() {
    return this.call<string>("title");
  }
  isFullscreen() {
    return this.call<boolean>("is_fullscreen");
  }
  isMinimized() {
    return this.call<boolean>("is_minimized");
  }
  isMaximized() {
    return this.call<boolean>("is_maximized");
  }
  isVisible() {
    return this.call<boolean>("is_visible");
  }
  isFocused() {
    return this.call<boolean>("is_focused");
  }
  innerSize() {
    return this.call<PhysicalSize>("inner_size");
  }
  outerSize() {
    return this.call<PhysicalSize>("outer_size");
  }
  innerPosition() {
    return this.call<PhysicalPosition>("inner_position");
  }
  outerPosition() {
    return this.call<PhysicalPosition>("outer_position");
  }
  scaleFactor() {
    return this.call<number>("scale_factor");
  }
  currentMonitor() {
    return this.call<Monitor | null>("current_monitor");
  }

  private on<T>(what: string, handler: (e: HostEvent<T>) => void): Promise<Unlisten> {
    return listen<T>(`zlm://window-${what}`, (e) => {
      if (e.target === null || e.target === this.label) handler(e);
    });
  }
  onResized(h: (size: PhysicalSize) => void) {
    return this.on<PhysicalSize & { label: string }>("resized", (e) =>
      h({ width: e.payload.width, height: e.payload.height }),
    );
  }
  onMoved(h: () => void) {
    return this.on("moved", () => h());
  }
  onScaleChanged(h: () => void) {
    return this.on("scale-changed", () => h());
  }
  /** `at`: when the window gained or lost the focus (ms since the epoch), if the host said. */
  onFocusChanged(h: (focused: boolean, at?: number) => void) {
    return this.on<{ focused: boolean; at?: number }>("focus", (e) =>
      h(
        e.payload.focused,
        typeof e.payload.at === "number" && Number.isFinite(e.payload.at) ? e.payload.at : undefined,
      ),
    );
  }
  /**
   * The page takes over this window's close requests: the window stays open until the handler
   * closes it (destroy()). Only for the page's own window.
   */
  onCloseRequested(h: () => void | Promise<void>) {
    return this.on("close-requested", () => void h());
  }
}

/** The calling page's own window. */
export function getCurrentWindow(): HostWindow {
  return new HostWindow(currentLabel());
}

/** Resolves when the window reports created, rejects with its error payload. */
export async function createWindow(label: string, options: WindowOptions): Promise<HostWindow> {
  await invoke("plugin:webview|create_webview_window", { options: { label, ...options } });
  return new HostWindow(label);
}

export async function windowExists(label: string): Promise<boolean> {
  return (await invoke<string[]>("plugin:window|get_all_windows")).includes(label);
}

export function onWindowDestroyed(h: (label: string) => void): Promise<Unlisten> {
  return listen<{ label: string }>("zlm://window-destroyed", (e) => h(e.payload.label));
}

export function onWindowCreated(h: (label: string) => void): Promise<Unlisten> {
  return listen<{ label: string }>("zlm://window-created", (e) => h(e.payload.label));
}

export function availableMonitors(): Promise<Monitor[]> {
  return invoke<Monitor[]>("plugin:window|available_monitors");
}

export function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor();
}

/** Zoom of the calling web view (the console only). */
export function setWebviewZoom(value: number): Promise<null> {
  return invoke("plugin:webview|set_webview_zoom", { value });
}
