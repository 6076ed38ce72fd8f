// The phone page's connect loop: check the PIN, open the socket, ask for the state, and try
// again two seconds after a failure or a closed socket.
import { RETRY_MS, TEXT } from "./model";
import type { PhoneContext } from "./context";
import type { PhoneGate } from "./gate";
import type { PhoneLists } from "./lists";

/** Marks a PIN check as this page's own: a foreign page's <img> or <script> cannot send it. */
export const PIN_CHECK_HEADER = "X-Phone-Remote";

export interface PhoneConnection {
  connect(): Promise<void>;
  /** The connection indicator. */
  setConn(on: boolean): void;
}

export function createConnection(ctx: PhoneContext, lists: PhoneLists, gate: () => PhoneGate): PhoneConnection {
  const { $, drop, env, save, send, st } = ctx;
  const { renderBible, showLoading, showSongList } = lists;
  const showGate = (message: string) => gate().show(message);

  const setConn = (on: boolean) => {
    $("connDot").classList.toggle("on", on);
    $("connDot").classList.toggle("off", !on);
    $("connLabel").textContent = on ? TEXT.connected : TEXT.disconnected;
    if (!on && !st.ready) showLoading();
  };
  const onMessage = (data: unknown) => {
    let m: unknown;
    try {
      m = JSON.parse(String(data));
    } catch {
      return;
    }
    if (!m || typeof m !== "object" || Array.isArray(m)) return;
    const msg = m as Record<string, unknown>;
    if (msg.type === "initial") lists.applyInitial(msg);
    else if (msg.type === "delta") lists.applyDelta(msg);
  };
  const scheduleRetry = () => {
    env.clearTimeout(st.retryTimer);
    st.retryTimer = env.setTimeout(() => void connect(), RETRY_MS);
  };
  const openSocket = () => {
    if (st.sock) {
      const old = st.sock;
      st.sock = null;
      old.onclose = null;
      old.close();
    }
    const ws = new env.WebSocket(`ws://${env.location.host}/ws?pin=${encodeURIComponent(st.pin)}`);
    st.sock = ws;
    ws.onopen = () => {
      if (st.sock !== ws) return;
      setConn(true);
      if (st.ready) {
        if (st.sv === "list") showSongList();
        if (st.bv === "books") renderBible();
      } else {
        showLoading();
      }
      send({ cmd: "request-state" });
    };
    ws.onclose = () => {
      if (st.sock !== ws) return;
      st.sock = null;
      setConn(false);
      scheduleRetry();
    };
    ws.onerror = () => ws.close();
    ws.onmessage = (ev) => {
      if (st.sock === ws) onMessage(ev.data);
    };
  };
  async function connect(): Promise<void> {
    env.clearTimeout(st.retryTimer);
    st.retryTimer = null;
    const seq = ++st.connectSeq;
    if (!st.pin) {
      showGate("");
      return;
    }
    let status: number;
    try {
      const init = { cache: "no-store", headers: { [PIN_CHECK_HEADER]: "1" } } as const;
      status = (await env.fetch(`/check?pin=${encodeURIComponent(st.pin)}`, init)).status;
    } catch {
      if (seq !== st.connectSeq) return;
      setConn(false);
      scheduleRetry();
      return;
    }
    if (seq !== st.connectSeq) return;
    if (status === 204) {
      save("zlm_pin", st.pin);
      $("gate").hidden = true;
      openSocket();
    } else if (status === 429) {
      showGate(TEXT.lockedOut);
    } else {
      drop("zlm_pin");
      st.pin = "";
      showGate(status === 401 ? TEXT.wrongPin : "");
    }
  }

  return { connect, setConn };
}
