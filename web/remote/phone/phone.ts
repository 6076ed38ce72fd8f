// The phone remote: PIN gate, check-then-connect loop, cached lists, search and controls, each
// its own part over one shared page state. Everything that comes from the state is inserted as
// text nodes, never as markup.
import { createConnection } from "./connection";
import { createContext } from "./context";
import { createControls } from "./controls";
import { createGate, readPin, type PhoneGate } from "./gate";
import { createLists } from "./lists";
import type { PhoneEnv } from "./model";

export interface PhoneApp {
  // For tests: a read-only look at the page state.
  state(): {
    pin: string;
    ready: boolean;
    aSong: string | null;
    aSlide: number;
    isLive: boolean;
    fontAutoOn: boolean;
    sv: string;
    bv: string;
    songPage: number;
    selVerseNum: number;
    curTab: string;
    searchFilter: string;
  };
}

export function startPhone(env: PhoneEnv): PhoneApp {
  const ctx = createContext(env);
  const controls = createControls(ctx);
  const lists = createLists(ctx, controls);
  let gate: PhoneGate | null = null;
  const connection = createConnection(ctx, lists, () => gate!);
  gate = createGate(ctx, connection.connect);

  readPin(ctx);
  connection.setConn(false);
  lists.showLoading();
  void connection.connect();

  const { st } = ctx;
  return {
    state: () => ({
      pin: st.pin,
      ready: st.ready,
      aSong: st.aSong,
      aSlide: st.aSlide,
      isLive: st.isLive,
      fontAutoOn: st.fontAutoOn,
      sv: st.sv,
      bv: st.bv,
      songPage: st.songPage,
      selVerseNum: st.selVerseNum,
      curTab: st.curTab,
      searchFilter: st.searchFilter,
    }),
  };
}
