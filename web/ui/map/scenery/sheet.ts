import type { MakeSurface, Surface } from "./layers";

/** Where a sprite lies on a sheet, in the sheet's pixels. */
export interface SheetSpot {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** Free pixels left between sprites, so that no copy ever picks up a neighbour's edge. */
const GAP = 1;

/**
 * Small sprites copied once onto one large canvas, in rows, and drawn from there: the shell's
 * page copies a part of a large canvas about ten times faster than a whole small one. When the
 * sheet is full it is emptied, and sprites are copied onto it again as they are asked for.
 */
export class SpriteSheet {
  private surface: Surface | undefined;
  private readonly spots = new Map<string, SheetSpot>();
  private x = 0;
  private y = 0;
  private rowH = 0;

  constructor(
    private readonly make: MakeSurface,
    readonly size = 1024,
  ) {}

  /** The sheet's canvas (made with the first sprite). */
  get canvas(): CanvasImageSource | undefined {
    return this.surface?.canvas as CanvasImageSource | undefined;
  }

  get count(): number {
    return this.spots.size;
  }

  get(key: string): SheetSpot | undefined {
    return this.spots.get(key);
  }

  /**
   * Copies a w × h sprite onto the sheet under key and says where it lies; undefined when it is
   * larger than the sheet itself (it is then drawn from its own canvas).
   */
  put(key: string, source: CanvasImageSource, w: number, h: number): SheetSpot | undefined {
    const known = this.spots.get(key);
    if (known !== undefined) return known;
    let spot = this.place(w, h);
    if (spot === undefined) {
      if (w > this.size || h > this.size) return undefined;
      this.clear();
      spot = this.place(w, h) as SheetSpot;
    }
    this.surface ??= this.make(this.size, this.size);
    this.surface.ctx.drawImage(source, spot.x, spot.y);
    this.spots.set(key, spot);
    return spot;
  }

  /** Forgets every sprite (their look changed, or the sheet is full). */
  clear(): void {
    this.spots.clear();
    this.x = 0;
    this.y = 0;
    this.rowH = 0;
    this.surface?.ctx.clearRect(0, 0, this.size, this.size);
  }

  /** The next free place for a w × h sprite: along the current row, else on a new one. */
  private place(w: number, h: number): SheetSpot | undefined {
    if (w > this.size || h > this.size) return undefined;
    if (this.x + w > this.size) {
      this.y += this.rowH + GAP;
      this.x = 0;
      this.rowH = 0;
    }
    if (this.y + h > this.size) return undefined;
    const spot = { x: this.x, y: this.y, w, h };
    this.x += w + GAP;
    this.rowH = Math.max(this.rowH, h);
    return spot;
  }
}
