/** The card that celebrates a stage of the first world once all its places are clear. */
import type { StageCard as StageCardTexts } from "../../../course";
import { Button } from "../../Button";

/** The application's pixel medal, on the same 1-pixel grid as the map's drawings. */
function Medal() {
  return (
    <svg
      className="map-card__medal"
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

export interface StageCardProps {
  card: StageCardTexts;
  /** Closes the card for good (its button, Enter or Escape). */
  onClose: () => void;
  button: (text: string) => string;
}

export function StageCard({ card, onClose, button }: StageCardProps) {
  const { stage } = card;
  return (
    <div
      className="map-card map-card--stage"
      data-card="stage"
      role="region"
      aria-label={card.heading}
    >
      <p className="map-card__kind">{card.heading}</p>
      <Medal />
      <p className="map-card__title">{stage.title}</p>
      <p className="map-card__level">{stage.level}</p>
      <p className="map-card__text" lang="pt-BR">
        {stage.can}
      </p>
      {card.next !== undefined && <p className="map-card__text">{card.next}</p>}
      <div className="map-card__actions">
        <Button tone="green" onClick={onClose}>
          {button(card.button)}
        </Button>
      </div>
    </div>
  );
}
