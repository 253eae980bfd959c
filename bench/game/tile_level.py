#!/usr/bin/env python3
"""Writes a copy of the game's assets whose level N holds K x K tiles of its content.

    tile_level.py ASSETS_DIR OUT_DIR LEVEL K

The level's city, streets, traffic, walkers, props and enemies are repeated on a K x K grid
of tiles, one city width (plus a street) apart; the hero's tile is the original one at the
centre of the grid's first row. Every copied object gets a "_T<i>" suffix, and so do the names
its components refer to inside the copy (waypoints, walkers), so each copy drives its own
traffic. Each copy stands on its own block of ground (the scene's ground covers the original
and its near neighbours only). The copy's navmesh is baked at load (the shipped file covers one
tile only).
"""
import copy
import json
import shutil
import sys
from pathlib import Path

TILED_SUFFIXES = ("_City", "_Streets", "_Traffic", "_Walkers", "_Props", "_Enemies", "_RopePickups")


def names_in(obj, out):
    out.add(obj["name"])
    for c in obj.get("children", []):
        names_in(c, out)


def rename(value, names, suffix):
    if isinstance(value, str):
        return value + suffix if value in names else value
    if isinstance(value, list):
        return [rename(v, names, suffix) for v in value]
    if isinstance(value, dict):
        return {k: rename(v, names, suffix) for k, v in value.items()}
    return value


def renamed_copy(obj, names, suffix):
    out = {}
    for key, value in obj.items():
        if key == "name":
            out[key] = value + suffix
        elif key == "children":
            out[key] = [renamed_copy(c, names, suffix) for c in value]
        elif key == "components":
            out[key] = [rename(c, names, suffix) for c in value]
        else:
            out[key] = copy.deepcopy(value)
    return out


def extent(level):
    """Width, depth and centre (x, z) of the level's city blocks."""
    xs, zs = [], []
    for group in level["children"]:
        if not group["name"].endswith("_City"):
            continue
        for b in group.get("children", []):
            p, s = b.get("position", [0, 0, 0]), b.get("scale", [1, 1, 1])
            xs += [p[0] - s[0] / 2, p[0] + s[0] / 2]
            zs += [p[2] - s[2] / 2, p[2] + s[2] / 2]
    if not xs:
        return 200.0, 200.0, 0.0, 0.0
    return max(xs) - min(xs), max(zs) - min(zs), (max(xs) + min(xs)) / 2, (max(zs) + min(zs)) / 2


def ground(suffix, centre_x, centre_z, size_x, size_z):
    """A block of street-level ground under one copy, as the scene's own ground is under the
    original: without it the copies past that ground's edge drop their people into the void."""
    return {
        "name": f"TileGround{suffix}",
        "position": [centre_x, -0.5, centre_z],
        "scale": [size_x, 1, size_z],
        "components": [{"type": "BoxCollider"},
                       {"type": "MeshRenderer", "mesh": "Box", "color": "#5c5f66", "castShadows": False}],
    }


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    assets, out, level_number, k = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(assets, out)
    path = out / "levels" / f"level{level_number}.json"
    doc = json.loads(path.read_text())
    level = doc["objects"][0]
    width, depth, centre_x, centre_z = extent(level)
    step_x, step_z = width + 24.0, depth + 24.0
    groups = [g for g in level["children"] if g["name"].endswith(TILED_SUFFIXES)]
    tile = 0
    for i in range(k):
        for j in range(k):
            if i == 0 and j == k // 2:
                continue  # the original, where the hero starts
            tile += 1
            suffix = f"_T{tile}"
            names = set()
            for g in groups:
                names_in(g, names)
            holder = {
                "name": f"Tile{tile}",
                "position": [(j - k // 2) * step_x, 0, i * step_z],
                "children": [renamed_copy(g, names, suffix) for g in groups]
                + [ground(suffix, centre_x, centre_z, step_x, step_z)],
            }
            level["children"].append(holder)
    for c in level.get("components", []):
        if c.get("type") == "NavMeshBaker":
            c.pop("navmesh", None)
    path.write_text(json.dumps(doc))


if __name__ == "__main__":
    main()
