// The tray: the status-notifier item against a stand-in watcher on the test session bus, its
// exported menu, the panel's placement, showing and hiding, the tray commands and the two global
// shortcuts under the test display.
import { spawn } from "node:child_process";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import {
  assert,
  assertEqual,
  binary,
  freshEnv,
  invoke,
  launch,
  root,
  run,
  screenshotScreen,
  sleep,
  visibleWindows,
  waitFor,
} from "./harness.mjs";

const ITEM_PATH = "/StatusNotifierItem";
const ITEM = "org.kde.StatusNotifierItem";

/** Starts the stand-in watcher; resolves once it owns its name. */
function startWatcher() {
  const child = spawn("/usr/bin/python3", [join(root, "scripts/fake-sn-watcher.py")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = [];
  let buffered = "";
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    const parts = buffered.split("\n");
    buffered = parts.pop();
    lines.push(...parts);
  });
  const watcher = {
    lines,
    registered: () => lines.filter((l) => l.startsWith("registered ")).map((l) => l.slice(11)),
    async stop() {
      child.kill();
      await new Promise((done) => (child.exitCode !== null ? done() : child.on("exit", done)));
    },
  };
  return waitFor("the watcher to own its name", () => lines.includes("ready") && watcher, 10000);
}

async function gdbus(dest, path, method, ...args) {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    dest,
    "--object-path",
    path,
    "--method",
    method,
    "--",
    ...args.map(String),
  ]);
  return stdout.trim();
}

/** A string property of the item, from gdbus's text form (<'text'> or <"text">). */
async function itemString(ctx, name) {
  const out = await gdbus(ctx.item, ITEM_PATH, "org.freedesktop.DBus.Properties.Get", ITEM, name);
  const m = /^\(<(['"])(.*)\1>,\)$/.exec(out);
  if (!m) throw new Error(`${name}: not a string: ${out}`);
  return m[2];
}

const activate = (ctx, x, y) => gdbus(ctx.item, ITEM_PATH, `${ITEM}.Activate`, x, y);

/** The menu's entries in order: {id, label, type, shortcut}. */
async function menuEntries(ctx) {
  const out = await gdbus(ctx.item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", 0, -1, "[]");
  const entries = [];
  for (const m of out.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)) {
    const props = m[2];
    const label = /'label': <(['"])(.*?)\1>/.exec(props)?.[2] ?? null;
    const type = /'type': <'([^']*)'>/.exec(props)?.[1] ?? "standard";
    const shortcut = /'shortcut': <(\[\[.*?\]\])>/.exec(props)?.[1] ?? null;
    entries.push({ id: Number(m[1]), label, type, shortcut });
  }
  return entries;
}

/** The visible panel's geometry {x, y, width, height}, or null while it is hidden. */
async function panelGeometry() {
  const { stdout } = await run("wmctrl", ["-lG"]);
  for (const line of stdout.split("\n")) {
    const [, , x, y, width, height] = line.trim().split(/\s+/).map(Number);
    if (width === 320 && line.endsWith(" Tovalune")) return { x, y, width, height };
  }
  return null;
}

/** Records, in the main page, every "navigate" and every "tray-ask" from now on. */
async function record(browser) {
  await browser.execute(() => {
    window.__e2eNav = [];
    window.__e2eAsks = 0;
    window.__e2eOff?.forEach((off) => off());
    window.__e2eOff = [
      window.tovaluneShell.listen("navigate", (p) => window.__e2eNav.push(p)),
      window.tovaluneShell.listen("tray-ask", () => {
        window.__e2eAsks += 1;
      }),
    ];
  });
}
const navigations = (browser) => browser.execute(() => window.__e2eNav);
const asks = (browser) => browser.execute(() => window.__e2eAsks);

async function hidePanel(ctx) {
  if (await panelGeometry()) await invoke(ctx.browser, "tray_action", { action: "close" });
  await waitFor("the panel to hide", async () => (await panelGeometry()) === null);
  await sleep(300); // past the reopening pause
}

async function openPanelAt(ctx, x, y) {
  await hidePanel(ctx);
  await activate(ctx, x, y);
  return waitFor("the panel to show", panelGeometry);
}

/** A stand-in executable that runs the app with its standard error written to `log`. */
function loggedBinary() {
  const { dirs } = freshEnv();
  const log = join(dirs.base, "stderr.txt");
  const wrapper = join(dirs.base, "tovalune-logged");
  writeFileSync(log, "");
  writeFileSync(wrapper, `#!/bin/sh\nexec '${binary}' "$@" 2>>'${log}'\n`);
  chmodSync(wrapper, 0o755);
  return { log, wrapper };
}

async function startApp(watcher, launchOptions) {
  const { dirs, env } = freshEnv();
  const app = await launch(env, launchOptions);
  return { dirs, env, app, browser: app.browser, watcher };
}

export async function setup() {
  const watcher = await startWatcher();
  const ctx = await startApp(watcher);
  const [item] = await waitFor("the item's registration", () => {
    const names = watcher.registered();
    return names.length > 0 && names;
  });
  ctx.item = item;
  await waitFor("the main page's bridge", () =>
    ctx.browser.execute(() => document.getElementById("splash") === null),
  );
  return ctx;
}

export async function teardown(ctx) {
  await ctx.app.close();
  await ctx.watcher.stop();
}

export const tests = [
  {
    name: "the item registers with id main, the bubble pixmap, an icon name and its menu",
    async run(ctx) {
      assert(/^org\.kde\.StatusNotifierItem-\d+-1$/.test(ctx.item), `item name ${ctx.item}`);
      assertEqual(await itemString(ctx, "Id"), "main", "id");
      assertEqual(await itemString(ctx, "Status"), "Active", "status");
      assertEqual(await itemString(ctx, "IconName"), "in.zarvo.tovalune-tray-symbolic", "icon");
      const themePath = await itemString(ctx, "IconThemePath");
      const svg = readFileSync(
        join(themePath, "hicolor/scalable/apps/in.zarvo.tovalune-tray-symbolic.svg"),
        "utf8",
      );
      assert(svg.includes('viewBox="0 0 52 52"'), "the themed icon is the 52-pixel drawing");
      const pixmap = await gdbus(
        ctx.item,
        ITEM_PATH,
        "org.freedesktop.DBus.Properties.Get",
        ITEM,
        "IconPixmap",
      );
      assert(pixmap.startsWith("(<[(52, 52, [byte 0x00,"), `pixmap ${pixmap.slice(0, 40)}`);
      const menu = await gdbus(
        ctx.item,
        ITEM_PATH,
        "org.freedesktop.DBus.Properties.Get",
        ITEM,
        "Menu",
      );
      assertEqual(menu, "(<objectpath '/MenuBar'>,)", "menu path");
    },
  },
  {
    name: "Activate shows the panel centred 6 px below the point; the page hears tray-open; again hides it",
    async run(ctx) {
      await hidePanel(ctx);
      await record(ctx.browser);
      await activate(ctx, 800, 20);
      const at = await waitFor("the panel to show", panelGeometry);
      assertEqual([at.x, at.y, at.width], [640, 26, 320], "panel place");
      // The panel page answers "tray-open" with a "tray-ask", which reaches the main page.
      await waitFor("the panel's tray-ask", async () => (await asks(ctx.browser)) >= 1);
      await sleep(1000);
      await screenshotScreen("tray-panel-open");
      await activate(ctx, 800, 20);
      await waitFor("the panel to hide", async () => (await panelGeometry()) === null);
      await sleep(300);
      await activate(ctx, 800, 20);
      await waitFor("the panel to show again", panelGeometry);
      assertEqual(await navigations(ctx.browser), [], "no navigation");
    },
  },
  {
    name: "the panel keeps 8 px inside the right edge and opens above a point at the bottom",
    async run(ctx) {
      const right = await openPanelAt(ctx, 1590, 20);
      assertEqual([right.x, right.y], [1600 - 320 - 8, 26], "right edge");
      const left = await openPanelAt(ctx, 10, 20);
      assertEqual(left.x, 8, "left edge");
      const bottom = await openPanelAt(ctx, 800, 990);
      assertEqual([bottom.x, bottom.y + bottom.height], [640, 990 - 6], "above the bottom point");
      await invoke(ctx.browser, "tray_height", { height: 200 });
      await waitFor("the shorter panel to keep its bottom edge", async () => {
        const g = await panelGeometry();
        return g && g.height === 200 && g.y + g.height === 990 - 6;
      });
      const corner = await openPanelAt(ctx, 0, 0);
      assertEqual([corner.x, corner.y], [1600 - 320 - 8, 8], "no position: top right");
      await sleep(300);
      await screenshotScreen("tray-panel-corner");
    },
  },
  {
    name: "tray_height clamps the panel's height to 120..640 and keeps the width",
    async run(ctx) {
      await openPanelAt(ctx, 800, 20);
      for (const [asked, want] of [
        [90, 120],
        [1000, 640],
        [412, 412],
      ]) {
        assertEqual(
          await invoke(ctx.browser, "tray_height", { height: asked }),
          { ok: true, value: null },
          "reply",
        );
        const got = await waitFor(`height ${want}`, async () => {
          const g = await panelGeometry();
          return g && g.height === want && g;
        });
        assertEqual(got.width, 320, "width");
      }
    },
  },
  {
    name: "tray_action close only hides; settings hides, shows the main window and navigates",
    async run(ctx) {
      await openPanelAt(ctx, 800, 20);
      await record(ctx.browser);
      assertEqual(
        await invoke(ctx.browser, "tray_action", { action: "close" }),
        { ok: true, value: null },
        "close",
      );
      await waitFor("the panel to hide", async () => (await panelGeometry()) === null);
      await sleep(200);
      assertEqual(await navigations(ctx.browser), [], "close navigates nowhere");
      await openPanelAt(ctx, 800, 20);
      const [main] = await visibleWindows();
      await run("wmctrl", ["-i", "-c", main]);
      await waitFor("the main window to hide", async () => (await visibleWindows()).length === 1);
      await invoke(ctx.browser, "tray_action", { action: "settings" });
      await waitFor(
        "settings to be asked for",
        async () => JSON.stringify(await navigations(ctx.browser)) === '["settings"]',
      );
      await waitFor("only the main window", async () => {
        const ids = await visibleWindows();
        return ids.length === 1 && (await panelGeometry()) === null;
      });
      await ctx.browser.execute(() => window.tovaluneShell.emit("navigate", "map"));
    },
  },
  {
    name: "the menu has the six items in order with their keys; Open Tovalune shows the map",
    async run(ctx) {
      const entries = await menuEntries(ctx);
      assertEqual(
        entries.map((e) => (e.type === "separator" ? "-" : e.label)),
        [
          "Play today's level",
          "Review cards",
          "Talk now",
          "-",
          "Open Tovalune",
          "-",
          "Quit Tovalune",
        ],
        "menu",
      );
      assertEqual(
        entries.map((e) => e.shortcut),
        [
          "[['Control', 'Alt', 'l']]",
          null,
          "[['Control', 'Alt', 't']]",
          null,
          null,
          null,
          "[['Control', 'q']]",
        ],
        "key hints",
      );
      await hidePanel(ctx);
      await record(ctx.browser);
      const [main] = await visibleWindows();
      await run("wmctrl", ["-i", "-c", main]);
      await waitFor("the main window to hide", async () => (await visibleWindows()).length === 0);
      const open = entries.find((e) => e.label === "Open Tovalune");
      await gdbus(
        ctx.item,
        "/MenuBar",
        "com.canonical.dbusmenu.Event",
        open.id,
        "clicked",
        "<0>",
        0,
      );
      await waitFor("the main window to show", async () => (await visibleWindows()).length === 1);
      await waitFor(
        "map to be asked for",
        async () => JSON.stringify(await navigations(ctx.browser)) === '["map"]',
      );
      assertEqual(await panelGeometry(), null, "the menu leaves the panel alone");
    },
  },
  {
    name: "ContextMenu pops the same menu up at the point; choosing Talk now asks for a talk",
    async run(ctx) {
      await hidePanel(ctx);
      await record(ctx.browser);
      await gdbus(ctx.item, ITEM_PATH, `${ITEM}.ContextMenu`, 700, 300);
      await sleep(500);
      await screenshotScreen("tray-context-menu");
      // Down to the third item (the first Down selects the first), then choose it.
      await run("xdotool", ["key", "Down", "Down", "Down", "Return"]);
      await waitFor(
        "a talk to be asked for",
        async () => JSON.stringify(await navigations(ctx.browser)) === '["talk"]',
      );
      await ctx.browser.execute(() => window.tovaluneShell.emit("navigate", "map"));
    },
  },
  {
    name: "tray_set_title sets the item's title and label; an empty one shows the icon alone",
    async run(ctx) {
      await invoke(ctx.browser, "tray_set_title", { title: "12" });
      await waitFor("title 12", async () => (await itemString(ctx, "Title")) === "12");
      assertEqual(await itemString(ctx, "XAyatanaLabel"), "12", "label");
      await invoke(ctx.browser, "tray_set_title", { title: "" });
      await waitFor("no title", async () => (await itemString(ctx, "Title")) === "");
    },
  },
  {
    name: "Ctrl+Alt+L with another window focused shows the main window and asks for the lesson",
    async run(ctx) {
      await hidePanel(ctx);
      const [main] = await visibleWindows();
      await run("wmctrl", ["-i", "-c", main]);
      await waitFor("the main window to hide", async () => (await visibleWindows()).length === 0);
      const other = spawn("xmessage", ["another application"], {
        stdio: "ignore",
      });
      try {
        const { stdout } = await waitFor("the other window", () =>
          run("xdotool", ["search", "--onlyvisible", "--name", "^xmessage$"]).catch(() => null),
        );
        await run("xdotool", ["windowactivate", "--sync", stdout.trim().split("\n")[0]]);
        await record(ctx.browser);
        await run("xdotool", ["key", "--clearmodifiers", "ctrl+alt+l"]);
        await waitFor("the main window to show", async () => (await visibleWindows()).length === 1);
        await waitFor(
          "the lesson to be asked for",
          async () => JSON.stringify(await navigations(ctx.browser)) === '["lesson"]',
        );
        await sleep(300);
        assertEqual(await navigations(ctx.browser), ["lesson"], "the key release adds nothing");
        await record(ctx.browser);
        await run("xdotool", ["key", "--clearmodifiers", "ctrl+alt+t"]);
        await waitFor(
          "a talk to be asked for",
          async () => JSON.stringify(await navigations(ctx.browser)) === '["talk"]',
        );
      } finally {
        other.kill();
      }
      await ctx.browser.execute(() => window.tovaluneShell.emit("navigate", "map"));
    },
  },
  {
    name: "without a watcher the app starts and says so once; a watcher appearing later gets the item",
    async run(ctx) {
      await ctx.app.close();
      await ctx.watcher.stop();
      const { log, wrapper } = loggedBinary();
      const started = await startApp(null, { binary: wrapper, args: ["--automation"] });
      Object.assign(ctx, started);
      assertEqual(await ctx.browser.getTitle(), "Tovalune", "main window");
      const said = () =>
        readFileSync(log, "utf8")
          .split("\n")
          .filter((l) => l.includes("no status notifier watcher"));
      await waitFor("the line on standard error", () => said().length === 1);
      assertEqual(
        await invoke(ctx.browser, "tray_set_title", { title: "3" }),
        { ok: true, value: null },
        "title without a watcher",
      );
      ctx.watcher = await startWatcher();
      const [item] = await waitFor("the late registration", () => {
        const names = ctx.watcher.registered();
        return names.length > 0 && names;
      });
      ctx.item = item;
      assertEqual(await itemString(ctx, "Title"), "3", "the title set before");
      assertEqual(said().length, 1, "said once");
    },
  },
  {
    name: "a shortcut another application holds is said on standard error; the other still works",
    async run(ctx) {
      await ctx.app.close();
      const grabber = spawn(join(dirname(binary), "tovalune_key_grabber"), [], {
        stdio: ["ignore", "pipe", "inherit"],
      });
      let out = "";
      grabber.stdout.on("data", (chunk) => (out += chunk));
      try {
        await waitFor("the other application's grab", () => out.includes("grabbed"));
        const { log, wrapper } = loggedBinary();
        Object.assign(
          ctx,
          await startApp(ctx.watcher, { binary: wrapper, args: ["--automation"] }),
        );
        const lines = () =>
          readFileSync(log, "utf8")
            .split("\n")
            .filter((l) => l.startsWith("tovalune: shortcut not registered: "));
        await waitFor("the line on standard error", () => lines().length > 0);
        await sleep(300);
        assertEqual(lines().length, 1, "one line, for the taken shortcut only");
        assert(lines()[0].includes("<Ctrl><Alt>L"), `names the shortcut: ${lines()[0]}`);
        // The first page of a fresh start can take longer than a wait's usual 5 s on a busy machine.
        await waitFor(
          "the main page",
          () => ctx.browser.execute(() => document.getElementById("splash") === null),
          20000,
        );
        await record(ctx.browser);
        await run("xdotool", ["key", "--clearmodifiers", "ctrl+alt+t"]);
        await waitFor(
          "a talk to be asked for",
          async () => JSON.stringify(await navigations(ctx.browser)) === '["talk"]',
        );
      } finally {
        grabber.kill();
      }
    },
  },
  {
    name: "the menu's Quit ends the app with status 0",
    async run(ctx) {
      await ctx.app.close();
      await ctx.watcher.stop();
      ctx.watcher = await startWatcher();
      const { env } = freshEnv();
      const app = spawn(binary, [], { env, stdio: "ignore" });
      const exited = new Promise((done) => app.on("exit", (code) => done(code)));
      try {
        const [item] = await waitFor(
          "the registration",
          () => {
            const names = ctx.watcher.registered();
            return names.length > 0 && names;
          },
          15000,
        );
        ctx.item = item;
        const quit = (await menuEntries(ctx)).find((e) => e.label === "Quit Tovalune");
        await gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", quit.id, "clicked", "<0>", 0);
        const code = await Promise.race([exited, sleep(10000).then(() => "still running")]);
        assertEqual(code, 0, "exit status");
      } finally {
        if (app.exitCode === null && app.signalCode === null) app.kill("SIGKILL");
        await exited;
      }
    },
  },
];
