#!/usr/bin/env python3
"""Runs every benchmark on the built tree and prints one table of figures against their targets.

    bench/run_all.py BUILD_DIR [--out FILE] [--quick] [--only GROUP,...]

BUILD_DIR is a release build of the project (scripts/bench makes build-bench/). Each figure is
measured now, from what the tree holds; nothing is read from earlier results. A figure whose
target is missing, or whose run failed, prints "fail". The table is also written as JSON
(default bench-results.json at the repository root). Groups: micro, game, scaling, peer,
render, startup.

Simulation figures are this thread's CPU time per frame (a loaded machine's scheduler pauses
stay out of them; the wall clock is in the JSON too). Render figures are wall time, with
LP_NUM_THREADS=2 and pinned to two cores (taskset -c 0,1, or $VIGIL_BENCH_CORES) where taskset
exists.
"""
import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCRIPTS = ROOT / "bench" / "game" / "scripts"

# Figure name -> (target, comparison, unit). "le": value <= target passes.
TARGETS = {}
for s in ("idle", "rope_pull", "flight", "hookshot", "fight", "demo"):
    TARGETS[f"game.{s}.median_us"] = (250.0, "le", "us")
    TARGETS[f"game.{s}.p99_us"] = (1000.0, "le", "us")
    TARGETS[f"game.{s}.allocs_per_frame"] = (0.0, "le", "allocs")
TARGETS["game.level_load_ms"] = (10.0, "le", "ms")
TARGETS["scaling.growth_16x"] = (8.0, "le", "x")
TARGETS["peer.ratio"] = (0.25, "le", "x")
TARGETS["peer.move_median_us"] = (2.0, "le", "us")
for view in ("level0", "fight"):
    TARGETS[f"render.{view}.q1.median_ms"] = (8.0, "le", "ms")
    TARGETS[f"render.{view}.q2.median_ms"] = (25.0, "le", "ms")
    for q in (0, 1, 2):
        TARGETS[f"render.{view}.q{q}.draw_calls"] = (60.0, "le", "calls")
TARGETS["render.window.q1.fps"] = (60.0, "ge", "fps")
TARGETS["startup.headless_ms"] = (150.0, "le", "ms")
TARGETS["startup.gl_ms"] = (400.0, "le", "ms")
TARGETS["memory.headless_mb"] = (120.0, "le", "MB")
TARGETS["memory.gl_mb"] = (160.0, "le", "MB")


class Results:
    def __init__(self):
        self.rows = []  # dicts: figure, value, target, cmp, unit, status, note
        self.raw = {}

    def add(self, figure, value, note=""):
        target = TARGETS.get(figure)
        row = {"figure": figure, "value": value, "note": note}
        if target is None:
            row.update(target=None, cmp=None, unit="", status="fail")
            row["note"] = (note + "; " if note else "") + "no target"
        else:
            t, cmp, unit = target
            row.update(target=t, cmp=cmp, unit=unit)
            if value is None:
                row["status"] = "fail"
            else:
                row["status"] = "pass" if (value <= t if cmp == "le" else value >= t) else "fail"
        self.rows.append(row)

    def missing(self, figure, why):
        self.add(figure, None, why)


def machine():
    cpu = platform.processor() or ""
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{os.cpu_count()} cores ({cpu}), load {load:.1f}"


def run(cmd, env=None, timeout=900, cwd=None):
    """Runs cmd; returns (exit code, stdout, stderr)."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, env=full_env, timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"
    except FileNotFoundError as e:
        return -1, "", str(e)


def last_json(text):
    for line in reversed(text.strip().splitlines()):
        line = line.strip()
        if line.startswith("{"):
            try:
                return json.loads(line)
            except json.JSONDecodeError:
                return None
    return None


def pinned(cmd):
    cores = os.environ.get("VIGIL_BENCH_CORES", "0,1")
    return (["taskset", "-c", cores] + cmd) if shutil.which("taskset") else cmd


class Bench:
    def __init__(self, build, quick):
        self.build = Path(build).resolve()
        self.quick = quick
        self.vigil = self.build / "src" / "app" / "vigil"
        self.game = self.build / "bench" / "game" / "bench_game"
        self.startup = self.build / "bench" / "game" / "bench_startup"
        self.peer = self.build / "bench" / "physics" / "cityblock_peer"
        self.res = Results()
        self.scratch = Path(tempfile.mkdtemp(prefix="vigil-bench-"))

    def data_dir(self):
        return tempfile.mkdtemp(dir=self.scratch)

    def game_run(self, name, vigil_args, env=None, settle=2.0, pin=False):
        cmd = [str(self.game), "--settle", str(settle), "--name", name, "--"] + vigil_args + ["--data-dir", self.data_dir()]
        code, out, err = run(pinned(cmd) if pin else cmd, env=env)
        j = last_json(out)
        if j is None or code != 0:
            sys.stderr.write(f"bench: {name} failed (exit {code}): {err.strip()[-400:]}\n")
        self.res.raw[name] = j
        return j

    # ---- groups ----

    def micro(self):
        """Every Google Benchmark executable; their allocation counters are figures (target 0)."""
        for exe in sorted((self.build / "bench").glob("*/bench_*")):
            if not os.access(exe, os.X_OK) or exe.name in ("bench_game", "bench_startup"):
                continue
            args = [str(exe), "--benchmark_format=json"]
            if self.quick:
                args.append("--benchmark_min_time=0.05")
            env = {"LP_NUM_THREADS": "2"} if exe.name == "bench_render" else None
            code, out, err = run(args, env=env)
            try:
                doc = json.loads(out)
            except json.JSONDecodeError:
                self.res.missing(f"micro.{exe.name}", f"did not run (exit {code})")
                continue
            self.res.raw[f"micro.{exe.name}"] = doc.get("benchmarks", [])
            for b in doc.get("benchmarks", []):
                for key, value in b.items():
                    if key.startswith("allocs") or key.startswith("allocations"):
                        fig = f"micro.{exe.name}.{b['name']}.{key}"
                        TARGETS.setdefault(fig, (0.0, "le", "allocs"))
                        self.res.add(fig, float(value), f"{b.get('real_time', 0):.3g} {b.get('time_unit', '')}/iter")

    def game_group(self):
        scenarios = [
            ("idle", ["--scene", "GamePlay", "--level", "0", "--input", str(SCRIPTS / "idle.txt")]),
            ("rope_pull", ["--scene", "GamePlay", "--level", "0", "--input", str(SCRIPTS / "rope_pull.txt")]),
            ("flight", ["--scene", "GamePlay", "--level", "0", "--input", str(SCRIPTS / "flight.txt")]),
            ("hookshot", ["--scene", "GamePlay", "--level", "0", "--input", str(SCRIPTS / "hookshot.txt")]),
            ("fight", ["--scene", "GamePlay", "--level", "4", "--input", str(SCRIPTS / "fight.txt")]),
            ("demo", ["--demo", "--all-levels"]),
        ]
        for name, args in scenarios:
            j = self.game_run(f"game.{name}", ["--headless"] + args)
            for key in ("median_us", "p99_us", "allocs_per_frame"):
                fig = f"game.{name}.{key}"
                if not j or not j.get("steady_frames"):
                    self.res.missing(fig, "run failed")
                    continue
                note = ""
                if key == "median_us":
                    note = f"{j['steady_frames']} steady frames, wall median {j['wall_median_us']:.0f} us"
                elif key == "p99_us":
                    note = f"wall p99 {j['wall_p99_us']:.0f} us (scheduler pauses of a loaded machine)"
                elif key == "allocs_per_frame":
                    note = f"{j['allocating_frames']} frames allocated"
                self.res.add(fig, j[key], note)
            if name == "demo":
                if j and j.get("levels"):
                    self.res.add("game.level_load_ms", j["load_max_us"] / 1000.0,
                                 f"longest of {j['levels']} levels' first frames (the load), thread CPU")
                else:
                    self.res.missing("game.level_load_ms", "demo failed")

    def scaling(self):
        medians = {}
        for k in (1, 2, 4):
            assets = ROOT / "assets"
            if k > 1:
                assets = self.scratch / f"assets_{k}x{k}"
                code, _, err = run([sys.executable, str(ROOT / "bench" / "game" / "tile_level.py"), str(ROOT / "assets"),
                                    str(assets), "0", str(k)])
                if code != 0:
                    sys.stderr.write(f"bench: tiling failed: {err}\n")
                    continue
            j = self.game_run(f"scaling.{k * k}x", ["--headless", "--scene", "GamePlay", "--level", "0", "--input",
                                                   str(SCRIPTS / "idle.txt")], env={"VIGIL_ASSETS_DIR": str(assets)})
            if j and j.get("steady_frames"):
                medians[k * k] = j["median_us"]
        if 1 in medians and 16 in medians:
            note = ", ".join(f"{n}x {medians[n]:.0f} us" for n in sorted(medians))
            self.res.add("scaling.growth_16x", medians[16] / medians[1], note)
        else:
            self.res.missing("scaling.growth_16x", "a run failed")

    def peer_group(self):
        peer_dir = Path(os.environ.get("VIGIL_PEER_DIR", ROOT.parent / "shared" / "peers" / "godot-cityblock"))
        godot = shutil.which("godot3-server")
        if not godot or not (peer_dir / "project.godot").exists():
            why = "godot3-server not installed" if not godot else f"no peer scene at {peer_dir}"
            self.res.missing("peer.ratio", why)
            self.res.missing("peer.move_median_us", why)
            return
        runs = 3 if self.quick else 5
        ours, theirs, moves, frame_medians = [], [], [], []
        for _ in range(runs):  # alternating, so drift in the machine's speed hits both alike
            code, out, _ = run([str(self.peer), "3000"])
            j = last_json(out)
            if j:
                ours.append(j["per_frame_us"])
                moves.append(j["move_median_us"])
                frame_medians.append(j["frame_median_us"])
            code, out, err = run([godot, "--path", peer_dir.name, "--fixed-fps", "50"], cwd=str(peer_dir.parent),
                                 env={"LANG": "C.UTF-8", "PEER_FRAMES": "3000"})
            for line in (out + err).splitlines():
                if line.startswith("frames="):
                    fields = dict(f.split("=") for f in line.split())
                    theirs.append(float(fields["per_frame_us"]))
        self.res.raw["peer"] = {"ours_per_frame_us": ours, "godot_per_frame_us": theirs, "move_median_us": moves,
                                "ours_frame_median_us": frame_medians}
        if ours and theirs:
            o, t = statistics.median(ours), statistics.median(theirs)
            self.res.add("peer.ratio", o / t, f"ours {o:.0f} us vs Godot {t:.0f} us per frame, median of {runs} alternating runs")
        else:
            self.res.missing("peer.ratio", "a side did not run")
        if moves:
            self.res.add("peer.move_median_us", statistics.median(moves), "CharacterController::Move, median call")
        else:
            self.res.missing("peer.move_median_us", "did not run")

    def render(self):
        env = {"LP_NUM_THREADS": "2"}
        views = [("level0", "0", SCRIPTS / "idle.txt"), ("fight", "4", SCRIPTS / "fight.txt")]
        for view, level, script in views:
            for q in (0, 1, 2):
                j = self.game_run(f"render.{view}.q{q}", ["--headless", "--draw-every-frame", "--quality", str(q), "--scene",
                                                         "GamePlay", "--level", level, "--input", str(script),
                                                         "--seconds", "6"], env=env, pin=True)
                ok = j and j.get("steady_frames")
                if q in (1, 2):
                    fig = f"render.{view}.q{q}.median_ms"
                    if ok:
                        self.res.add(fig, j["median_us"] / 1000.0, f"p99 {j['p99_us'] / 1000.0:.1f} ms, 1280x720, 2 cores")
                    else:
                        self.res.missing(fig, "run failed")
                fig = f"render.{view}.q{q}.draw_calls"
                if ok:
                    note = f"median {j['median_us'] / 1000.0:.1f} ms, p99 {j['p99_us'] / 1000.0:.1f} ms" if q == 0 else ""
                    self.res.add(fig, float(j["draw_calls"]), note)
                else:
                    self.res.missing(fig, "run failed")
        with Xvfb() as display:
            if not display:
                self.res.missing("render.window.q1.fps", "no Xvfb")
                return
            j = self.game_run("render.window.q1", ["--quality", "1", "--scene", "GamePlay", "--level", "0", "--input",
                                                   str(SCRIPTS / "idle.txt"), "--seconds", "8"],
                              env={"DISPLAY": display, "LP_NUM_THREADS": "2", "ALSOFT_DRIVERS": "null"}, pin=True)
            if j and j.get("steady_frames"):
                self.res.add("render.window.q1.fps", j["fps"], f"1280x720 window under Xvfb, 2 cores, median frame "
                             f"{j['wall_median_us'] / 1000.0:.1f} ms")
            else:
                self.res.missing("render.window.q1.fps", "run failed")

    def startup_group(self):
        runs = "3" if self.quick else "5"
        level = ["--scene", "GamePlay", "--level", "0", "--seconds", "4"]
        code, out, err = run([str(self.startup), "--runs", runs, "--", str(self.vigil), "--headless", "--data-dir",
                              self.data_dir()] + level)
        j = last_json(out)
        self.res.raw["startup.headless"] = j
        if j and j["startup_ms"] >= 0:
            self.res.add("startup.headless_ms", j["startup_ms"], f"median of {runs}, max {j['startup_max_ms']:.0f} ms")
            self.res.add("memory.headless_mb", j["peak_mb"], "peak resident, 4 s of level 0")
        else:
            self.res.missing("startup.headless_ms", f"failed: {err.strip()[-200:]}")
            self.res.missing("memory.headless_mb", "failed")
        with Xvfb() as display:
            if not display:
                self.res.missing("startup.gl_ms", "no Xvfb")
                self.res.missing("memory.gl_mb", "no Xvfb")
                return
            code, out, err = run([str(self.startup), "--runs", runs, "--", str(self.vigil), "--data-dir",
                                  self.data_dir()] + level, env={"DISPLAY": display, "ALSOFT_DRIVERS": "null"})
            j = last_json(out)
            self.res.raw["startup.gl"] = j
            if j and j["startup_ms"] >= 0:
                self.res.add("startup.gl_ms", j["startup_ms"], f"window under Xvfb, median of {runs}")
                self.res.add("memory.gl_mb", j["peak_mb"], "peak resident, 4 s of level 0 in a window")
            else:
                self.res.missing("startup.gl_ms", f"failed: {err.strip()[-200:]}")
                self.res.missing("memory.gl_mb", "failed")


class Xvfb:
    """An X server of our own for the windowed runs; None where Xvfb is missing."""

    def __enter__(self):
        self.proc = None
        if not shutil.which("Xvfb"):
            return None
        for n in range(140 + os.getpid() % 50, 400):
            if Path(f"/tmp/.X{n}-lock").exists():
                continue
            self.proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if Path(f"/tmp/.X11-unix/X{n}").exists():
                    return f":{n}"
                if self.proc.poll() is not None:
                    break
                time.sleep(0.05)
            self.proc.kill()
            self.proc = None
        return None

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


def fmt(v):
    if v is None:
        return "-"
    if abs(v) >= 100:
        return f"{v:.0f}"
    if abs(v) >= 10:
        return f"{v:.1f}"
    return f"{v:.3g}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--out", default=str(ROOT / "bench-results.json"))
    ap.add_argument("--quick", action="store_true", help="fewer runs and shorter micro benchmarks")
    ap.add_argument("--only", default="micro,game,scaling,peer,render,startup")
    ap.add_argument("--markdown", help="also write the table as Markdown to this file (for the README)")
    a = ap.parse_args()
    b = Bench(a.build, a.quick)
    where = machine()
    groups = {"micro": b.micro, "game": b.game_group, "scaling": b.scaling, "peer": b.peer_group, "render": b.render,
              "startup": b.startup_group}
    try:
        for g in a.only.split(","):
            print(f"bench: {g} ...", file=sys.stderr, flush=True)
            groups[g]()
    finally:
        shutil.rmtree(b.scratch, ignore_errors=True)
    rows = b.res.rows
    for r in rows:
        r["machine"] = where
    w = max(len(r["figure"]) for r in rows) if rows else 10
    print(f"{'figure':<{w}}  {'value':>9}  {'target':>10}  {'':4}  note")
    for r in rows:
        target = "-" if r["target"] is None else ("<= " if r["cmp"] == "le" else ">= ") + fmt(r["target"])
        print(f"{r['figure']:<{w}}  {fmt(r['value']):>9}  {target:>10}  {r['status']:4}  {r['unit']} {r['note']}")
    passed = sum(r["status"] == "pass" for r in rows)
    print(f"machine: {where}")
    print(f"{passed} passed, {len(rows) - passed} failed")
    Path(a.out).write_text(json.dumps({"machine": where, "date": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()),
                                       "figures": rows, "raw": b.res.raw}, indent=1))
    print(f"results: {a.out}")
    if a.markdown:
        Path(a.markdown).write_text(markdown(rows, where))
        print(f"markdown: {a.markdown}")


def markdown(rows, where):
    """The table for the README: every figure but the micro benchmarks' counters, summed up."""
    lines = ["| figure | value | target | | note |", "|---|---|---|---|---|"]
    micro = [r for r in rows if r["figure"].startswith("micro.")]
    for r in rows:
        if r["figure"].startswith("micro."):
            continue
        target = "-" if r["target"] is None else ("≤ " if r["cmp"] == "le" else "≥ ") + fmt(r["target"]) + " " + r["unit"]
        lines.append(f"| {r['figure']} | {fmt(r['value'])} | {target} | {r['status']} | {r['note']} |")
    if micro:
        failed = [r["figure"][len("micro."):] for r in micro if r["status"] != "pass"]
        note = "; fail: " + ", ".join(failed) if failed else ""
        lines.append(f"| micro benchmarks' allocations (steady iterations) | {len(micro) - len(failed)} of {len(micro)} "
                     f"at 0 | 0 | {'pass' if not failed else 'fail'} | {note.lstrip('; ')} |")
    lines.append("")
    lines.append(f"Machine: {where}.")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    main()
