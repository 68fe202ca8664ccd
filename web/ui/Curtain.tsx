import type { CSSProperties } from "react";
import type { CurtainScene } from "./route";

/** The transition card between screens: the mascot playing its act and the label. */
export function Curtain({ scene }: { scene: CurtainScene }) {
  const style = { "--curtain-ms": `${scene.ms}ms` } as CSSProperties;
  return (
    <div className="curtain" data-act={scene.act} role="status" style={style}>
      <div className="curtain__stage">
        <svg
          className="curtain__mascot"
          viewBox="0 0 12 14"
          shapeRendering="crispEdges"
          aria-hidden="true"
        >
          <rect x="3" y="0" width="6" height="2" fill="#6b3f1f" />
          <rect x="2" y="2" width="8" height="4" fill="#f2c29b" />
          <rect x="4" y="3" width="1" height="1" fill="#14162b" />
          <rect x="7" y="3" width="1" height="1" fill="#14162b" />
          <rect x="2" y="6" width="8" height="4" fill="var(--amber)" />
          <rect className="curtain__arm" x="0" y="6" width="2" height="3" fill="#f2c29b" />
          <rect
            className="curtain__arm curtain__arm--r"
            x="10"
            y="6"
            width="2"
            height="3"
            fill="#f2c29b"
          />
          <rect x="3" y="10" width="2" height="3" fill="var(--violet-dark)" />
          <rect x="7" y="10" width="2" height="3" fill="var(--violet-dark)" />
        </svg>
        {scene.act === "bike" && <span className="curtain__bike" aria-hidden="true" />}
        {scene.act === "talk" && (
          <span className="curtain__bubble" aria-hidden="true">
            Hi!
          </span>
        )}
      </div>
      <p className="curtain__label">{scene.label}</p>
    </div>
  );
}
