// NdbQuery: the immutable, chainable query builder over a collection's search.

import type { Doc } from "./filter";
import { setOwn } from "./paths";
import type { SearchBody, SearchResult } from "./search";

/** What the builder needs of its collection. */
export interface Searchable {
  search(body: SearchBody): Promise<SearchResult>;
  count(filter?: Doc): Promise<number>;
}

interface State {
  clauses: Doc[];
  sort: [string, 1 | -1][];
  limit?: number;
  skip?: number;
  after?: string;
  fields?: string[];
}

export class NdbQuery implements PromiseLike<Doc[]> {
  /** The `next` of the last page that `all` read; "" at the end. */
  nextCursor = "";

  constructor(
    private readonly coll: Searchable,
    private readonly state: State = { clauses: [], sort: [] },
  ) {}

  private with(change: Partial<State>): NdbQuery {
    return new NdbQuery(this.coll, { ...this.state, ...change });
  }

  query(filter: Doc): NdbQuery {
    return this.with({ clauses: [...this.state.clauses, filter] });
  }

  not(filter: Doc): NdbQuery {
    return this.query({ $not: filter });
  }

  or(...filters: Doc[]): NdbQuery {
    return this.query({ $or: filters });
  }

  /** Merges into the sort so far: a known path keeps its place and takes the new direction. */
  sort(spec: Record<string, 1 | -1>): NdbQuery {
    const sort = [...this.state.sort];
    for (const [path, dir] of Object.entries(spec)) {
      const at = sort.findIndex(([p]) => p === path);
      if (at >= 0) sort[at] = [path, dir];
      else sort.push([path, dir]);
    }
    return this.with({ sort });
  }

  limit(n: number): NdbQuery {
    return this.with({ limit: n });
  }

  skip(n: number): NdbQuery {
    return this.with({ skip: n });
  }

  after(cursor: string): NdbQuery {
    return this.with({ after: cursor });
  }

  page(p: number, size: number): NdbQuery {
    return this.with({ skip: (p - 1) * size, limit: size });
  }

  fields(...paths: string[]): NdbQuery {
    return this.with({ fields: paths });
  }

  /** The filter: the clauses merged when no field name repeats, else their `$and`. */
  get filter(): Doc {
    const { clauses } = this.state;
    const names = clauses.flatMap((c) => Object.keys(c));
    if (new Set(names).size === names.length) {
      // Own fields only: assigning a "__proto__" clause would set the filter's prototype instead.
      const merged: Doc = {};
      for (const clause of clauses) {
        for (const [key, value] of Object.entries(clause)) setOwn(merged, key, value);
      }
      return merged;
    }
    return { $and: clauses };
  }

  /** The search body the builder stands for. */
  get body(): SearchBody {
    const { sort, limit, skip, after, fields } = this.state;
    const body: SearchBody = { query: this.filter, versions: true };
    if (fields) body.fields = fields;
    if (sort.length) body.sort = Object.fromEntries(sort);
    if (limit !== undefined) body.limit = limit;
    if (skip !== undefined) body.skip = skip;
    if (after !== undefined) body.after = after;
    return body;
  }

  async all(): Promise<Doc[]> {
    const result = await this.coll.search(this.body);
    this.nextCursor = result.next;
    return result.rows;
  }

  then<A = Doc[], B = never>(
    onFulfilled?: ((rows: Doc[]) => A | PromiseLike<A>) | null,
    onRejected?: ((reason: unknown) => B | PromiseLike<B>) | null,
  ): Promise<A | B> {
    return this.all().then(onFulfilled, onRejected);
  }

  async first(): Promise<Doc | null> {
    const { rows } = await this.coll.search({ ...this.body, limit: 1 });
    return rows[0] ?? null;
  }

  async last(): Promise<Doc | null> {
    const { limit, skip, after, sort } = this.state;
    if (limit !== undefined || skip !== undefined || after !== undefined) {
      const rows = await this.all();
      return rows[rows.length - 1] ?? null;
    }
    const reversed = sort.length
      ? Object.fromEntries(sort.map(([p, d]) => [p, -d as 1 | -1]))
      : { _id: -1 as const };
    const { rows } = await this.coll.search({ ...this.body, sort: reversed, limit: 1 });
    return rows[0] ?? null;
  }

  count(): Promise<number> {
    return this.coll.count(this.filter);
  }

  /** Every row, page after page through the cursors. */
  async *each(): AsyncGenerator<Doc> {
    let body = this.body;
    for (;;) {
      const { rows, next } = await this.coll.search(body);
      yield* rows;
      if (!next) return;
      body = { ...body, after: next };
      delete body.skip;
    }
  }
}
