// Whether a panel is drawn inside the simple layout's card (the songs library then leaves out
// its own search box and results).
import { createContext, useContext } from "react";

export const SimpleModeContext = createContext(false);

export function useSimpleMode(): boolean {
  return useContext(SimpleModeContext);
}
