// The phone page's controls: go live, the font buttons and the screen modes, and what the
// console's pushes say about them.
import { TEXT } from "./model";
import type { PhoneContext } from "./context";

export interface PhoneControls {
  /** Applies the push's screen mode, live flag and font rule. */
  applyCommon(m: Record<string, unknown>): void;
}

export function createControls(ctx: PhoneContext): PhoneControls {
  const { $, doc, send, st } = ctx;
  const setLive = (b: boolean) => {
    st.isLive = b;
    $("live").classList.toggle("on", b);
    $("liveLabel").textContent = b ? TEXT.stop : TEXT.live;
    doc.body.classList.toggle("is-live", b);
  };
  const setFontAuto = (b: boolean) => {
    st.fontAutoOn = b;
    $("fontAuto").classList.toggle("on", b);
  };
  const markMode = (mode: string) => {
    doc.querySelectorAll<HTMLElement>(".mode").forEach((b) => b.classList.toggle("active", b.dataset.mode === mode));
  };
  const pop = (b: HTMLElement) => {
    b.classList.remove("pop");
    void b.offsetWidth;
    b.classList.add("pop");
  };
  const applyCommon = (m: Record<string, unknown>) => {
    if (typeof m.screenMode === "string" && m.screenMode) markMode(m.screenMode);
    if (typeof m.isLive === "boolean") setLive(m.isLive);
    if (typeof m.fontAuto === "boolean") setFontAuto(m.fontAuto);
  };

  $("live").onclick = () => send({ cmd: st.isLive ? "stop-live" : "go-live" });
  $("fontAuto").onclick = () => {
    setFontAuto(!st.fontAutoOn);
    send({ cmd: "font-auto", on: st.fontAutoOn });
  };
  for (const [id, delta] of [
    ["fontDown", -4],
    ["fontUp", 4],
  ] as const) {
    $(id).onclick = () => {
      setFontAuto(false);
      pop($(id));
      send({ cmd: "font-bump", delta });
    };
  }
  doc.querySelectorAll<HTMLElement>(".mode").forEach((b) => {
    b.onclick = () => {
      const mode = b.dataset.mode ?? "current";
      markMode(mode);
      send({ cmd: "screen-mode", mode });
    };
  });
  return { applyCommon };
}
