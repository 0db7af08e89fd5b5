#!/usr/bin/python3
"""Writes the demo world of zubb-dev-service: the committed world file
(tools/devservice/demoworld/world.json) beside the pictures it names, drawn here: the GIFs in
two sizes (120 and 60 pixels) and the accounts' avatars (a 256-pixel PNG each, the
initials of the profile's names on a colour of their own).

Usage: scripts/generate-demo-world.py <output folder>
The folder is emptied first. Running it twice writes the same bytes.
"""

import json
import math
import os
import shutil

import picturekit as kit
import scriptargs
from picturekit import Canvas
from PIL import Image

WORLD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "devservice", "demoworld",
                     "world.json")
SIZES = [("", 120), ("-small", 60)]
FRAME_DELAY_CS = 10


def face(size, eyes, mouth, extras=()):
    c = Canvas(size)
    kit.draw_face(c, eyes=eyes, mouth=mouth, extras=extras)
    return c.result()


def wave(size):
    """A smiling face with a hand waving beside it."""
    frames = []
    for i in range(8):
        c = Canvas(size)
        kit.draw_face(c, box=(4, 14, 76, 86), eyes="dots", mouth="smile")
        angle = math.radians(-30 + 25 * math.sin(2 * math.pi * i / 8))
        cx, cy = 84 + 8 * math.sin(angle), 44 - 8 * math.cos(angle)
        c.circle(cx, cy, 11, kit.SKIN, kit.OUTLINE, 3)
        frames.append(c.result())
    return frames


def heart(size):
    frames = []
    for i in range(6):
        c = Canvas(size)
        scale = 34 + 6 * math.sin(2 * math.pi * i / 6)
        c.polygon(kit.heart_points(50, 54, scale), kit.RED, kit.OUTLINE, 3)
        frames.append(c.result())
    return frames


def star(size):
    frames = []
    colours = [kit.GOLD, kit.ORANGE, kit.PINK, kit.PURPLE, kit.BLUE, kit.GREEN]
    for i, colour in enumerate(colours):
        c = Canvas(size)
        c.polygon(kit.star_points(50, 52, 44, 20, turn=-90 + 12 * i), colour, kit.OUTLINE, 3)
        frames.append(c.result())
    return frames


AVATAR_SIZE = 256
AVATAR_COLOURS = [kit.BLUE, kit.ORANGE, kit.PURPLE, kit.GREEN, kit.RED, kit.BROWN, kit.PINK]


def avatar(initials, colour):
    c = Canvas(AVATAR_SIZE, colour)
    c.circle(50, 38, 16, kit.WHITE)
    c.chord(18, 58, 82, 122, 180, 360, kit.WHITE)
    c.rect(0, 70, 100, 100, colour)
    c.text(50, 85, initials, 22, kit.WHITE)
    return c.result()


ANIMATIONS = {
    "wave": wave,
    "laugh": lambda size: kit.animation_frames(face(size, "happy", "grin"), "bounce", 6),
    "heart": heart,
    "star": star,
}


def main():
    out, = scriptargs.arguments(__doc__, 1)
    kit.fresh_folder(out)
    shutil.copyfile(WORLD, os.path.join(out, "world.json"))
    animations = []
    for name, draw in sorted(ANIMATIONS.items()):
        for suffix, size in SIZES:
            animations.append((os.path.join(out, "gifs", name + suffix + ".gif"), draw(size), FRAME_DELAY_CS))
    kit.write_gifs(animations)
    with open(WORLD, encoding="utf-8") as f:
        world = json.load(f)
    for number, account in enumerate(world["accounts"]):
        if "avatar" not in account:
            continue
        profile = account.get("profile", {})
        initials = "".join(profile.get(key, " ")[0] for key in ("firstName", "lastName")).strip().upper()
        kit.write_png(os.path.join(out, account["avatar"]),
                      avatar(initials, AVATAR_COLOURS[number % len(AVATAR_COLOURS)]))


if __name__ == "__main__":
    main()
