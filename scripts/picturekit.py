"""Drawing and file helpers shared by the resource generators (generate-emoticons.py,
generate-stickers.py).

Everything written here is byte-for-byte reproducible: PNG files carry no time or text
chunks, JSON is written compactly in a fixed key order, GIFs are assembled by ImageMagick
from PNG frames with its date properties stripped, and file lists are sorted.

Usage: import picturekit, in a generator of this folder; picturekit.py run on its own does
nothing but answer --help.
"""

if __name__ == "__main__":
    # Before the imports below, which --help does not need.
    import scriptargs

    scriptargs.module(__doc__)

import io
import json
import math
import os
import shutil
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageFont

# Pictures are drawn this many times larger and scaled down: the scaling smooths the edges
# that ImageDraw leaves hard.
OVERSAMPLE = 4

BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

OUTLINE = (74, 52, 20, 255)
SKIN = (255, 204, 51, 255)
WHITE = (255, 255, 255, 255)
BLACK = (40, 40, 40, 255)
RED = (228, 48, 40, 255)
PINK = (244, 124, 150, 255)
BLUE = (70, 140, 230, 255)
GREEN = (80, 180, 80, 255)
BROWN = (140, 90, 50, 255)
GREY = (150, 150, 150, 255)
ORANGE = (245, 140, 40, 255)
PURPLE = (140, 80, 190, 255)
GOLD = (240, 190, 40, 255)


def fresh_folder(path):
    """Empties the output folder, so that nothing of an earlier run stays behind."""
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_text(path, text):
    write_bytes(path, text.encode("utf-8"))


def write_json(path, value):
    write_text(path, json.dumps(value, ensure_ascii=False, separators=(",", ":")) + "\n")


def png_bytes(image, colors=64):
    """A palette PNG: small, and without the time chunks that would change on every run.
    libimagequant (Debian's Pillow has it) is the quickest of the quantizers that keep the
    alpha channel."""
    image = image.convert("RGBA").quantize(colors=colors, method=Image.Quantize.LIBIMAGEQUANT)
    out = io.BytesIO()
    image.save(out, "PNG", compress_level=9)
    return out.getvalue()


def write_png(path, image, colors=64):
    write_bytes(path, png_bytes(image, colors))


def gif_frame_bytes(frame):
    """One still GIF of an RGBA frame: colours over white, pixels less than half opaque
    transparent. ImageMagick quantizes RGBA pictures slowly; paletted frames it takes as
    they are."""
    opaque = Image.new("RGBA", frame.size, WHITE)
    opaque.alpha_composite(frame)
    paletted = opaque.convert("RGB").quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    palette = paletted.getpalette()[:255 * 3]
    paletted.putpalette(palette + [0] * (256 * 3 - len(palette)))
    paletted.paste(255, mask=frame.getchannel("A").point(lambda a: 255 if a < 128 else 0))
    out = io.BytesIO()
    paletted.save(out, "GIF", transparency=255)
    return out.getvalue()


def write_gifs(animations):
    """Endless GIFs of RGBA frames, [(path, frames, delay in 1/100 s)], all written by one
    ImageMagick call."""
    with tempfile.TemporaryDirectory() as work:
        command = ["convert"]
        for number, (path, frames, delay_cs) in enumerate(animations):
            names = []
            for i, frame in enumerate(frames):
                name = os.path.join(work, "%d_%02d.gif" % (number, i))
                write_bytes(name, gif_frame_bytes(frame))
                names.append(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            command += (["(", "-delay", str(delay_cs), "-dispose", "Background"] + names
                        + ["-loop", "0", "-write", path, "-delete", "0--1", ")"])
        subprocess.run(command + ["xc:none", "null:"], check=True)


def svg_icon(body, colour):
    """A 24 x 24 line drawing in one colour."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" '
            'stroke="%s" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">%s</svg>\n'
            % (colour, body))


def write_qrc(folder, prefix, qrc_path):
    """The resource list of every file below folder, sorted, under the resource prefix."""
    files = []
    for root, _, names in os.walk(folder):
        for name in names:
            files.append(os.path.relpath(os.path.join(root, name), folder))
    files.sort()
    beside_qrc = os.path.relpath(folder, os.path.dirname(os.path.abspath(qrc_path)))
    lines = ['<RCC>', '    <qresource prefix="%s">' % prefix]
    lines += ['        <file alias="%s">%s</file>' % (f, os.path.join(beside_qrc, f)) for f in files]
    lines += ['    </qresource>', '</RCC>', '']
    write_text(qrc_path, "\n".join(lines))


class Canvas:
    """A square RGBA drawing of `size` pixels, drawn in a unit box 0..100 at OVERSAMPLE."""

    def __init__(self, size, background=(0, 0, 0, 0)):
        self.size = size
        self.scale = size * OVERSAMPLE / 100.0
        self.image = Image.new("RGBA", (size * OVERSAMPLE, size * OVERSAMPLE), background)
        self.draw = ImageDraw.Draw(self.image)

    def box(self, x0, y0, x1, y1):
        s = self.scale
        return [x0 * s, y0 * s, x1 * s, y1 * s]

    def width(self, w):
        return max(1, int(round(w * self.scale)))

    def ellipse(self, x0, y0, x1, y1, fill, outline=None, w=3):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                          width=self.width(w) if outline else 0)

    def circle(self, cx, cy, r, fill, outline=None, w=3):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, w)

    def rect(self, x0, y0, x1, y1, fill, outline=None, w=3, radius=0):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.scale, fill=fill,
                                    outline=outline, width=self.width(w) if outline else 0)

    def polygon(self, points, fill, outline=None, w=3):
        s = self.scale
        self.draw.polygon([(x * s, y * s) for x, y in points], fill=fill, outline=outline,
                          width=self.width(w) if outline else 0)

    def line(self, points, fill, w=3):
        s = self.scale
        self.draw.line([(x * s, y * s) for x, y in points], fill=fill, width=self.width(w), joint="curve")

    def arc(self, x0, y0, x1, y1, start, end, fill, w=3):
        self.draw.arc(self.box(x0, y0, x1, y1), start, end, fill=fill, width=self.width(w))

    def chord(self, x0, y0, x1, y1, start, end, fill, outline=None, w=3):
        self.draw.chord(self.box(x0, y0, x1, y1), start, end, fill=fill, outline=outline,
                        width=self.width(w) if outline else 0)

    def text(self, cx, cy, text, height, fill):
        font = ImageFont.truetype(BOLD_FONT, max(1, int(height * self.scale)))
        s = self.scale
        self.draw.text((cx * s, cy * s), text, font=font, fill=fill, anchor="mm")

    def result(self):
        return self.image.resize((self.size, self.size), Image.LANCZOS)


def star_points(cx, cy, outer, inner, count=5, turn=-90):
    points = []
    for i in range(count * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + i * 180.0 / count)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def heart_points(cx, cy, size):
    points = []
    for i in range(48):
        t = 2 * math.pi * i / 48
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        points.append((cx + x * size / 34.0, cy - y * size / 34.0))
    return points


# Faces: the eyes, mouths and extras that emoticons and animal stickers combine.

def draw_eyes(c, kind, cx=50, cy=42, gap=16, colour=BLACK):
    left, right = cx - gap, cx + gap
    if kind == "dots":
        c.ellipse(left - 5, cy - 7, left + 5, cy + 7, colour)
        c.ellipse(right - 5, cy - 7, right + 5, cy + 7, colour)
    elif kind == "wink":
        c.ellipse(left - 5, cy - 7, left + 5, cy + 7, colour)
        c.arc(right - 7, cy - 5, right + 7, cy + 7, 200, 340, colour, 4)
    elif kind == "closed":
        for x in (left, right):
            c.arc(x - 7, cy - 5, x + 7, cy + 7, 200, 340, colour, 4)
    elif kind == "happy":
        for x in (left, right):
            c.arc(x - 7, cy - 2, x + 7, cy + 10, 200, 340, colour, 4)
    elif kind == "wide":
        for x in (left, right):
            c.circle(x, cy, 9, WHITE, colour, 3)
            c.circle(x, cy, 4, colour)
    elif kind == "sunglasses":
        c.rect(left - 12, cy - 7, right + 12, cy - 3, BLACK)
        c.rect(left - 11, cy - 7, left + 9, cy + 8, BLACK, radius=5)
        c.rect(right - 9, cy - 7, right + 11, cy + 8, BLACK, radius=5)
    elif kind == "glasses":
        for x in (left, right):
            c.circle(x, cy, 10, WHITE, BLACK, 3)
            c.circle(x, cy, 3, colour)
        c.line([(left + 10, cy), (right - 10, cy)], BLACK, 3)
    elif kind == "hearts":
        for x in (left, right):
            c.polygon(heart_points(x, cy, 16), RED)
    elif kind == "tears":
        draw_eyes(c, "closed", cx, cy, gap, colour)
        for x in (left, right):
            c.ellipse(x - 4, cy + 6, x + 4, cy + 20, BLUE)
    elif kind == "up":
        for x in (left, right):
            c.circle(x, cy, 8, WHITE, colour, 3)
            c.circle(x + 2, cy - 4, 3.5, colour)
    elif kind == "sleepy":
        for x in (left, right):
            c.line([(x - 7, cy + 2), (x + 7, cy + 2)], colour, 4)
    elif kind == "angry":
        draw_eyes(c, "dots", cx, cy + 2, gap, colour)
        c.line([(left - 8, cy - 10), (left + 6, cy - 4)], colour, 4)
        c.line([(right + 8, cy - 10), (right - 6, cy - 4)], colour, 4)
    elif kind == "patch":
        c.ellipse(left - 5, cy - 7, left + 5, cy + 7, colour)
        c.line([(20, 22), (80, 40)], BLACK, 3)
        c.ellipse(right - 9, cy - 9, right + 9, cy + 9, BLACK)
    elif kind == "mask":
        c.rect(12, cy - 10, 88, cy + 10, BLACK)
        for x in (left, right):
            c.ellipse(x - 7, cy - 5, x + 7, cy + 5, WHITE)
            c.circle(x, cy, 2.5, BLACK)


def draw_mouth(c, kind, cx=50, cy=64, colour=BLACK):
    if kind == "smile":
        c.arc(cx - 20, cy - 16, cx + 20, cy + 10, 20, 160, colour, 4)
    elif kind == "sad":
        c.arc(cx - 16, cy, cx + 16, cy + 22, 200, 340, colour, 4)
    elif kind == "grin":
        c.chord(cx - 22, cy - 14, cx + 22, cy + 16, 0, 180, (150, 40, 40, 255), colour, 3)
        c.rect(cx - 16, cy + 1, cx + 16, cy + 5, WHITE)
    elif kind == "tongue":
        draw_mouth(c, "smile", cx, cy, colour)
        c.chord(cx - 9, cy - 4, cx + 9, cy + 16, 0, 180, PINK, colour, 2)
    elif kind == "o":
        c.ellipse(cx - 8, cy - 6, cx + 8, cy + 12, (150, 40, 40, 255), colour, 3)
    elif kind == "small_o":
        c.ellipse(cx - 5, cy - 2, cx + 5, cy + 8, (150, 40, 40, 255), colour, 2)
    elif kind == "flat":
        c.line([(cx - 14, cy + 4), (cx + 14, cy + 4)], colour, 4)
    elif kind == "kiss":
        c.arc(cx - 6, cy - 4, cx + 6, cy + 4, 270, 90, colour, 4)
        c.arc(cx - 6, cy + 4, cx + 6, cy + 12, 270, 90, colour, 4)
    elif kind == "zip":
        c.line([(cx - 16, cy + 4), (cx + 16, cy + 4)], colour, 4)
        for x in range(-12, 14, 6):
            c.line([(cx + x, cy), (cx + x, cy + 8)], colour, 2)
    elif kind == "wavy":
        c.line([(cx - 16, cy + 6), (cx - 8, cy + 1), (cx, cy + 6), (cx + 8, cy + 1), (cx + 16, cy + 6)],
               colour, 4)
    elif kind == "smirk":
        c.line([(cx - 14, cy + 6), (cx + 6, cy + 6), (cx + 16, cy)], colour, 4)
    elif kind == "teeth":
        c.rect(cx - 14, cy, cx + 14, cy + 10, WHITE, colour, 3, radius=3)
        c.line([(cx, cy), (cx, cy + 10)], colour, 2)
    elif kind == "beak":
        c.polygon([(cx - 8, cy - 6), (cx + 8, cy - 6), (cx, cy + 6)], ORANGE, colour, 2)
    elif kind == "snout":
        c.ellipse(cx - 12, cy - 8, cx + 12, cy + 8, PINK, colour, 2)
        c.circle(cx - 4, cy, 2, colour)
        c.circle(cx + 4, cy, 2, colour)


def draw_extra(c, kind, skin=SKIN):
    if kind == "blush":
        c.ellipse(16, 52, 30, 60, PINK)
        c.ellipse(70, 52, 84, 60, PINK)
    elif kind == "halo":
        c.ellipse(24, 0, 76, 12, None, GOLD, 4)
    elif kind == "horns":
        c.polygon([(18, 26), (12, 2), (34, 16)], RED, OUTLINE, 2)
        c.polygon([(82, 26), (88, 2), (66, 16)], RED, OUTLINE, 2)
    elif kind == "cap":
        c.chord(16, 4, 84, 50, 180, 360, BLUE, OUTLINE, 2)
        c.rect(12, 24, 88, 30, (30, 60, 140, 255))
        c.polygon(star_points(50, 16, 6, 3), GOLD)
    elif kind == "sweat":
        c.ellipse(76, 18, 88, 36, BLUE)
    elif kind == "partyhat":
        c.polygon([(34, 18), (66, 18), (50, -4)], PURPLE, OUTLINE, 2)
        c.circle(50, -2, 4, GOLD)
    elif kind == "crown":
        c.polygon([(24, 20), (24, 4), (37, 12), (50, 0), (63, 12), (76, 4), (76, 20)], GOLD, OUTLINE, 2)
    elif kind == "cat_ears":
        c.polygon([(12, 40), (16, 4), (42, 18)], skin, OUTLINE, 3)
        c.polygon([(88, 40), (84, 4), (58, 18)], skin, OUTLINE, 3)
    elif kind == "dog_ears":
        c.ellipse(2, 20, 24, 66, BROWN, OUTLINE, 3)
        c.ellipse(76, 20, 98, 66, BROWN, OUTLINE, 3)
    elif kind == "round_ears":
        c.circle(20, 18, 12, skin, OUTLINE, 3)
        c.circle(80, 18, 12, skin, OUTLINE, 3)
    elif kind == "mouse_ears":
        c.circle(16, 20, 16, skin, OUTLINE, 3)
        c.circle(84, 20, 16, skin, OUTLINE, 3)
    elif kind == "bunny_ears":
        c.ellipse(24, -10, 40, 36, skin, OUTLINE, 3)
        c.ellipse(60, -10, 76, 36, skin, OUTLINE, 3)
    elif kind == "whiskers":
        for y in (60, 66):
            c.line([(4, y - 4), (24, y)], BLACK, 2)
            c.line([(96, y - 4), (76, y)], BLACK, 2)
    elif kind == "stripes":
        for x0, x1 in ((44, 56), (20, 28), (72, 80)):
            c.polygon([(x0, 10), (x1, 10), ((x0 + x1) / 2, 24)], BLACK)
    elif kind == "breast":
        c.chord(22, 44, 78, 96, 0, 180, (232, 96, 40, 255))


def draw_face(c, skin=SKIN, eyes="dots", mouth="smile", extras=(), under=(), box=(8, 8, 92, 92)):
    """A round face; `under` extras go behind the head (ears), `extras` on top of it."""
    for kind in under:
        draw_extra(c, kind, skin)
    c.ellipse(*box, skin, OUTLINE, 3)
    for kind in extras:
        draw_extra(c, kind, skin)
    draw_eyes(c, eyes)
    draw_mouth(c, mouth)


def animation_frames(still, kind, count=6):
    """The frames of a simple animation of a still picture (RGBA, square)."""
    size = still.size[0]
    frames = []
    for i in range(count):
        t = math.sin(2 * math.pi * i / count)
        frame = Image.new("RGBA", still.size, (0, 0, 0, 0))
        if kind == "bounce":
            frame.alpha_composite(still, (0, int(round(-abs(t) * size / 10))))
        elif kind == "shake":
            frame.alpha_composite(still, (int(round(t * size / 14)), 0))
        elif kind == "tilt":
            frame = still.rotate(t * 12, resample=Image.BICUBIC)
        elif kind == "spin":
            frame = still.rotate(-360.0 * i / count, resample=Image.BICUBIC)
        elif kind == "pulse":
            side = max(1, int(round(size * (0.9 + 0.1 * t))))
            small = still.resize((side, side), Image.LANCZOS)
            frame.alpha_composite(small, ((size - side) // 2, (size - side) // 2))
        frames.append(frame)
    return frames
