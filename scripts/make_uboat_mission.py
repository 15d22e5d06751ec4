#!/usr/bin/env python3
"""Writes the mission parts of scenes/uboat.json: in each level the U-boat with its camera,
tower sounds and shell spawn, the drone on its circle, enemy units on spline paths (some
parked) with health bars, fires and holes, a searchlight that keeps turned to the U-boat; in the
mission window the compass strip and the on-screen joystick, with the zoom slider, IR toggle
and attack button bound to the scene controller; the shell, grenade, explosion and icon
templates; and the sea that shells hit when they miss.

The rest of the scene (map menu, windows, audio, ads, the levels' trains and cameras) is kept
as it is in the file. Running the script again gives the same file.

    python3 scripts/make_uboat_mission.py [scenes/uboat.json]
"""
import json
import math
import os
import sys

SOUNDS = "uboat/sounds/"

# Per level: the quota, and the units. A unit is (name, type, bearing in degrees clockwise
# from north seen from the U-boat at the origin, distance, path): path None parks the unit
# there; otherwise (kind, size, seconds) drives it on a closed loop ("loop") of that radius
# around the place or back and forth along a line ("line") of that length across the bearing.
LEVELS = [
    (2, [("Tank1", "Tank", 20, 60, None),
         ("Truck1", "Truck", -30, 70, None),
         ("Tank2", "Tank", 60, 150, ("loop", 25, 40))]),
    (3, [("Truck1", "Truck", 10, 50, None),
         ("Tank1", "Tank", -20, 80, ("line", 40, 30)),
         ("Tank2", "Tank", 45, 110, ("loop", 20, 35)),
         ("Truck2", "Truck", -70, 90, None)]),
    (4, [("Tank1", "Tank", 0, 60, None),
         ("Tank2", "Tank", 35, 90, ("line", 50, 25)),
         ("Truck1", "Truck", -40, 75, None),
         ("Truck2", "Truck", 80, 120, ("loop", 30, 45)),
         ("Tank3", "Tank", -90, 100, ("line", 30, 20))]),
]

# The objects this script owns inside each level and in the mission window.
LEVEL_PARTS = {"Uboat", "Drone", "Searchlight"}
MISSION_PARTS = {"Compass", "Joystick"}


def ref(path, component=None):
    r = {"object": path}
    if component:
        r["component"] = component
    return r


def r4(v):
    return round(v, 4)


def at(bearing, distance, y=1.0):
    b = math.radians(bearing)
    return [r4(distance * math.sin(b)), y, r4(distance * math.cos(b))]


def path_points(centre, bearing, path):
    kind, size, _ = path
    if kind == "loop":
        return [[r4(centre[0] + size * math.sin(math.radians(a))), centre[1],
                 r4(centre[2] + size * math.cos(math.radians(a)))] for a in range(0, 360, 60)]
    # A line across the line of sight, through the unit's place.
    b = math.radians(bearing + 90)
    half = size / 2
    return [[r4(centre[0] - half * math.sin(b)), centre[1], r4(centre[2] - half * math.cos(b))],
            [r4(centre[0]), centre[1], r4(centre[2])],
            [r4(centre[0] + half * math.sin(b)), centre[1], r4(centre[2] + half * math.cos(b))]]


def enemy(level, name, kind, bearing, distance, path):
    p = "/%s/%s" % (level, name)
    place = at(bearing, distance)
    if path:
        follower = {"type": "SplineFollower", "points": path_points(place, bearing, path),
                    "closed": path[0] == "loop", "duration": path[2]}
    else:
        follower = {"type": "SplineFollower", "enabled": False, "points": [place, place], "duration": 10}
    size = [3, 2, 6] if kind == "Tank" else [2.5, 2, 5]
    marks = [{"name": "Fire%d" % i, "active": False, "position": [0, 1.5, i - 1],
              "components": [{"type": "ParticleSystem", "startColor": [1, 0.45, 0.1, 1]}]} for i in range(3)]
    marks += [{"name": "Hole%d" % i, "active": False, "position": [0.8 - 1.6 * i, 0.5, 0]} for i in range(2)]
    return {
        "name": name, "tag": "Enemy", "position": place,
        "components": [
            {"type": "RigidBody", "mass": 20, "isKinematic": True, "useGravity": False},
            {"type": "BoxCollider", "size": size},
            follower,
            {"type": "AudioSource", "clip": {"asset": SOUNDS + "engine.wav"}, "volume": 0.4, "loop": True,
             "playOnAwake": True},
            {"type": "QuestMarker"},
            {"type": "EnemyController", "Health": 100, "@type": kind,
             "NormalModel": ref(p + "/Model"), "DestroyedModel": ref(p + "/Wreck"),
             "HealthCanv": ref(p + "/HealthBar", "CanvasGroupState"), "HealthBar": ref(p + "/HealthBar/Fill"),
             "Fires": [ref(p + "/Fire%d" % i) for i in range(3)],
             "Holes": [ref(p + "/Hole%d" % i) for i in range(2)]},
        ],
        "children": [
            {"name": "Model"},
            {"name": "Wreck", "active": False},
            {"name": "HealthBar", "position": [0, 3, 0], "components": [
                {"type": "CanvasGroup", "alpha": 0, "blocksRaycasts": False},
                {"type": "CanvasGroupState", "Open": False, "Speed": 5}],
             "children": [{"name": "Fill", "components": [{"type": "Image", "color": [0.2, 0.9, 0.2, 1],
                                                             "raycastTarget": False}]}]},
        ] + marks,
    }


def uboat(level):
    p = "/%s/Uboat" % level
    return {
        "name": "Uboat", "position": [0, 0, 0],
        "components": [
            {"type": "RigidBody", "mass": 500, "isKinematic": True, "useGravity": False},
            {"type": "UboatController", "Cam": ref(p + "/Cam", "Camera"), "RotSpeed": 20, "ReloadTime": 10,
             "Shell": {"template": "Shell"}, "ShellSpawn": ref(p + "/ShellSpawn"),
             "TowerStart": ref(p + "/TowerStart", "AudioSource"), "TowerMove": ref(p + "/TowerMove", "AudioSource"),
             "Align": True},
        ],
        "children": [
            {"name": "Cam", "position": [0, 2, 0], "components": [
                {"type": "Camera", "fieldOfView": 30, "farClip": 2000},
                {"type": "ColorGrading", "enabled": False, "whiteHot": True, "tint": [0.85, 1, 0.85, 1],
                 "contrast": 1.4, "exposure": 0.5},
                {"type": "CameraShake", "shakeAmount": 0.3}]},
            {"name": "ShellSpawn", "position": [0, 1, 4]},
            {"name": "TowerStart", "components": [
                {"type": "AudioSource", "clip": {"asset": SOUNDS + "tower_start.wav"}, "volume": 0.8}]},
            {"name": "TowerMove", "components": [
                {"type": "AudioSource", "enabled": False, "clip": {"asset": SOUNDS + "tower_move.wav"},
                 "volume": 0.5, "loop": True, "playOnAwake": True}]},
        ],
    }


def drone(level):
    p = "/%s/Drone" % level
    return {
        "name": "Drone", "position": [0, 30, -40],
        "components": [
            {"type": "RigidBody", "isKinematic": True, "useGravity": False},
            {"type": "DroneController", "Cam": ref(p + "/Cam", "Camera"), "Shell": {"template": "Grenade"},
             "ShellSpawn": ref(p + "/ShellSpawn"), "IdleMoveSpeed": 5, "IdleRotSpeed": 5},
            {"type": "Dragging", "Cam": ref(p + "/Cam"), "Speed": 5, "Brake": 1.05, "BrakeRot": 1.05},
        ],
        "children": [
            {"name": "Cam", "rotation": [30, 0, 0], "components": [
                {"type": "Camera", "fieldOfView": 40},
                {"type": "ColorGrading", "enabled": False, "whiteHot": False, "tint": [1, 1, 1, 1], "contrast": 1.2}]},
            {"name": "ShellSpawn", "position": [0, -1, 0]},
        ],
    }


def searchlight():
    return {"name": "Searchlight", "position": [30, 8, 20],
            "components": [{"type": "LookAt", "Offset": [0, 0, 0]}]}


def shell(name, kind, gravity, start_y, explosion="Explosion"):
    return {
        "name": name,
        "components": [
            {"type": "RigidBody", "mass": 1, "useGravity": gravity},
            {"type": "SphereCollider", "radius": 0.3},
            {"type": "ShellController", "@type": kind, "Explosion": {"template": explosion},
             "StartYForce": start_y, "MoveSpeed": 40, "Align": kind == "Rocket", "Part": ref("./Trail")},
            {"type": "DestroyByTime", "Delay": 20},
        ],
        "children": [{"name": "Trail", "components": [
            {"type": "ParticleSystem", "startColor": [1, 0.85, 0.6, 1]},
            {"type": "DestroyByTime", "Delay": 25}]}],
    }


TEMPLATES = {
    "Shell": shell("Shell", "Rocket", False, 0),
    "Grenade": shell("Grenade", "Grenade", True, -1),
    "Explosion": {
        "name": "Explosion",
        "components": [
            {"type": "SphereCollider", "isTrigger": True, "radius": 5},
            {"type": "ExplosionController", "Damage": 500},
            {"type": "ParticleSystem", "startColor": [1, 0.55, 0.15, 1]},
        ],
    },
    "Icon": {
        "name": "Icon",
        "components": [
            {"type": "RectTransform", "sizeDelta": [40, 40]},
            {"type": "Image", "color": [1, 0.3, 0.2, 1], "raycastTarget": False},
            {"type": "QuestIcon", "_text": ref("./Distance", "Text")},
        ],
        "children": [{"name": "Distance", "active": False, "components": [
            {"type": "RectTransform", "anchoredPosition": [0, -40], "sizeDelta": [160, 40]},
            {"type": "Text", "fontSize": 24}]}],
    },
}

COMPASS = {
    "name": "Compass",
    "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -300],
         "sizeDelta": [720, 60]},
        {"type": "RawImage", "color": [1, 1, 1, 0.6], "raycastTarget": False},
        {"type": "Compass", "iconPrefab": {"template": "Icon"},
         "compassImage": ref("/Canvas/Mission/Compass", "RawImage"), "maxDistance": 200},
    ],
}

JOYSTICK = {
    "name": "Joystick",
    "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [-300, 250],
         "sizeDelta": [300, 300]},
        {"type": "Image", "color": [1, 1, 1, 0.3]},
        {"type": "Joystick"},
    ],
}

SCENE = ref("/Game", "SceneController")


def bind(component, event, method):
    component[event] = [{"object": "/Game", "component": "SceneController", "method": method}]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "scenes", "uboat.json")
    with open(path) as f:
        scene = json.load(f)
    objects = scene["objects"]
    by_name = {o["name"]: o for o in objects}

    controller = next(c for c in by_name["Game"]["components"] if c["type"] == "SceneController")
    controller["compass"] = ref("/Canvas/Mission/Compass", "Compass")

    mission = next(w for w in by_name["Canvas"]["children"] if w["name"] == "Mission")
    mission["children"] = [c for c in mission["children"] if c["name"] not in MISSION_PARTS]
    # The compass before the controls, the joystick after them: neither covers a button.
    mission["children"].insert(0, COMPASS)
    mission["children"].append(JOYSTICK)
    for c in mission["children"]:
        for comp in c["components"]:
            if c["name"] == "Zoom" and comp["type"] == "Slider":
                bind(comp, "onValueChanged", "OnChangeCamSlider")
            if c["name"] == "IR" and comp["type"] == "Toggle":
                bind(comp, "onValueChanged", "IRMode")
            if c["name"] == "Attack" and comp["type"] == "Button":
                bind(comp, "onClick", "Attack")

    level_refs = controller["Levels"]
    for i, (quota, units) in enumerate(LEVELS):
        name = level_refs[i]["object"].lstrip("/")
        level = by_name[name]
        level["components"][0]["UnitsCount"] = quota
        unit_names = {u[0] for u in units}
        kept = [c for c in level.get("children", []) if c["name"] not in LEVEL_PARTS | unit_names]
        # The U-boat first: it registers before the units ask for it.
        level["children"] = [uboat(name), drone(name), searchlight()] + kept + [enemy(name, *u) for u in units]

    scene["templates"] = TEMPLATES
    objects[:] = [o for o in objects if o["name"] != "Sea"]
    objects.append({"name": "Sea", "position": [0, -1, 0],
                    "components": [{"type": "BoxCollider", "size": [4000, 2, 4000]}]})

    with open(path, "w") as f:
        f.write(json.dumps(scene, indent=2) + "\n")


if __name__ == "__main__":
    main()
