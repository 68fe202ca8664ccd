// buildAtlas: the median of 20 builds and the memory of its tile arrays, beside the floor of
// allocating and filling the same arrays with a constant.
import { createServer } from "vite";

const root = new URL("../../", import.meta.url).pathname;
const vite = await createServer({
  configFile: false,
  root,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function measure(fn, runs) {
  for (let i = 0; i < 3; i++) fn();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  return median(times);
}

try {
  const { buildAtlas } = await vite.ssrLoadModule("/web/ui/map/index.ts");
  const atlas = buildAtlas();
  const tiles = atlas.w * atlas.h;
  const build = measure(buildAtlas, 20);
  const floor = measure(() => {
    const arrays = [0, 1, 2, 3].map(() => new Uint8Array(tiles));
    for (const a of arrays) a.fill(2);
    return arrays;
  }, 20);
  const bytes =
    atlas.ground.byteLength +
    atlas.river.byteLength +
    atlas.blocked.byteLength +
    atlas.deco.byteLength;
  console.log(
    `| buildAtlas (${atlas.w} × ${atlas.h} tiles) | ${build.toFixed(2)} | ${(bytes / 1024).toFixed(0)} |`,
  );
  console.log(
    `| floor: four arrays of ${tiles} bytes, filled | ${floor.toFixed(3)} | ${(bytes / 1024).toFixed(0)} |`,
  );
  console.log(
    `ratio ${(build / floor).toFixed(0)}×; target under 50 ms: ${build < 50 ? "met" : "missed"}`,
  );
} finally {
  await vite.close();
}
