/** The card that celebrates a stage of the first world once all its places are clear. */
import type { StageCard as StageCardTexts } from "../../../course";
import { Button } from "../../Button";
import { Medal } from "../Medal";

export interface StageCardProps {
  card: StageCardTexts;
  /** Its button (or Enter): closes the card for good and goes on the way it names. */
  onGo: () => void;
  button: (text: string) => string;
}

export function StageCard({ card, onGo, button }: StageCardProps) {
  const { stage } = card;
  return (
    <div
      className="map-card map-card--stage"
      data-card="stage"
      role="region"
      aria-label={card.heading}
    >
      <p className="map-card__kind">{card.heading}</p>
      <Medal className="map-card__medal" />
      <p className="map-card__title">{stage.title}</p>
      <p className="map-card__level">{stage.level}</p>
      <p className="map-card__text" lang="pt-BR">
        {stage.can}
      </p>
      {card.next !== undefined && <p className="map-card__text">{card.next}</p>}
      <div className="map-card__actions">
        <Button tone="green" onClick={onGo}>
          {button(card.button)}
        </Button>
      </div>
    </div>
  );
}
