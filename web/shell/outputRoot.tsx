// The output page's root: kept apart from the console's so an output window loads only what it
// draws.
import { useEffect } from "react";
import { OutputPage } from "../output/page/OutputPage";

export const OUTPUT_ROOT_CLASS = "theme-dark font-scale-md";

export function OutputRoot() {
  useEffect(() => {
    document.documentElement.className = OUTPUT_ROOT_CLASS;
    document.body.style.background = "#000";
    document.body.style.margin = "0";
    document.body.style.overflow = "hidden";
  }, []);
  return <OutputPage />;
}
