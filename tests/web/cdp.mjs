// A small client of Chromium's DevTools protocol over --remote-debugging-pipe: the browser reads
// commands on its fd 3 and writes answers and events on its fd 4, each a JSON text ended by a
// NUL byte. Enough for the web test: tabs, navigation, script, input, screenshots and the
// page's console and errors. Needs only node and Debian's chromium.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export class Browser {
  static async launch({ executable = "/usr/bin/chromium", args = [] } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vigil-chromium-"));
    const all = ["--headless=new", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--no-first-run",
      "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
      "--disable-component-update", "--disable-sync",
      // Containers often give /dev/shm only a few MB; Chromium then crashes on big frames.
      "--disable-dev-shm-usage", ...args];
    // Chromium refuses to run as root without this.
    if (process.getuid && process.getuid() === 0) all.push("--no-sandbox");
    all.push("about:blank");
    const child = spawn(executable, all, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    const b = new Browser(child, profile);
    await b.ready;
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.sessions = new Map();
    this.stderr = [];
    this.closed = false;
    let buffered = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const text = buffered.subarray(0, end).toString("utf8");
        buffered = buffered.subarray(end + 1);
        this.receive(JSON.parse(text));
      }
    });
    child.stderr.on("data", (d) => {
      this.stderr.push(...d.toString().split("\n").filter(Boolean));
      if (this.stderr.length > 50) this.stderr.splice(0, this.stderr.length - 50);
    });
    const gone = new Promise((resolve) => child.on("exit", (code, signal) => resolve(`${code ?? signal}`)));
    gone.then((how) => {
      this.closed = true;
      const why = new Error(`chromium ended (${how}); its last lines:\n  ` + this.stderr.join("\n  "));
      for (const { reject } of this.pending.values()) reject(why);
      this.pending.clear();
    });
    // The first answer proves the pipe works.
    this.ready = Promise.race([this.send("Browser.getVersion"), gone.then((how) => {
      throw new Error(`chromium did not start (${how}):\n  ` + this.stderr.join("\n  "));
    })]);
  }

  receive(msg) {
    if (msg.id !== undefined) {
      const p = this.pending.get(msg.id);
      if (!p) return;
      this.pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}${msg.error.data ? " (" + msg.error.data + ")" : ""}`));
      else p.resolve(msg.result);
    } else if (msg.sessionId && this.sessions.has(msg.sessionId)) {
      this.sessions.get(msg.sessionId).event(msg.method, msg.params);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.closed) return Promise.reject(new Error(`${method}: chromium has ended`));
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(msg) + "\0");
    });
  }

  // A new tab, attached, with its page and script events on.
  async newPage() {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    this.sessions.set(sessionId, page);
    await Promise.all([page.send("Page.enable"), page.send("Runtime.enable")]);
    return page;
  }

  async close() {
    if (!this.closed) {
      await this.send("Browser.close").catch(() => {});
      await new Promise((resolve) => {
        if (this.closed) return resolve();
        const t = setTimeout(() => { this.child.kill("SIGKILL"); resolve(); }, 10_000);
        this.child.on("exit", () => { clearTimeout(t); resolve(); });
      });
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Text of a console argument, as the page would print it.
function argText(a) {
  if (a.type === "string") return a.value;
  if ("value" in a) return String(a.value);
  return a.description ?? a.type;
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.listeners = { console: [], pageerror: [], load: [] };
  }

  on(what, fn) { this.listeners[what].push(fn); }

  event(method, p) {
    if (method === "Runtime.consoleAPICalled") {
      const text = p.args.map(argText).join(" ");
      for (const fn of this.listeners.console) fn(text, p.type);
    } else if (method === "Runtime.exceptionThrown") {
      const d = p.exceptionDetails;
      const text = d.exception ? (d.exception.description ?? argText(d.exception)) : d.text;
      for (const fn of this.listeners.pageerror) fn(text.split("\n")[0]);
    } else if (method === "Page.loadEventFired") {
      for (const fn of this.listeners.load.splice(0)) fn();
    }
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async goto(url) {
    const loaded = new Promise((resolve) => this.listeners.load.push(resolve));
    const r = await this.send("Page.navigate", { url });
    if (r.errorText) throw new Error(`cannot open ${url}: ${r.errorText}`);
    await loaded;
  }

  // fn runs in the page with arg (JSON); its value (awaited) comes back as JSON.
  async evaluate(fn, arg = null) {
    const r = await this.send("Runtime.evaluate", {
      expression: `(${fn.toString()})(${JSON.stringify(arg)})`, returnByValue: true, awaitPromise: true,
    });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error("in the page: " + (d.exception?.description ?? d.text).split("\n")[0]);
    }
    return r.result.value;
  }

  // The page's size as a phone or a desktop would give it.
  async setViewport({ width, height, mobile = false, touch = false }) {
    await this.send("Emulation.setDeviceMetricsOverride", {
      width, height, deviceScaleFactor: 1, mobile,
      screenOrientation: width > height ? { type: "landscapePrimary", angle: 90 } : { type: "portraitPrimary", angle: 0 },
    });
    await this.send("Emulation.setTouchEmulationEnabled", { enabled: touch, maxTouchPoints: touch ? 5 : 1 });
  }

  async tap(x, y) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  async mouseMove(x, y, buttons = 0) {
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, buttons, button: buttons ? "left" : "none" });
  }

  async click(x, y) {
    await this.mouseMove(x, y);
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", buttons: 1, clickCount: 1 });
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", buttons: 0, clickCount: 1 });
  }

  // key: a KeyboardEvent code ("KeyW", "Escape", "Space").
  async key(code, type) {
    const named = { Escape: ["Escape", 27], Space: [" ", 32], Enter: ["Enter", 13] };
    const [key, vk] = named[code] ?? (/^Key[A-Z]$/.test(code) ? [code[3].toLowerCase(), code.charCodeAt(3)] : [code, 0]);
    const text = key.length === 1 && type === "keyDown" ? key : undefined;
    await this.send("Input.dispatchKeyEvent", {
      type: text ? "keyDown" : type === "keyDown" ? "rawKeyDown" : "keyUp",
      key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, text, unmodifiedText: text,
    });
  }

  async screenshot(file) {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  async close() {
    this.browser.sessions.delete(this.sessionId);
    await this.browser.send("Target.closeTarget", { targetId: this.targetId }).catch(() => {});
  }
}
