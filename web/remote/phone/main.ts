import type { PhoneEnv } from "./model";
import { startPhone } from "./phone";

function storage(): PhoneEnv["storage"] {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

startPhone({
  doc: document,
  location: window.location,
  history: window.history,
  fetch: (url, init) => window.fetch(url, init),
  WebSocket: window.WebSocket as unknown as PhoneEnv["WebSocket"],
  storage: storage(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (id) => window.clearTimeout(id as number),
});
