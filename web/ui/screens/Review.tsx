import { useEffect, useMemo, useRef, useState } from "react";
import {
  REVIEW_GRADES,
  XP_AWARDS,
  awardXp,
  gradeCard,
  previewDues,
  previewLabel,
  type CardDoc,
  type ReviewGrade,
} from "../../course";
import type { AppStore, Doc } from "../../db";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { useSearch } from "../live";
import { countText } from "../text";
import "./Review.css";

export interface ReviewProps {
  /** The grading clock; the real one by default. */
  clock?: () => Date;
}

/**
 * The review screen: the cards due when it opened, first due first, one at a time. Cards that fall
 * due later (one just graded Again among them) wait for the next opening.
 */
export function Review({ clock = () => new Date() }: ReviewProps) {
  const store = useAppStore();
  const [openedAt] = useState(clock);
  const { rows, total, loading } = useSearch(store?.cards, {
    query: { due: { $lte: openedAt.toISOString() } },
    sort: { due: 1 },
    limit: 1,
    count: true,
  });
  const card = rows[0];
  return (
    <section className="review" data-screen="review">
      {card === undefined ? (
        !loading && (
          <div className="review__card review__card--empty">
            <h1 className="review__heading">No cards to review now</h1>
            <p className="review__text">
              Your errors in lessons become cards here. Play a level on the map to make new cards.
            </p>
          </div>
        )
      ) : (
        <>
          <p className="review__count">{`${countText(total, "card", "cards")} due`}</p>
          {store && <ReviewCard key={String(card._id)} card={card} store={store} clock={clock} />}
        </>
      )}
    </section>
  );
}

interface ReviewCardProps {
  card: Doc;
  store: AppStore;
  clock: () => Date;
}

function ReviewCard({ card, store, clock }: ReviewCardProps) {
  const [shown, setShown] = useState(false);
  const [grading, setGrading] = useState(false);
  const doc = card as unknown as CardDoc;
  const box = useRef<HTMLDivElement>(null);
  // "Show answer" gives way to the grades and a graded card to the next one's "Show answer":
  // the focus follows, instead of falling to the page.
  useEffect(() => {
    const target = box.current?.querySelector<HTMLElement>(
      shown ? ".review__grade" : "[data-show-answer]",
    );
    const active = document.activeElement;
    if (shown || active === null || active === document.body) target?.focus();
  }, [shown]);
  // The labels are worked out once, when the card comes up.
  const labels = useMemo(() => {
    const shownAt = clock();
    try {
      const dues = previewDues(doc, shownAt);
      return REVIEW_GRADES.map((g) => previewLabel(dues[g.rating], shownAt));
    } catch {
      return REVIEW_GRADES.map(() => "");
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [card._id, card._v]);

  // A second press before the first grade is written must not grade the card again.
  const inFlight = useRef(false);
  const grade = async (g: ReviewGrade) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setGrading(true);
    try {
      const fields = gradeCard(doc, g.rating, clock());
      // The card first: a failed write leaves it as it was, to be graded again.
      await store.cards.update(String(card._id), { $set: fields });
      await awardXp(store, XP_AWARDS.review, "review");
      setShown(false);
    } catch (err) {
      console.error("review: the grade was not saved", err);
    } finally {
      inFlight.current = false;
      setGrading(false);
    }
  };

  return (
    <div className="review__card" ref={box}>
      <p className="review__line">Say the missing word aloud, then show the answer</p>
      <p className="review__front">{doc.front}</p>
      {shown ? (
        <>
          <p className="review__back">{doc.back}</p>
          <div className="review__grades">
            {REVIEW_GRADES.map((g, i) => (
              <Button
                key={g.rating}
                tone={TONE_COLOURS[g.tone]}
                className={`review__grade review__grade--${g.tone}`}
                disabled={grading}
                onClick={() => void grade(g)}
              >
                <span className="review__grade-label">{g.label}</span>
                <span className="review__grade-due">{labels[i]}</span>
              </Button>
            ))}
          </div>
        </>
      ) : (
        <Button tone="violet" data-show-answer onClick={() => setShown(true)}>
          Show answer
        </Button>
      )}
    </div>
  );
}

const TONE_COLOURS = { again: "red", hard: "amber", good: "green", easy: "violet" } as const;
