// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { applyPageFlags, detectInput, detectPlatform } from "./pageFlags";

describe("detectPlatform", () => {
  it.each([
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", 5, "ios"],
    ["Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)", 5, "ios"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", 5, "ios"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", 0, "desktop"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", 5, "android"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", 0, "desktop"],
  ])("%s with %i touch points is %s", (ua, touch, platform) => {
    expect(detectPlatform(ua, touch)).toBe(platform);
  });

  it("touch on phones, tablets and coarse pointers, keys otherwise", () => {
    expect(detectInput("ios", false)).toBe("touch");
    expect(detectInput("android", false)).toBe("touch");
    expect(detectInput("desktop", true)).toBe("touch");
    expect(detectInput("desktop", false)).toBe("keys");
  });
});

describe("applyPageFlags", () => {
  it("marks the root and suppresses the context menu except in text inputs and areas", () => {
    applyPageFlags(document, window);
    expect(document.documentElement.dataset.platform).toBe("desktop");
    expect(document.documentElement.dataset.input).toBe("keys");
    expect(document.documentElement.dataset.shell).toBeUndefined();

    document.body.innerHTML =
      '<p id="p">x</p><input id="t" type="text"><input id="c" type="checkbox"><textarea id="a"></textarea>';
    const opened = (id: string) => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById(id)?.dispatchEvent(e);
      return !e.defaultPrevented;
    };
    expect(["p", "t", "c", "a"].map(opened)).toEqual([false, true, false, true]);
  });

  it("marks the root when the page is inside the native shell", () => {
    const win = Object.assign(Object.create(window) as Window, { tovaluneShell: {} });
    Object.defineProperty(win, "navigator", { value: window.navigator });
    Object.defineProperty(win, "matchMedia", { value: window.matchMedia.bind(window) });
    applyPageFlags(document, win);
    expect(document.documentElement.dataset.shell).toBe("native");
    delete document.documentElement.dataset.shell;
  });
});
