import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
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
export function Sheet({ title, children, onClose, locked = false, fit = false }: SheetProps) {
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
    <div className="sheet-layer" style={viewport}>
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
        data-locked={locked ? "" : undefined}
        style={offset > 0 ? { transform: `translateY(${offset}px)` } : undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
      >
        {!locked && <div className="sheet__handle" aria-hidden="true" />}
        <div className="sheet__head">
          {title !== undefined && <h2 className="sheet__title">{title}</h2>}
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
