import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./theme.css";
import "./tray.css";

// The panel's own view comes later; until then the page shows the name in the shared theme.
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <main className="tray-panel">
        <h1 className="tray-panel__name">Tovalune</h1>
      </main>
    </StrictMode>,
  );
}
