#!/usr/bin/python3
"""Draws the advertising view's six placeholder banners (728x90) into
nuvv_gui/mainwindow/zubbcast/resources, where they are kept with the sources.

Run again after changing a slide.

Usage: /usr/bin/python3 scripts/generate-ad-slides.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw, ImageFont  # noqa: E402

import picturekit as kit  # noqa: E402
import scriptargs  # noqa: E402

WIDTH, HEIGHT = 728, 90
REGULAR_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# file name, background, accent, headline, line below
SLIDES = [
    ("slide_1_4_en.png", (35, 39, 47), (116, 195, 26), "Talk, chat and earn ZubbCoins",
     "Every call and every message of your network pays. Find out how."),
    ("slide_1_4_jp.png", (35, 39, 47), (116, 195, 26), "Hanashite, kasegou: ZubbCoins",
     "Tsuwa to messeji de ZubbCoins ga tamarimasu."),
    ("slide_2.png", (29, 78, 137), (255, 196, 76), "Invite your friends",
     "A bigger network earns more: share your invitation link."),
    ("slide_3.png", (122, 32, 74), (255, 255, 255), "Do good every day",
     "Keep your streak and give to a cause with one click."),
    ("slide_5.png", (17, 94, 89), (255, 196, 76), "Call any phone for less",
     "Low rates to mobiles and landlines in every country."),
    ("slide_6.png", (74, 52, 20), (240, 190, 40), "Cash out your earnings",
     "Turn your ZubbCoins into your own currency."),
]


def draw_slide(background, accent, headline, line):
    scale = kit.OVERSAMPLE
    image = Image.new("RGBA", (WIDTH * scale, HEIGHT * scale), background + (255,))
    draw = ImageDraw.Draw(image)
    # A coin on the left, the texts beside it, a button on the right.
    draw.ellipse([18 * scale, 15 * scale, 78 * scale, 75 * scale], fill=accent + (255,))
    draw.ellipse([28 * scale, 25 * scale, 68 * scale, 65 * scale], outline=background + (255,), width=3 * scale)
    bold = ImageFont.truetype(kit.BOLD_FONT, 26 * scale)
    regular = ImageFont.truetype(REGULAR_FONT, 14 * scale)
    draw.text((96 * scale, 18 * scale), headline, font=bold, fill=(255, 255, 255, 255))
    draw.text((96 * scale, 56 * scale), line, font=regular, fill=(225, 227, 230, 255))
    draw.rounded_rectangle([600 * scale, 27 * scale, 708 * scale, 63 * scale], radius=18 * scale,
                           fill=accent + (255,))
    more = ImageFont.truetype(kit.BOLD_FONT, 15 * scale)
    draw.text((654 * scale, 45 * scale), "More", font=more, fill=background + (255,), anchor="mm")
    return image.resize((WIDTH, HEIGHT), Image.LANCZOS)


def main():
    scriptargs.arguments(__doc__, 0)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "nuvv_gui", "mainwindow", "zubbcast", "resources")
    os.makedirs(folder, exist_ok=True)
    for name, background, accent, headline, line in SLIDES:
        kit.write_png(os.path.join(folder, name), draw_slide(background, accent, headline, line), colors=128)


if __name__ == "__main__":
    main()
