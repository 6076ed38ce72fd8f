// The phone page's PIN gate: the PIN from the link or an earlier visit, and the form that asks
// for it when the console refuses or there is none.
import { TEXT } from "./model";
import type { PhoneContext } from "./context";

export interface PhoneGate {
  show(message: string): void;
}

/** Takes the PIN of the address (then drops it from the address) or the stored one. */
export function readPin(ctx: PhoneContext): void {
  const { env, save, st } = ctx;
  const fromUrl = new URLSearchParams(env.location.search).get("pin");
  if (fromUrl) {
    st.pin = fromUrl;
    save("zlm_pin", st.pin);
    try {
      env.history.replaceState(null, "", env.location.pathname);
    } catch {
      /* ignore */
    }
  } else {
    try {
      st.pin = env.storage?.getItem("zlm_pin") ?? "";
    } catch {
      st.pin = "";
    }
  }
}

/** `connect` runs when a well-formed PIN is submitted. */
export function createGate(ctx: PhoneContext, connect: () => Promise<void>): PhoneGate {
  const { $, env, st } = ctx;
  const showGate = (message: string) => {
    $("gate").hidden = false;
    $("pinErr").textContent = message;
    const input = $("pinInput") as HTMLInputElement;
    input.value = "";
    env.setTimeout(() => input.focus(), 50);
  };
  const submitPin = () => {
    const v = ($("pinInput") as HTMLInputElement).value.trim();
    if (!/^[0-9]{4}$/.test(v)) {
      $("pinErr").textContent = TEXT.pinFormat;
      return;
    }
    st.pin = v;
    void connect();
  };

  $("pinGo").onclick = submitPin;
  $("pinInput").addEventListener("keydown", (e) => {
    if ((e as KeyboardEvent).key === "Enter") submitPin();
  });
  return { show: showGate };
}
