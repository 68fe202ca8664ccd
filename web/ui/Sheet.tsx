import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from "react";

/** A drag starts once the pointer has moved this far down, and closes the sheet beyond the second. */
export const DRAG_START_PX = 8;
export const DRAG_CLOSE_PX = 90;

/** Targets a drag never starts from: text fields, selects, scrolling lists and anything marked not draggable. */
const NO_DRAG = "input, textarea, select, [contenteditable], [data-scroll-list], [data-no-drag]";

export interface SheetProps {
  title?: ReactNode;
  children?: ReactNode;
  onClose?: () => void;
  /** A locked sheet has no handle and no Close button and ignores Escape, veil clicks and drags. */
  locked?: boolean;
  /** As tall as its content. */
  fit?: boolean;
  /** The dialog's accessible name when it has no title. */
  label?: string;
}

// What Tab can reach inside the sheet.
const TABBABLE =
  "a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex='-1']), [contenteditable='true']";

function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => !el.closest("[inert]"));
}

/**
 * Makes everything outside `layer` inert (unreachable by Tab, pointer and screen reader) while
 * the sheet is open; returns the way back. Elements that were inert before stay so.
 */
function inertOutside(layer: HTMLElement): () => void {
  const changed: HTMLElement[] = [];
  for (
    let node: HTMLElement | null = layer;
    node && node !== document.body;
    node = node.parentElement
  ) {
    for (const sibling of node.parentElement?.children ?? []) {
      if (sibling === node || !(sibling instanceof HTMLElement) || sibling.hasAttribute("inert"))
        continue;
      sibling.setAttribute("inert", "");
      changed.push(sibling);
    }
  }
  return () => {
    for (const el of changed) el.removeAttribute("inert");
  };
}

interface Drag {
  pointerId: number;
  startY: number;
  active: boolean;
}

/** Top and height of the visible viewport, so an on-screen keyboard does not cover the sheet. */
function useVisualViewport(): CSSProperties | undefined {
  const [box, setBox] = useState<CSSProperties>();
  useEffect(() => {
    const vv = typeof window === "undefined" ? undefined : window.visualViewport;
    if (!vv) return;
    const update = () => setBox({ top: vv.offsetTop, height: vv.height });
    update();
    vv.addEventListener("resize", update);
    vv.addEventListener("scroll", update);
    return () => {
      vv.removeEventListener("resize", update);
      vv.removeEventListener("scroll", update);
    };
  }, []);
  return box;
}

/** A dialog that slides up over a veil. */
export function Sheet({
  title,
  children,
  onClose,
  locked = false,
  fit = false,
  label,
}: SheetProps) {
  const titleId = useId();
  const layer = useRef<HTMLDivElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [offset, setOffset] = useState(0);
  const viewport = useVisualViewport();
  const closable = !locked && onClose !== undefined;

  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    if (locked) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current?.();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [locked]);

  // A real dialog: it takes the focus, the rest of the page is inert while it is open, and the
  // focus goes back to where it was when it closes.
  useLayoutEffect(() => {
    const box = dialog.current;
    const outer = layer.current;
    if (!box || !outer) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const restore = inertOutside(outer);
    // A field of the sheet that focuses itself (a search) keeps the focus; else the dialog takes it.
    if (!box.contains(document.activeElement)) box.focus();
    return () => {
      restore();
      if (before && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  // Tab and Shift+Tab go round inside the sheet.
  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Tab" || !dialog.current) return;
    const all = tabbables(dialog.current);
    if (all.length === 0) {
      e.preventDefault();
      return;
    }
    const first = all[0]!;
    const last = all[all.length - 1]!;
    const active = document.activeElement;
    if (e.shiftKey && (active === first || active === dialog.current)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || !dialog.current.contains(active))) {
      e.preventDefault();
      first.focus();
    }
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!closable || (e.pointerType === "mouse" && e.button !== 0)) return;
    if (e.target instanceof Element && e.target.closest(NO_DRAG)) return;
    drag.current = { pointerId: e.pointerId, startY: e.clientY, active: false };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    const dy = e.clientY - d.startY;
    if (!d.active) {
      if (dy < DRAG_START_PX) return;
      d.active = true;
      e.currentTarget.setPointerCapture?.(e.pointerId);
    }
    setOffset(Math.max(0, dy));
  };
  const onPointerEnd = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    setOffset(0);
    if (d.active && e.type === "pointerup" && e.clientY - d.startY > DRAG_CLOSE_PX) onClose?.();
  };

  const classes = ["sheet", fit ? "sheet--fit" : "", offset > 0 ? "sheet--dragging" : ""]
    .filter(Boolean)
    .join(" ");
  return (
    <div className="sheet-layer" style={viewport} ref={layer}>
      <div
        className="sheet-veil"
        data-testid="sheet-veil"
        onClick={(e) => {
          if (closable && e.target === e.currentTarget) onClose?.();
        }}
      />
      <div
        className={classes}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title !== undefined ? titleId : undefined}
        aria-label={title === undefined ? label : undefined}
        tabIndex={-1}
        ref={dialog}
        onKeyDown={onKeyDown}
        data-locked={locked ? "" : undefined}
        style={offset > 0 ? { transform: `translateY(${offset}px)` } : undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
      >
        {!locked && <div className="sheet__handle" aria-hidden="true" />}
        <div className="sheet__head">
          {title !== undefined && (
            <h2 className="sheet__title" id={titleId}>
              {title}
            </h2>
          )}
          {!locked && (
            <button type="button" className="sheet__close" onClick={() => onClose?.()}>
              Close
            </button>
          )}
        </div>
        <div className="sheet__body">{children}</div>
      </div>
    </div>
  );
}
