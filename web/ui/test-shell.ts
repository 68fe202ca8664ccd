// Test support: a stand-in for the native bridge that records listeners and lets a test emit events.
import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { TovaluneShell } from "../shell";

type Handler = (payload: unknown) => void;

export function fakeShell(invoke: TovaluneShell["invoke"] = async () => null) {
  const listeners = new Map<string, Set<Handler>>();
  const shell: TovaluneShell = {
    invoke: vi.fn(invoke),
    listen: vi.fn((event: string, handler: Handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    }),
    emit: vi.fn(),
    emitTo: vi.fn(),
    label: "main",
    startDragging: vi.fn(),
    toggleMaximize: vi.fn(),
    openUrl: vi.fn(),
  };
  /** Calls every listener of `event` with `payload`, inside act. */
  const fire = (event: string, payload?: unknown) => {
    act(() => {
      for (const h of listeners.get(event) ?? []) h(payload);
    });
  };
  const count = (event: string) => listeners.get(event)?.size ?? 0;
  return { shell, fire, count };
}
