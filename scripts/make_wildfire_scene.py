#!/usr/bin/env python3
"""Generates scenes/wildfire.json: the demo wildfire started by an igniter dropped from the air.

The terrain, the fire manager, the wind and the fire visual come from scenes/wildfire-grid.json
(the same fire started by a grid placed in the scene); this script takes its scene-placed grid
away and adds:

- a TerrainCollider on the terrain, so thrown bodies land on it;
- "Igniter": a body with a box collider and a FireIgniter, dropped from the air above the
  middle of the hills; its first collision starts the fire where it lands;
- trees: node chains of five linked nodes (root, trunk, crown, two branches), never destroyed;
- buildings: node chains of six linked nodes that are destroyed once burnt, half of them
  replaced by the "BurntHouse" template;
- the templates "Igniter" (for throwing) and "BurntHouse".

Trees and buildings stand where the fire burns, placed by a fixed random seed, sunk a little
into the ground so their colliders reach the cells' detection boxes.

Objects and templates that this script does not make (added to the scene by hand or by other
tools) are kept, in their order, when the scene is generated again.
Deterministic: the same script gives the same bytes. Standard library only.
"""
import json
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_wildfire_terrain as terrain  # noqa: E402

SCENES = os.path.join(HERE, "..", "scenes")
SOURCE = os.path.join(SCENES, "wildfire-grid.json")
TARGET = os.path.join(SCENES, "wildfire.json")

TERRAIN_HEIGHT = 40.0  # the terrain's size along y
FIRE_CENTRE = (128.0, 120.0)  # where the igniter lands
TREES = 36
BUILDINGS = 8


def ground(x, z):
    """World height of the terrain at (x, z); one map unit is one world unit."""
    return terrain.height(x, z) * TERRAIN_HEIGHT


def ref(path):
    return {"object": path}


def node(name, at, hp, fuel, links, parent):
    return {
        "name": name,
        "position": at,
        "components": [{
            "type": "FireNode",
            "m_fire": {"template": "FireVisual"},
            "m_links": [ref(parent + "/" + l) for l in links],
            "m_HP": hp,
            "m_fuel": fuel,
        }],
    }


def chain(name, x, z, yaw, collider, nodes, settings):
    path = "/" + name
    return {
        "name": name,
        "position": [round(x, 3), round(ground(x, z) - 0.3, 3), round(z, 3)],
        "rotation": [0, yaw, 0],
        "components": [collider, dict({
            "type": "FireNodeChain",
            "m_fireNodes": [{"object": path + "/" + n[0], "component": "FireNode"} for n in nodes],
        }, **settings)],
        "children": [node(n[0], n[1], n[2], n[3], n[4], path) for n in nodes],
    }


def tree(i, x, z, rng):
    hp = rng.choice([4, 6, 8])
    nodes = [
        ("Root", [0, 0.5, 0], hp, 30, ["Trunk"]),
        ("Trunk", [0, 2.5, 0], 12, 40, ["Root", "Crown"]),
        ("Crown", [0, 4.5, 0], 12, 40, ["Trunk", "BranchEast", "BranchWest"]),
        ("BranchEast", [1.2, 4.0, 0], 10, 25, ["Crown"]),
        ("BranchWest", [-1.2, 4.0, 0], 10, 25, ["Crown"]),
    ]
    collider = {"type": "BoxCollider", "center": [0, 2.5, 0], "size": [0.8, 5.6, 0.8]}
    return chain("Tree %d" % i, x, z, rng.randrange(0, 360, 15), collider, nodes, {"m_firePropagationSpeed": 20})


def building(i, x, z, rng, replaced):
    corners = [("CornerNE", 2.5, 2.5), ("CornerNW", -2.5, 2.5), ("CornerSW", -2.5, -2.5), ("CornerSE", 2.5, -2.5)]
    nodes = []
    for k, (name, cx, cz) in enumerate(corners):
        ring = [corners[(k + 1) % 4][0], corners[(k + 3) % 4][0], "Roof"]
        nodes.append((name, [cx, 0.5, cz], 8, 30, ring))
    nodes.append(("Roof", [0, 4.2, 0], 20, 45, [c[0] for c in corners] + ["Chimney"]))
    nodes.append(("Chimney", [1.5, 5.0, 1.0], 15, 20, ["Roof"]))
    collider = {"type": "BoxCollider", "center": [0, 2.2, 0], "size": [6, 4.4, 6]}
    settings = {"m_firePropagationSpeed": 15}
    if replaced:
        settings.update({"m_replaceAfterFire": True, "m_replacementMesh": {"template": "BurntHouse"}})
    else:
        settings["m_destroyAfterFire"] = True
    return chain("House %d" % i, x, z, rng.randrange(0, 360, 30), collider, nodes, settings)


def place(rng, count, rmin, rmax, spacing, taken):
    """count points on a ring around the fire's centre, at least spacing apart and from taken."""
    points = []
    while len(points) < count:
        a = rng.uniform(0, 2 * math.pi)
        r = rng.uniform(rmin, rmax)
        p = (FIRE_CENTRE[0] + r * math.cos(a), FIRE_CENTRE[1] + r * math.sin(a))
        if all(math.hypot(p[0] - q[0], p[1] - q[1]) >= d for q, d in taken + [(q, spacing) for q in points]):
            points.append(p)
    return points


def igniter_components(width, height):
    return [
        {"type": "RigidBody", "mass": 1, "angularDrag": 0.5},
        {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]},
        {"type": "FireIgniter", "m_gridWidth": width, "m_gridHeight": height,
         "m_firePrefab": {"template": "FireVisual"}, "m_destroyOnCollision": False},
    ]


def main():
    with open(SOURCE) as f:
        scene = json.load(f)
    scene["name"] = "wildfire"

    made_templates = {"Igniter", "BurntHouse"}
    scene["templates"]["Igniter"] = {"name": "Igniter", "components": igniter_components(61, 61), "children": []}
    scene["templates"]["BurntHouse"] = {
        "name": "BurntHouse",
        "components": [{"type": "BoxCollider", "center": [0, 0.6, 0], "size": [6, 1.2, 6]}],
        "children": [],
    }

    base = []
    for o in scene["objects"]:
        if o["name"] == "Terrain":
            o["components"].append({"type": "TerrainCollider"})
            o["children"] = [c for c in o.get("children", []) if c["name"] != "FireGrid"]
        base.append(o)

    rng = random.Random(11)
    cx, cz = FIRE_CENTRE
    drop = {"name": "Igniter", "position": [cx, round(ground(cx, cz) + 30, 3), cz],
            "components": igniter_components(121, 121)}
    centre = [((cx, cz), 10.0)]
    house_points = place(rng, BUILDINGS, 14, 36, 14, centre)
    tree_points = place(rng, TREES, 8, 42, 4, centre + [(p, 6.0) for p in house_points])
    made = [drop]
    made += [building(i, x, z, rng, replaced=i % 2 == 1) for i, (x, z) in enumerate(house_points)]
    made += [tree(i, x, z, rng) for i, (x, z) in enumerate(tree_points)]
    made_names = {"Terrain", "Wind"} | {o["name"] for o in made}

    # Keep what others added to the generated scene.
    kept_objects, kept_templates, kept_tags = [], {}, []
    if os.path.exists(TARGET):
        with open(TARGET) as f:
            old = json.load(f)
        kept_objects = [o for o in old.get("objects", []) if o["name"] not in made_names]
        kept_templates = {k: v for k, v in old.get("templates", {}).items()
                          if k not in made_templates and k not in scene["templates"]}
        kept_tags = [t for t in old.get("tags", []) if t not in scene["tags"]]
    scene["tags"] += kept_tags
    scene["templates"].update(kept_templates)
    scene["objects"] = base + made + kept_objects

    with open(TARGET, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
