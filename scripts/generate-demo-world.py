#!/usr/bin/python3
"""Writes the demo world of zubb-dev-service: the committed world file
(tools/devservice/demoworld/world.json) beside the GIFs it names, each drawn here in two
sizes (120 and 60 pixels).

Usage: scripts/generate-demo-world.py <output folder>
The folder is emptied first. Running it twice writes the same bytes.
"""

import math
import os
import shutil
import sys

import picturekit as kit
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


ANIMATIONS = {
    "wave": wave,
    "laugh": lambda size: kit.animation_frames(face(size, "happy", "grin"), "bounce", 6),
    "heart": heart,
    "star": star,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate-demo-world.py <output folder>")
    out = sys.argv[1]
    kit.fresh_folder(out)
    shutil.copyfile(WORLD, os.path.join(out, "world.json"))
    animations = []
    for name, draw in sorted(ANIMATIONS.items()):
        for suffix, size in SIZES:
            animations.append((os.path.join(out, "gifs", name + suffix + ".gif"), draw(size), FRAME_DELAY_CS))
    kit.write_gifs(animations)


if __name__ == "__main__":
    main()
