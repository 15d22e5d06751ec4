#!/usr/bin/env python3
"""Turns a plan of player actions into an ember input script.

A plan is a JSON object: {"fps": 60, "rotSpeed": 20, "steps": [...]}, where fps is the run's
frame rate (1 / --dt) and rotSpeed the U-boat's turn rate at full deflection, degrees per
second. Steps run one after another from frame 1; each starts in the frame after the last
event of the one before, unless it waits:

  {"at": F}                      go to frame F (never backwards)
  {"wait": S}                    let S seconds pass
  {"click": PATH}                press a button (one event)
  {"turn": D, "stick": PATH}     hold the joystick fully right (D > 0) or left until the
                                 U-boat has turned D degrees, then let go
  {"pitch": D, "stick": PATH}    the same for the tilt (D > 0 tilts the view up)
  {"quit": true}                 end the run
  {"note": TEXT}                 nothing; a comment

    python3 scripts/plan_to_input.py PLAN.json OUT.input.json
"""
import json
import sys


def main():
    plan_path, out_path = sys.argv[1], sys.argv[2]
    with open(plan_path) as f:
        plan = json.load(f)
    fps = plan.get("fps", 60)
    rot_speed = plan["rotSpeed"]
    frame = 1
    events = []
    for step in plan["steps"]:
        if "note" in step:
            continue
        if "at" in step:
            if step["at"] < frame:
                sys.exit("plan: frame %d lies before frame %d" % (step["at"], frame))
            frame = step["at"]
        elif "wait" in step:
            frame += round(step["wait"] * fps)
        elif "click" in step:
            events.append({"frame": frame, "click": step["click"]})
            frame += 1
        elif "turn" in step or "pitch" in step:
            degrees = step.get("turn", step.get("pitch"))
            full = 1 if degrees > 0 else -1
            value = [full, 0] if "turn" in step else [0, full]
            frames = round(abs(degrees) / rot_speed * fps)
            events.append({"frame": frame, "joystick": step["stick"], "value": value})
            events.append({"frame": frame + frames, "joystick": step["stick"], "value": [0, 0]})
            frame += frames + 1
        elif step.get("quit"):
            events.append({"frame": frame, "quit": True})
        else:
            sys.exit("plan: unknown step %s" % json.dumps(step))
    with open(out_path, "w") as f:
        f.write(json.dumps({"events": events}, indent=2) + "\n")


if __name__ == "__main__":
    main()
