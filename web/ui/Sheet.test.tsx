// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Sheet } from "./Sheet";

function mount(locked = false) {
  const onClose = vi.fn();
  render(
    <Sheet title="Where do you live?" onClose={onClose} locked={locked}>
      <p>Body text</p>
      <input aria-label="Find a country" />
      <select aria-label="Pick">
        <option>A</option>
      </select>
      <textarea aria-label="Note" />
      <ul data-scroll-list="">
        <li>Scrolling entry</li>
      </ul>
      <div data-no-drag="">Fixed part</div>
    </Sheet>,
  );
  return { onClose, dialog: screen.getByRole("dialog") };
}

/** A primary-button drag from y 100 through the given points, released at the last one. */
function drag(from: Element, dialog: Element, ys: number[]) {
  const base = { pointerId: 1, pointerType: "mouse", button: 0 };
  fireEvent.pointerDown(from, { ...base, clientY: 100 });
  for (const y of ys) fireEvent.pointerMove(dialog, { ...base, clientY: y });
  fireEvent.pointerUp(dialog, { ...base, clientY: ys.at(-1) ?? 100 });
}

const closers: [string, (dialog: HTMLElement) => void][] = [
  ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
  ["a click on the veil", () => fireEvent.click(screen.getByTestId("sheet-veil"))],
  ["the Close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ["a drag down of 91 px", (d) => drag(screen.getByText("Body text"), d, [120, 191])],
];

describe("Sheet", () => {
  afterEach(cleanup);

  it.each(closers)("closes on %s", (_name, act) => {
    const { onClose, dialog } = mount();
    act(dialog);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a locked sheet has no handle and no Close button and ignores every close gesture", () => {
    const { onClose, dialog } = mount(true);
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    expect(dialog.querySelector(".sheet__handle")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByTestId("sheet-veil"));
    drag(screen.getByText("Body text"), dialog, [150, 300]);
    expect(onClose).not.toHaveBeenCalled();
    expect(dialog.style.transform).toBe("");
  });

  it("a click inside the sheet or other keys do not close it", () => {
    const { onClose, dialog } = mount();
    fireEvent.click(dialog);
    fireEvent.keyDown(document, { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("starts dragging only after 8 px down, follows the pointer and springs back", () => {
    const { onClose, dialog } = mount();
    const base = { pointerId: 1, pointerType: "mouse", button: 0 };
    fireEvent.pointerDown(screen.getByText("Body text"), { ...base, clientY: 100 });
    fireEvent.pointerMove(dialog, { ...base, clientY: 107 });
    expect(dialog.style.transform).toBe("");
    fireEvent.pointerMove(dialog, { ...base, clientY: 108 });
    expect(dialog.style.transform).toBe("translateY(8px)");
    fireEvent.pointerMove(dialog, { ...base, clientY: 160 });
    expect(dialog.style.transform).toBe("translateY(60px)");
    fireEvent.pointerUp(dialog, { ...base, clientY: 190 });
    expect(onClose).not.toHaveBeenCalled();
    expect(dialog.style.transform).toBe("");
  });

  it.each([
    ["a drag of exactly 90 px", [150, 190]],
    ["an upward drag", [60, 0]],
    ["a drag that comes back up before release", [250, 120]],
  ])("does not close on %s", (_name, ys) => {
    const { onClose, dialog } = mount();
    drag(screen.getByText("Body text"), dialog, ys);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["a text field", () => screen.getByLabelText("Find a country")],
    ["a select", () => screen.getByLabelText("Pick")],
    ["a text area", () => screen.getByLabelText("Note")],
    ["a scrolling list", () => screen.getByText("Scrolling entry")],
    ["an element marked not draggable", () => screen.getByText("Fixed part")],
  ])("never drags from %s", (_name, target) => {
    const { onClose, dialog } = mount();
    drag(target(), dialog, [150, 300]);
    expect(onClose).not.toHaveBeenCalled();
    expect(dialog.style.transform).toBe("");
  });

  it("follows the visual viewport's top and height", () => {
    // happy-dom has no visual viewport: a stand-in with the two fields and its events.
    const stand = Object.assign(new EventTarget(), { offsetTop: 0, height: 700 });
    Object.defineProperty(window, "visualViewport", { value: stand, configurable: true });
    try {
      mount();
      const layer = screen.getByRole("dialog").parentElement as HTMLElement;
      expect([layer.style.top, layer.style.height]).toEqual(["0px", "700px"]);
      stand.offsetTop = 40;
      stand.height = 400;
      act(() => {
        stand.dispatchEvent(new Event("resize"));
      });
      expect([layer.style.top, layer.style.height]).toEqual(["40px", "400px"]);
    } finally {
      Reflect.deleteProperty(window, "visualViewport");
    }
  });
});

/** A page with a button behind the sheet and the button that opens it. */
function Page({ withField = false }: { withField?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <main>
      <button type="button">Behind</button>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <Sheet title="My country" onClose={() => setOpen(false)}>
          {withField && <input aria-label="Find a country" autoFocus />}
          <button type="button">First</button>
          <button type="button">Last</button>
        </Sheet>
      )}
    </main>
  );
}

const tab = (shift = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey: shift });

describe("Sheet as a dialog", () => {
  afterEach(cleanup);

  it("is named by its title, takes the focus, and gives it back when it closes", () => {
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Open" });
    act(() => opener.focus());
    act(() => opener.click());
    const dialog = screen.getByRole("dialog", { name: "My country" });
    expect(document.activeElement).toBe(dialog);
    act(() => {
      fireEvent.keyDown(document, { key: "Escape" });
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("leaves the focus on a field of its own that focuses itself", () => {
    render(<Page withField />);
    act(() => screen.getByRole("button", { name: "Open" }).click());
    expect(document.activeElement).toBe(screen.getByLabelText("Find a country"));
  });

  it("keeps Tab and Shift+Tab inside, and makes the page behind inert until it closes", () => {
    render(<Page />);
    act(() => screen.getByRole("button", { name: "Open" }).click());
    const behind = screen.getByText("Behind");
    expect(behind.closest("[inert]")).not.toBeNull();
    expect(screen.getByRole("dialog").closest("[inert]")).toBeNull();

    const close = screen.getByText("Close");
    const last = screen.getByText("Last");
    // From the dialog itself Tab goes to its first control; Shift+Tab wraps to the last.
    tab(true);
    expect(document.activeElement).toBe(last);
    tab();
    expect(document.activeElement).toBe(close);
    tab(true);
    expect(document.activeElement).toBe(last);

    act(() => close.click());
    expect(behind.closest("[inert]")).toBeNull();
  });
});
