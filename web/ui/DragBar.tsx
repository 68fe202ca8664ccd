import type { MouseEvent } from "react";
import { nativeShell } from "../shell";

/** True for a press that should move the window: primary button, not on a control. */
function isDragPress(e: MouseEvent<HTMLElement>): boolean {
  if (e.button !== 0) return false;
  const target = e.target instanceof Element ? e.target : null;
  return !target?.closest("button, a, input, textarea, select, [data-no-drag]");
}

/** Press and double-click handlers that move and maximise the frameless window inside the shell. */
export function windowDragHandlers() {
  return {
    onMouseDown(e: MouseEvent<HTMLElement>) {
      // The second press of a double click would start a move that swallows the double click.
      if (e.detail > 1 || !isDragPress(e)) return;
      nativeShell()?.startDragging();
    },
    onDoubleClick(e: MouseEvent<HTMLElement>) {
      if (!isDragPress(e)) return;
      nativeShell()?.toggleMaximize();
    },
  };
}

/** The thin strip across the top that moves the window on screens without a HUD. */
export function DragBar() {
  return <div className="drag-bar" data-drag-region="" {...windowDragHandlers()} />;
}
