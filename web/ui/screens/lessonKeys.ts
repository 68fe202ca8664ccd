/** Where the lesson's own keys and focus go, apart from the controls that handle them. */

// Controls that act on Enter themselves: a press there is theirs, not the lesson's.
const OWN_ENTER =
  "button, a[href], input, select, textarea, summary, [contenteditable], [role='button'], [role='link'], [role='dialog']";

/**
 * Enter checks or continues only from the answer field or from no control at all (the page, a
 * text); on a focused button (a tile, Listen, Close) it presses that button.
 */
export function enterIsTheLessons(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  if (target.matches("[data-answer-field]")) return true;
  return target.closest(OWN_ENTER) === null;
}

/** Focuses the first enabled element that matches, trying the selectors in order. */
export function focusFirst(root: ParentNode, selectors: readonly string[]): boolean {
  for (const selector of selectors) {
    const found = root.querySelector<HTMLElement>(selector);
    if (found && !found.matches(":disabled")) {
      found.focus();
      return true;
    }
  }
  return false;
}

/** Whether the focus still rests on a usable control inside `root`. */
export function focusRestsIn(root: Element): boolean {
  const active = root.ownerDocument.activeElement;
  return (
    active !== null &&
    active !== root.ownerDocument.body &&
    root.contains(active) &&
    !active.matches(":disabled")
  );
}
