import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { nativeShell } from "../shell";
import { TrayPanel } from "../ui/TrayPanel";
import "./theme.css";
import "./tray.css";

// The panel is only ever shown by the shell; the context menu is off on the whole page.
document.addEventListener("contextmenu", (event) => event.preventDefault());

const root = document.getElementById("root");
const shell = nativeShell();
if (root && shell) {
  createRoot(root).render(
    <StrictMode>
      <TrayPanel shell={shell} />
    </StrictMode>,
  );
}
