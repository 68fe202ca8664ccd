/**
 * The application's pixel medal, as on the splash, on a grid of 12 by 14 pixels. Without a size
 * its class sizes it.
 */
export function Medal({ size, className = "medal" }: { size?: number; className?: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size === undefined ? undefined : (size * 14) / 12}
      viewBox="0 0 12 14"
      shapeRendering="crispEdges"
      aria-hidden="true"
    >
      <rect x="2" y="0" width="3" height="5" fill="#7c5cff" />
      <rect x="7" y="0" width="3" height="5" fill="#ff7a8a" />
      <rect x="3" y="4" width="6" height="1" fill="#b97a00" />
      <rect x="2" y="5" width="8" height="1" fill="#b97a00" />
      <rect x="1" y="6" width="10" height="6" fill="#b97a00" />
      <rect x="2" y="12" width="8" height="1" fill="#b97a00" />
      <rect x="3" y="13" width="6" height="1" fill="#b97a00" />
      <rect x="3" y="5" width="6" height="1" fill="#ffb020" />
      <rect x="2" y="6" width="8" height="6" fill="#ffb020" />
      <rect x="3" y="12" width="6" height="1" fill="#ffb020" />
      <rect x="3" y="6" width="2" height="2" fill="#ffe08a" />
      <rect x="5" y="7" width="2" height="1" fill="#fff4cc" />
      <rect x="3" y="8" width="6" height="1" fill="#fff4cc" />
      <rect x="4" y="9" width="4" height="1" fill="#fff4cc" />
      <rect x="4" y="10" width="1" height="1" fill="#fff4cc" />
      <rect x="7" y="10" width="1" height="1" fill="#fff4cc" />
    </svg>
  );
}
