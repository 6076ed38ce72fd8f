import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/main.css";
import { ConsoleFrame } from "./ConsoleFrame";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ConsoleFrame />
  </StrictMode>,
);
