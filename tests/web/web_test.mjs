// The browser build in headless Chromium on its software WebGL 2, served from loopback:
//   1. the page starts, reaches the menu; Play and the first level's button are tapped with
//      emulated touch events at a phone's landscape size, level 0 is entered and a picture of
//      it is taken; a hidden page pauses, Resume goes on; a resized page is followed;
//   2. a desktop browser: mouse clicks through the menu, W and D move the hero, moving the mouse
//      turns the view (headless Chromium never grants pointer lock, so this is the fallback
//      without it), Escape opens the pause panel;
//   3. the bot wins level 0 in the page (?demo=0, into the store of ?data-dir=/save) and the
//      page reports its exit code;
//   4. after a reload the win is still stored (IndexedDB): level 1 is unlocked.
// A page that does not start, aborts or logs a page error fails the run. With --demo-all only
// the bot's run of all five levels (?demo=all) is checked instead (slow).
//
//   node tests/web/web_test.mjs BUILD_WEB_DIR OUT_DIR [--demo-all]
// Needs only node and /usr/bin/chromium (driven over its DevTools pipe, tests/web/cdp.mjs).
// Prints the figures it measured.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { Browser } from "./cdp.mjs";

const [rootArg, outDir, ...flags] = process.argv.slice(2);
const root = rootArg && path.resolve(rootArg);
if (!rootArg || !outDir || flags.some((f) => f !== "--demo-all")) {
  console.error("usage: node web_test.mjs BUILD_WEB_DIR OUT_DIR [--demo-all]");
  process.exit(2);
}
const demoAll = flags.includes("--demo-all");
fs.mkdirSync(outDir, { recursive: true });

// Waits are long enough for a loaded 2-core machine; none of them is a measurement.
const START_WAIT_MS = Number(process.env.VIGIL_WEB_START_WAIT_MS || 240_000);
const STEP_WAIT_MS = 120_000;
const DEMO_WAIT_MS = (demoAll ? 5 : 1) * 900_000;
const VIEW = { width: 844, height: 390 };
// The bot's runs need no phone-sized picture: a quarter of the pixels draws faster in software.
const DEMO_VIEW = { width: 422, height: 195 };

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream" };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(path.resolve(root)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    return res.end();
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await Browser.launch({
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--mute-audio",
    "--autoplay-policy=user-gesture-required", `--window-size=${VIEW.width},${VIEW.height}`],
});

let failures = 0;
const figures = {};
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
  return ok;
}

// A phone (touch, mobile viewport) unless desktop is set: then a mouse and a keyboard.
async function openPage(query, { desktop = false, view = VIEW } = {}) {
  const page = await browser.newPage();
  const lines = [];
  page.on("console", (text) => lines.push(text));
  page.on("pageerror", (text) => lines.push("vigil: page error: " + text));
  await page.setViewport({ ...view, mobile: !desktop, touch: !desktop });
  await page.goto(base + "index.html" + query);
  return { page, lines };
}

function stopped(lines) {
  return lines.find((l) => /aborted|page error|exit code [1-9]/.test(l));
}

// Closes a page that must have run clean to its end.
async function closePage(page, lines, what) {
  const bad = stopped(lines);
  check(!bad, `${what}: no page error${bad ? " (" + bad + ")" : ""}`);
  await page.close();
}

// Waits for fn() in the page to be truthy, failing early when the game stopped.
async function waitFor(page, lines, fn, arg, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const bad = stopped(lines);
    if (bad) throw new Error(`${what}: the game stopped (${bad})`);
    const v = await page.evaluate(fn, arg).catch((e) => {
      if (browser.closed) throw new Error(`${what}: ${e.message}`);
      return null;
    });
    // What the page logged before it answered has arrived by now: an error in the same task
    // as the awaited change (an exit that then throws) still fails the wait.
    const late = stopped(lines);
    if (late) throw new Error(`${what}: the game stopped (${late})`);
    if (v) return v;
    if (Date.now() > end)
      throw new Error(`${what}: not within ${ms / 1000} s; the page's last lines:\n  ` + lines.slice(-25).join("\n  "));
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function findButton(page, lines, name) {
  return waitFor(page, lines, (n) => window.vigil && window.vigil.button && window.vigil.button(n), name,
    STEP_WAIT_MS, `the button ${name}`);
}

async function tapButton(page, lines, name) {
  const rect = await findButton(page, lines, name);
  await page.tap(rect.x + rect.width / 2, rect.y + rect.height / 2);
  return rect;
}

// A real mouse's click: moves there, presses and releases the left button.
async function clickButton(page, lines, name) {
  const rect = await findButton(page, lines, name);
  await page.click(rect.x + rect.width / 2, rect.y + rect.height / 2);
  return rect;
}

// The run's state as --dump writes it.
const state = (page) => page.evaluate(() => JSON.parse(window.vigil.state()));
const waitFrames = (page, lines, n, what) => page.evaluate(() => window.vigil.frames).then((f0) =>
  waitFor(page, lines, (f) => window.vigil.frames >= f, f0 + n, STEP_WAIT_MS, what));

async function inScene(page, lines, scene) {
  await waitFor(page, lines, (s) => window.vigil.frames > 0 && window.vigil.scene() === s, scene, STEP_WAIT_MS,
    `the scene ${scene}`);
}

// Plays the demo page to its end; returns the exit code the page reported, after printing the
// bot's summary (which must match won).
async function runDemo(query, won) {
  const { page, lines } = await openPage(query, { view: DEMO_VIEW });
  const t0 = Date.now();
  await waitFor(page, lines, () => window.vigil && window.vigil.exitCode !== null, null, DEMO_WAIT_MS, "the demo's end");
  const code = await page.evaluate(() => window.vigil.exitCode);
  figures.demoSeconds = Math.round((Date.now() - t0) / 1000);
  const summary = lines.filter((l) => /^demo:/.test(l));
  for (const l of summary) console.log("     " + l);
  check(summary.some((l) => won.test(l)), `the bot's summary says ${won.source}`);
  await closePage(page, lines, "the demo page");
  return code;
}

try {
  if (demoAll) {
    const code = await runDemo("?demo=all&fps=30&data-dir=/demo-all", /5 of 5 levels won/);
    check(code === 0, `the bot won all five levels in the page (exit code ${code})`);
  } else {
    // 1. Menu, Play, level button, level 0 through touch.
    {
      const { page, lines } = await openPage("");
      const t0 = Date.now();
      await waitFor(page, lines, () => window.vigil && window.vigil.frames > 0, null, START_WAIT_MS, "the first frame");
      figures.firstFrameMs = await page.evaluate(() => Math.round(window.vigil.firstFrameMs));
      check(true, `the page drew its first frame (${figures.firstFrameMs} ms after the script started, ${Date.now() - t0} ms after load)`);
      check(await page.evaluate(() => !!document.createElement("canvas").getContext("webgl2")), "WebGL 2 is there");
      await tapButton(page, lines, "Acceptbtn");
      await inScene(page, lines, "MainMenu");
      check(true, "the menu is reached");
      await tapButton(page, lines, "Play");
      const level = await tapButton(page, lines, "LevelButton0");
      check(level.height >= 40, `the level button is ${Math.round(level.height)} px tall at 390 px (80 at 720)`);
      await waitFor(page, lines, () => ["Cutscene", "GamePlay"].includes(window.vigil.scene()), null, STEP_WAIT_MS,
        "the cutscene or the level");
      // The cutscene is skipped as a player would; a level that starts without one is fine too.
      if ((await page.evaluate(() => window.vigil.scene())) === "Cutscene") await tapButton(page, lines, "skipbtn");
      await inScene(page, lines, "GamePlay");
      // Its instructions panel, dismissed by touch, shows the level behind.
      await tapButton(page, lines, "InstructionOk");
      const frames0 = await page.evaluate(() => window.vigil.frames);
      const w0 = Date.now();
      await waitFor(page, lines, (f) => window.vigil.frames >= f + 60, frames0, STEP_WAIT_MS, "60 frames of level 0");
      figures.fps = Math.round((60 * 1000 / (Date.now() - w0)) * 10) / 10;
      const png = path.join(outDir, "web_level0.png");
      await page.screenshot(png);
      const size = fs.statSync(png).size;
      check(size > 20_000, `screenshot of level 0 written to ${png} (${size} bytes)`);
      check((await page.evaluate(() => window.vigil.scene())) === "GamePlay", "still in the level");
      const touchShown = await page.evaluate(() => !!window.vigil.button("Jump"));
      check(touchShown, "the on-screen controls show on the touch screen");
      // The page goes to the background (another tab, the phone's home screen): the level
      // pauses; back in front, the Resume button (tapped) goes on where it was.
      check(!(await page.evaluate(() => window.vigil.button("Resume"))), "no pause panel while playing");
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
      await setHidden(true);
      await waitFor(page, lines, () => window.vigil.button("Resume"), null, STEP_WAIT_MS, "the pause panel once hidden");
      await setHidden(false);
      check(true, "hiding the page paused the level");
      await tapButton(page, lines, "Resume");
      await waitFor(page, lines, () => !window.vigil.button("Resume") && window.vigil.scene() === "GamePlay", null,
        STEP_WAIT_MS, "the level going on after Resume");
      check(true, "Resume, tapped, goes on with the level");
      // The phone turns, or the window is resized: the picture and the interface follow.
      await page.setViewport({ width: 640, height: 360, mobile: true, touch: true });
      await waitFor(page, lines, () => {
        const c = document.getElementById("canvas");
        const jump = window.vigil.button("Jump");
        return c.width === 640 && c.height === 360 && jump && jump.x + jump.width <= 640 && jump.y + jump.height <= 360;
      }, null, STEP_WAIT_MS, "the canvas and the controls following a 640x360 view");
      check(true, "the canvas and the on-screen controls follow the page's new size");
      await closePage(page, lines, "the phone page");
    }


    // 2. A desktop browser: no touch screen, a mouse and a keyboard.
    {
      const { page, lines } = await openPage("", { desktop: true });
      await waitFor(page, lines, () => window.vigil && window.vigil.frames > 0, null, START_WAIT_MS, "the first frame (desktop)");
      await clickButton(page, lines, "Acceptbtn");
      await inScene(page, lines, "MainMenu");
      await clickButton(page, lines, "Play");
      await clickButton(page, lines, "LevelButton0");
      await waitFor(page, lines, () => ["Cutscene", "GamePlay"].includes(window.vigil.scene()), null, STEP_WAIT_MS,
        "the cutscene or the level (desktop)");
      if ((await page.evaluate(() => window.vigil.scene())) === "Cutscene") await clickButton(page, lines, "skipbtn");
      await inScene(page, lines, "GamePlay");
      await clickButton(page, lines, "InstructionOk");
      check(true, "mouse clicks reach the menu, the level buttons and the level");
      await waitFrames(page, lines, 5, "frames after the instructions");
      check(!(await page.evaluate(() => window.vigil.button("Jump"))), "no on-screen controls without a touch screen");
      // W held: the hero walks.
      const before = await state(page);
      await page.key("KeyW", "keyDown");
      await waitFrames(page, lines, 30, "30 frames with W held");
      await page.key("KeyW", "keyUp");
      const after = await state(page);
      const moved = Math.hypot(after.player.position[0] - before.player.position[0],
        after.player.position[2] - before.player.position[2]);
      check(moved > 0.5, `W held for 30 frames moves the hero ${moved.toFixed(2)} m`);
    // D held: the hero moves on, sideways.
    await page.key("KeyD", "keyDown");
    await waitFrames(page, lines, 20, "20 frames with D held");
    await page.key("KeyD", "keyUp");
    const right = await state(page);
    const side = Math.hypot(right.player.position[0] - after.player.position[0],
      right.player.position[2] - after.player.position[2]);
    check(side > 0.3, `D held for 20 frames moves the hero ${side.toFixed(2)} m`);
      // The mouse moved across the page turns the view: without pointer lock (never granted
      // headless) the pointer's own motion is the look input.
      const yaw = (st) => {
        const cam = st.objects.find((o) => o.name === "PlayerCamera");
        return Math.atan2(cam.position[0] - st.player.position[0], cam.position[2] - st.player.position[2]);
      };
      const yaw0 = yaw(await state(page));
      await page.mouseMove(VIEW.width / 2, VIEW.height / 2);
      for (let i = 1; i <= 10; i++) {
        await page.mouseMove(VIEW.width / 2 + i * 25, VIEW.height / 2);
        await waitFrames(page, lines, 1, "a frame of mouse motion");
      }
      await waitFrames(page, lines, 10, "frames after the mouse motion");
      const turned = Math.abs(((yaw(await state(page)) - yaw0 + 3 * Math.PI) % (2 * Math.PI)) - Math.PI);
      check(turned > 0.1, `moving the mouse without pointer lock turns the view (${(turned * 180 / Math.PI).toFixed(0)} degrees)`);
      // Escape pauses; Resume, clicked, goes on.
      await page.key("Escape", "keyDown");
      await page.key("Escape", "keyUp");
      await findButton(page, lines, "Resume");
      check(true, "Escape opens the pause panel");
      await clickButton(page, lines, "Resume");
      await waitFor(page, lines, () => !window.vigil.button("Resume") && window.vigil.scene() === "GamePlay", null,
        STEP_WAIT_MS, "the level going on after Resume (desktop)");
      check(true, "Resume, clicked, goes on with the level");
      await closePage(page, lines, "the desktop page");
    }

    // 3. The bot wins level 0 in the page.
    {
      // Exact steps of 1/30 s, as headless desktop runs take them, so the bot's run does not
      // depend on how fast this machine draws. A demo keeps its coins out of the player's save
      // unless given a data folder: this one plays into the store of "/save".
      const code = await runDemo("?demo=0&fps=30&data-dir=/save", /level 0 won/);
      check(code === 0, `the bot won level 0 in the page (exit code ${code})`);
    }

    // 4. After a reload the win is still stored, in IndexedDB and in the game: the second
    //    level's button, locked on a fresh start, now starts that level.
    {
      const { page, lines } = await openPage("?data-dir=/save");
      await waitFor(page, lines, () => window.vigil && window.vigil.frames > 0, null, START_WAIT_MS, "the first frame again");
      const stored = await page.evaluate(() => new Promise((resolve) => {
        const open = indexedDB.open("vigil:/save");
        open.onsuccess = () => {
          const out = {};
          const tx = open.result.transaction("settings", "readonly");
          const c = tx.objectStore("settings").openCursor();
          c.onsuccess = () => { if (c.result) { out[c.result.key] = c.result.value; c.result.continue(); } };
          tx.oncomplete = () => resolve(out);
        };
        open.onerror = () => resolve(null);
      }));
      check(!!stored && stored.UnlockVigil_Lv >= 2 && stored.Price >= 1000,
        `IndexedDB holds the win: ${JSON.stringify(stored)}`);
      check(!lines.some((l) => /Stored settings: cannot/.test(l)), "the store opened on IndexedDB");
      await tapButton(page, lines, "Acceptbtn");
      await inScene(page, lines, "MainMenu");
      await tapButton(page, lines, "Play");
      await tapButton(page, lines, "LevelButton1");
      await waitFor(page, lines, () => ["Cutscene", "GamePlay"].includes(window.vigil.scene()), null, STEP_WAIT_MS,
        "level 1 started after the reload");
      check(true, "after a reload level 1 is unlocked and starts");
      await closePage(page, lines, "the reloaded page");
    }
  }
} catch (e) {
  check(false, String(e.message || e));
} finally {
  await browser.close();
  server.close();
}
console.log("figures: " + JSON.stringify(figures));
process.exit(failures ? 1 : 0);
