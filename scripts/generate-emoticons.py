#!/usr/bin/python3
"""Writes the emoticon resources of the controllers library.

- emoji: the fully-qualified emoji and the components of Debian's unicode-data
  "emoji-test.txt" plus the 26 regional indicators, each rendered at 32 x 32 from
  fonts-noto-color-emoji (a drawn placeholder where the font has no single glyph for it),
  listed in "json/emoji.json";
- text emoticons: 58 codes drawn here (32 x 32 PNG, and a GIF for 56 of them written by
  ImageMagick), listed in "json/emoticon.json" (English) and one file per language;
- the SVG icons of the picker's category tabs.

Usage: scripts/generate-emoticons.py <output folder> <qrc file>
The folder is emptied first; the qrc lists every file under the prefix
"/nuvv_controllers/resources". Running it twice writes the same bytes.
"""

import multiprocessing
import os
import re
import unicodedata

from PIL import Image, ImageDraw, ImageFont

import picturekit as kit
import scriptargs
from picturekit import Canvas

EMOJI_TEST = "/usr/share/unicode/emoji/emoji-test.txt"
EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
EMOJI_FOLDER = "emoji_32x32"
ANIMATED_FOLDER = "animated"
PICTURE_SIZE = 32
FRAME_DELAY_CS = 10

# Unicode emoji groups (and the component subgroups) to catalogue categories.
GROUP_CATEGORIES = {
    "Smileys & Emotion": "People",
    "People & Body": "People",
    "Component/skin-tone": "Modifier",
    "Component/hair-style": "People",
    "Animals & Nature": "Nature",
    "Food & Drink": "Food",
    "Activities": "Activity",
    "Travel & Places": "Travel",
    "Objects": "Objects",
    "Symbols": "Symbols",
    "Flags": "Flags",
}

ZERO_WIDTH_JOINER = 0x200D
VARIATION_SELECTOR = 0xFE0F

LANGUAGES = ["ar", "de", "es", "fr", "hi", "id", "it", "ja", "ko", "ms", "pl", "pt_BR", "pt_PT",
             "ro", "ru", "th", "tr", "ur_PK", "vi", "zh_CN", "zh_TW"]

# code, file name, English name, German name, drawing, animation (None: no GIF)
TEXT_EMOTICONS = [
    (":)", "smile", "Smile", "Lächeln", ("face", "dots", "smile"), None),
    (":(", "sad", "Sad", "Traurig", ("face", "dots", "sad"), "bounce"),
    (":D", "laugh", "Big smile", "Breites Grinsen", ("face", "happy", "grin"), "bounce"),
    (";)", "wink", "Wink", "Zwinkern", ("face", "wink", "smile"), "tilt"),
    (":P", "tongue", "Tongue out", "Zunge raus", ("face", "dots", "tongue"), "shake"),
    (":O", "surprised", "Surprised", "Überrascht", ("face", "wide", "o"), "pulse"),
    (":|", "speechless", "Speechless", "Sprachlos", ("face", "dots", "flat"), None),
    ("8-)", "cool", "Cool", "Cool", ("face", "sunglasses", "smile"), "tilt"),
    ("*-)", "thinking", "Thinking", "Nachdenklich", ("face", "up", "wavy"), "tilt"),
    (":'(", "crying", "Crying", "Weinen", ("face", "tears", "sad"), "shake"),
    (":-/", "unsure", "Unsure", "Unsicher", ("face", "dots", "wavy"), "shake"),
    (":*", "kiss", "Kiss", "Kuss", ("face", "closed", "kiss", "blush"), "pulse"),
    (":$", "blush", "Blush", "Erröten", ("face", "closed", "smile", "blush"), "pulse"),
    (":@", "angry", "Angry", "Wütend", ("face", "angry", "sad", "", (236, 90, 60, 255)), "shake"),
    ("|-)", "sleepy", "Sleepy", "Müde", ("face", "sleepy", "flat"), "bounce"),
    (":x", "lipssealed", "Lips sealed", "Verschwiegen", ("face", "dots", "zip"), "shake"),
    ("(evil)", "evil", "Evil", "Böse", ("face", "angry", "grin", "horns", (170, 90, 200, 255)), "pulse"),
    ("(angel)", "angel", "Angel", "Engel", ("face", "closed", "smile", "halo"), "bounce"),
    ("(police)", "police", "Police", "Polizei", ("face", "dots", "flat", "cap"), "bounce"),
    ("(nerd)", "nerd", "Nerd", "Streber", ("face", "glasses", "teeth"), "bounce"),
    ("(sick)", "sick", "Sick", "Krank", ("face", "dots", "wavy", "", (160, 210, 90, 255)), "shake"),
    ("(sweat)", "sweat", "Sweating", "Schwitzen", ("face", "dots", "flat", "sweat"), "bounce"),
    ("(yawn)", "yawn", "Yawn", "Gähnen", ("face", "sleepy", "o"), "pulse"),
    ("(rofl)", "rofl", "Rolling on the floor laughing", "Vor Lachen am Boden", ("face", "tears", "grin"),
     "spin"),
    ("(pirate)", "pirate", "Pirate", "Pirat", ("face", "patch", "smirk"), "tilt"),
    ("(ninja)", "ninja", "Ninja", "Ninja", ("face", "mask", "flat", "", (60, 60, 70, 255)),
     "shake"),
    ("(party)", "party", "Party", "Party", ("face", "happy", "grin", "partyhat"), "bounce"),
    ("(inlove)", "inlove", "In love", "Verliebt", ("face", "hearts", "smile"), "pulse"),
    ("(wonder)", "wondering", "Wondering", "Grübeln", ("face", "up", "small_o"), "tilt"),
    ("(smirk)", "smirk", "Smirk", "Grinsen", ("face", "dots", "smirk"), "tilt"),
    ("(heart)", "heart", "Heart", "Herz", ("heart",), "pulse"),
    ("(brokenheart)", "brokenheart", "Broken heart", "Gebrochenes Herz", ("brokenheart",), "shake"),
    ("(star)", "star", "Star", "Stern", ("star",), "spin"),
    ("(sun)", "sun", "Sun", "Sonne", ("sun",), "spin"),
    ("(moon)", "moon", "Moon", "Mond", ("moon",), "tilt"),
    ("(rain)", "rain", "Rain", "Regen", ("rain",), "bounce"),
    ("(flower)", "flower", "Flower", "Blume", ("flower",), "spin"),
    ("(cake)", "cake", "Cake", "Kuchen", ("cake",), "bounce"),
    ("(coffee)", "coffee", "Coffee", "Kaffee", ("cup", (120, 70, 40, 255)), "bounce"),
    ("(T)", "tea", "Tea", "Tee", ("cup", (170, 190, 60, 255)), "bounce"),
    ("(beer)", "beer", "Beer", "Bier", ("beer",), "tilt"),
    ("(music)", "music", "Music", "Musik", ("music",), "bounce"),
    ("(gift)", "gift", "Gift", "Geschenk", ("gift",), "shake"),
    ("(yes)", "yes", "Yes", "Ja", ("yes",), "pulse"),
    ("(no)", "no", "No", "Nein", ("no",), "shake"),
    ("(bomb)", "bomb", "Bomb", "Bombe", ("bomb",), "shake"),
    ("(fire)", "fire", "Fire", "Feuer", ("fire",), "pulse"),
    ("(phone)", "phone", "Phone", "Telefon", ("phone",), "shake"),
    ("(mail)", "mail", "Mail", "Post", ("mail",), "bounce"),
    ("(time)", "time", "Time", "Uhrzeit", ("clock",), "tilt"),
    ("(idea)", "idea", "Idea", "Idee", ("idea",), "pulse"),
    ("(ghost)", "ghost", "Ghost", "Gespenst", ("ghost",), "bounce"),
    ("(robot)", "robot", "Robot", "Roboter", ("robot",), "shake"),
    ("(cat)", "cat", "Cat", "Katze", ("face", "dots", "smile", "whiskers", (240, 170, 90, 255), "cat_ears"),
     "tilt"),
    ("(dog)", "dog", "Dog", "Hund", ("face", "dots", "tongue", "", (225, 190, 140, 255), "dog_ears"), "tilt"),
    ("(bug)", "bug", "Bug", "Käfer", ("bug",), "shake"),
    ("(ok)", "ok", "OK", "OK", ("label", "OK", (60, 170, 90, 255)), "pulse"),
    ("(cash)", "cash", "Cash", "Geld", ("cash",), "pulse"),
]


def draw_symbol(c, kind, args):
    if kind == "face":
        eyes, mouth = args[0], args[1]
        extras = [args[2]] if len(args) > 2 and args[2] else []
        skin = args[3] if len(args) > 3 else kit.SKIN
        under = [args[4]] if len(args) > 4 else []
        kit.draw_face(c, skin, eyes, mouth, extras, under)
    elif kind == "heart":
        c.polygon(kit.heart_points(50, 52, 90), kit.RED, kit.OUTLINE, 3)
    elif kind == "brokenheart":
        c.polygon(kit.heart_points(50, 52, 90), kit.RED, kit.OUTLINE, 3)
        c.line([(50, 22), (42, 40), (56, 54), (44, 70), (50, 90)], kit.WHITE, 5)
    elif kind == "star":
        c.polygon(kit.star_points(50, 52, 46, 20), kit.GOLD, kit.OUTLINE, 3)
    elif kind == "sun":
        c.polygon(kit.star_points(50, 50, 48, 30, 12), kit.ORANGE)
        c.circle(50, 50, 28, kit.GOLD, kit.OUTLINE, 3)
    elif kind == "moon":
        c.circle(50, 50, 40, kit.GOLD, kit.OUTLINE, 3)
        c.circle(68, 38, 34, (0, 0, 0, 0))
    elif kind == "rain":
        for x in (30, 50, 70):
            c.line([(x, 66), (x - 6, 90)], kit.BLUE, 5)
        c.circle(36, 44, 20, (220, 225, 235, 255), kit.GREY, 3)
        c.circle(62, 38, 24, (220, 225, 235, 255), kit.GREY, 3)
        c.rect(20, 44, 82, 64, (220, 225, 235, 255), radius=10)
    elif kind == "flower":
        for i in range(6):
            x, y = kit.star_points(50, 50, 28, 28, 3)[i]
            c.circle(x, y, 18, kit.PINK, kit.OUTLINE, 2)
        c.circle(50, 50, 16, kit.GOLD, kit.OUTLINE, 2)
    elif kind == "cake":
        c.rect(14, 50, 86, 90, (240, 200, 160, 255), kit.OUTLINE, 3, radius=6)
        c.rect(14, 50, 86, 62, kit.PINK, kit.OUTLINE, 3, radius=6)
        c.rect(46, 22, 54, 50, kit.BLUE)
        c.ellipse(44, 8, 56, 24, kit.ORANGE)
    elif kind == "cup":
        c.arc(62, 40, 92, 70, 270, 90, kit.OUTLINE, 6)
        c.rect(12, 34, 72, 88, kit.WHITE, kit.OUTLINE, 3, radius=10)
        c.rect(18, 40, 66, 52, args[0])
        for x in (30, 48):
            c.line([(x, 8), (x + 4, 18), (x, 28)], kit.GREY, 3)
    elif kind == "beer":
        c.arc(60, 36, 92, 72, 270, 90, kit.OUTLINE, 6)
        c.rect(14, 26, 70, 92, kit.GOLD, kit.OUTLINE, 3, radius=6)
        c.ellipse(10, 12, 74, 36, kit.WHITE, kit.GREY, 2)
    elif kind == "music":
        c.line([(40, 78), (40, 14), (76, 8), (76, 68)], kit.BLACK, 6)
        c.ellipse(20, 66, 44, 90, kit.BLACK)
        c.ellipse(56, 56, 80, 80, kit.BLACK)
    elif kind == "gift":
        c.rect(12, 40, 88, 92, kit.RED, kit.OUTLINE, 3, radius=4)
        c.rect(8, 28, 92, 44, kit.RED, kit.OUTLINE, 3, radius=4)
        c.rect(44, 28, 56, 92, kit.GOLD)
        c.ellipse(28, 12, 50, 30, None, kit.GOLD, 5)
        c.ellipse(50, 12, 72, 30, None, kit.GOLD, 5)
    elif kind == "yes":
        c.circle(50, 50, 44, kit.GREEN, kit.OUTLINE, 3)
        c.line([(28, 50), (44, 66), (74, 34)], kit.WHITE, 10)
    elif kind == "no":
        c.circle(50, 50, 44, kit.RED, kit.OUTLINE, 3)
        c.line([(32, 32), (68, 68)], kit.WHITE, 10)
        c.line([(68, 32), (32, 68)], kit.WHITE, 10)
    elif kind == "bomb":
        c.line([(62, 30), (74, 14), (86, 12)], kit.BROWN, 4)
        c.polygon(kit.star_points(88, 10, 10, 4, 6), kit.ORANGE)
        c.circle(44, 58, 36, kit.BLACK)
        c.circle(32, 46, 8, (110, 110, 120, 255))
    elif kind == "fire":
        c.polygon([(50, 4), (78, 44), (84, 70), (70, 92), (30, 92), (16, 70), (24, 44), (38, 54)], kit.ORANGE,
                  kit.RED, 3)
        c.polygon([(50, 44), (64, 66), (62, 90), (38, 90), (36, 66)], kit.GOLD)
    elif kind == "phone":
        c.rect(26, 6, 74, 94, kit.BLACK, radius=8)
        c.rect(31, 16, 69, 78, (120, 190, 240, 255))
        c.circle(50, 86, 4, kit.GREY)
    elif kind == "mail":
        c.rect(6, 22, 94, 80, kit.WHITE, kit.OUTLINE, 3, radius=4)
        c.line([(8, 24), (50, 56), (92, 24)], kit.OUTLINE, 4)
    elif kind == "clock":
        c.circle(50, 50, 44, kit.WHITE, kit.OUTLINE, 4)
        c.line([(50, 50), (50, 18)], kit.BLACK, 5)
        c.line([(50, 50), (72, 60)], kit.BLACK, 5)
    elif kind == "idea":
        c.circle(50, 40, 32, kit.GOLD, kit.OUTLINE, 3)
        c.rect(36, 66, 64, 92, kit.GREY, kit.OUTLINE, 3, radius=4)
        c.line([(38, 76), (62, 76)], kit.OUTLINE, 3)
    elif kind == "ghost":
        c.polygon([(14, 92), (14, 44), (20, 20), (50, 6), (80, 20), (86, 44), (86, 92), (74, 82), (62, 92),
                   (50, 82), (38, 92), (26, 82)], kit.WHITE, kit.GREY, 3)
        kit.draw_eyes(c, "dots", cy=40)
        kit.draw_mouth(c, "o", cy=56)
    elif kind == "robot":
        c.line([(50, 16), (50, 4)], kit.GREY, 4)
        c.circle(50, 4, 4, kit.RED)
        c.rect(12, 16, 88, 88, (190, 200, 210, 255), kit.OUTLINE, 3, radius=10)
        kit.draw_eyes(c, "wide", cy=44)
        kit.draw_mouth(c, "teeth", cy=64)
    elif kind == "bug":
        c.circle(50, 22, 14, kit.BLACK)
        c.circle(50, 56, 38, kit.RED, kit.OUTLINE, 3)
        c.line([(50, 20), (50, 94)], kit.BLACK, 3)
        for x, y in ((34, 46), (66, 46), (30, 70), (70, 70)):
            c.circle(x, y, 7, kit.BLACK)
    elif kind == "label":
        c.circle(50, 50, 44, args[1], kit.OUTLINE, 3)
        c.text(50, 52, args[0], 40, kit.WHITE)
    elif kind == "cash":
        c.rect(4, 24, 96, 76, (120, 200, 120, 255), (40, 110, 50, 255), 4, radius=6)
        c.circle(50, 50, 18, (90, 170, 90, 255))
        c.text(50, 51, "$", 30, kit.WHITE)


def text_emoticon_picture(drawing, size):
    c = Canvas(size)
    draw_symbol(c, drawing[0], drawing[1:])
    return c.result()


def write_text_emoticons(out):
    folder = os.path.join(out, "emoticons", ANIMATED_FOLDER)
    catalogues = {"": {}, "de": {}}
    animations = []
    for order, (code, file_name, english, german, drawing, animation) in enumerate(TEXT_EMOTICONS, 1):
        still = text_emoticon_picture(drawing, PICTURE_SIZE)
        kit.write_png(os.path.join(folder, file_name + ".png"), still)
        animated = ""
        if animation:
            animated = file_name + ".gif"
            big = text_emoticon_picture(drawing, PICTURE_SIZE * 2)
            frames = [f.resize((PICTURE_SIZE, PICTURE_SIZE), Image.LANCZOS)
                      for f in kit.animation_frames(big, animation)]
            animations.append((os.path.join(folder, animated), frames, FRAME_DELAY_CS))
        for language, name in (("", english), ("de", german)):
            catalogues[language][code] = {"name": name, "category": "Emoticons", "order": order,
                                          "shortname": code, "image": file_name + ".png",
                                          "animatedImage": animated}
    kit.write_gifs(animations)
    json_folder = os.path.join(out, "emoticons", "json")
    kit.write_json(os.path.join(json_folder, "emoticon.json"), catalogues[""])
    for language in LANGUAGES:
        kit.write_json(os.path.join(json_folder, "emoticon_%s.json" % language),
                       catalogues.get(language, catalogues[""]))


def emoji_entries():
    """(code points, name, category) of every catalogued emoji, in the file's order."""
    entries = []
    group = subgroup = ""
    with open(EMOJI_TEST, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# group:"):
                group = line.split(":", 1)[1].strip()
            elif line.startswith("# subgroup:"):
                subgroup = line.split(":", 1)[1].strip()
            elif not line.startswith("#") and ";" in line:
                codes, rest = line.split(";", 1)
                status = rest.split("#", 1)[0].strip()
                if status not in ("fully-qualified", "component"):
                    continue
                # "# <emoji> E<version> <name>"
                name = rest.split("#", 1)[1].strip().split(" ", 2)[2]
                category = GROUP_CATEGORIES.get(group) or GROUP_CATEGORIES[group + "/" + subgroup]
                entries.append(([int(c, 16) for c in codes.split()], name, category))
    for letter in range(26):
        code = 0x1F1E6 + letter
        entries.append(([code], unicodedata.name(chr(code)).lower(), "Regional"))
    return entries


def emoji_key(code_points):
    return "-".join("%x" % c for c in code_points)


def emoji_file_name(code_points):
    if ZERO_WIDTH_JOINER in code_points:
        code_points = [c for c in code_points if c not in (ZERO_WIDTH_JOINER, VARIATION_SELECTOR)]
    return emoji_key(code_points) + ".png"


def short_name(name):
    ascii_name = unicodedata.normalize("NFKD", name).encode("ascii", "ignore").decode("ascii").lower()
    return ":%s:" % re.sub(r"[^0-9a-z]+", "_", ascii_name).strip("_")


_font = None


def _load_font():
    global _font
    _font = ImageFont.truetype(EMOJI_FONT, 109, layout_engine=ImageFont.Layout.RAQM)


def placeholder_png():
    c = Canvas(PICTURE_SIZE)
    c.rect(6, 6, 94, 94, (235, 235, 235, 255), kit.GREY, 5, radius=16)
    c.text(50, 52, "?", 60, kit.GREY)
    return kit.png_bytes(c.result())


def render_emoji(code_points):
    """The 32 x 32 PNG of one emoji, or None when the font has no single glyph for it."""
    text = "".join(chr(c) for c in code_points)
    glyph = Image.new("RGBA", (400, 136))
    ImageDraw.Draw(glyph).text((0, 4), text, font=_font, embedded_color=True)
    box = glyph.getbbox()
    if box is None or box[2] > 136:
        return None
    return kit.png_bytes(glyph.crop((0, 0, 136, 136)).resize((PICTURE_SIZE, PICTURE_SIZE), Image.LANCZOS))


def write_emoji(out):
    entries = emoji_entries()
    workers = max(1, len(os.sched_getaffinity(0)))
    with multiprocessing.Pool(workers, initializer=_load_font) as pool:
        pictures = pool.map(render_emoji, [e[0] for e in entries], chunksize=64)
    placeholder = placeholder_png()
    catalogue = {}
    files = set()
    folder = os.path.join(out, "emoticons", EMOJI_FOLDER)
    for order, ((code_points, name, category), picture) in enumerate(zip(entries, pictures), 1):
        key = emoji_key(code_points)
        file_name = emoji_file_name(code_points)
        if file_name in files:
            raise SystemExit("two emoji share the picture " + file_name)
        files.add(file_name)
        kit.write_bytes(os.path.join(folder, file_name), picture or placeholder)
        catalogue[key] = {"name": name[0].upper() + name[1:], "category": category, "order": order,
                          "shortname": short_name(name), "image": file_name, "animatedImage": ""}
    kit.write_json(os.path.join(out, "emoticons", "json", "emoji.json"), catalogue)


# Tab icons: 24 x 24 grey line drawings.
CATEGORY_ICONS = {
    "recent": '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 3"/>',
    "zubb": '<circle cx="12" cy="12" r="9"/><path d="M8 14c2 3 6 3 8 0"/><path d="M9 9h.01M15 9h.01"/>',
    "people": '<circle cx="12" cy="8" r="4"/><path d="M4 21c0-5 4-7 8-7s8 2 8 7"/>',
    "nature": '<path d="M5 19C5 9 11 5 20 4c0 9-4 15-14 15z"/><path d="M5 19l8-8"/>',
    "food": '<path d="M12 7c-4-3-9 0-8 6 1 5 4 8 8 7 4 1 7-2 8-7 1-6-4-9-8-6z"/><path d="M12 7c0-2 1-3 3-4"/>',
    "activity": '<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"/>',
    "travel": '<path d="M3 14l18-8-6 15-3-6z"/>',
    "objects": '<path d="M9 18h6M10 21h4M12 3a6 6 0 0 0-4 10c1 1 1 2 1 3h6c0-1 0-2 1-3a6 6 0 0 0-4-10z"/>',
    "symbols": '<path d="M12 20S3 14 3 8.5A4.5 4.5 0 0 1 12 6a4.5 4.5 0 0 1 9 2.5C21 14 12 20 12 20z"/>',
    "flags": '<path d="M5 21V4M5 4h12l-2 4 2 4H5"/>',
}


def write_category_icons(out):
    for name, body in CATEGORY_ICONS.items():
        kit.write_text(os.path.join(out, "emoticons", "category_icons", name + ".svg"),
                       kit.svg_icon(body, "#7a7a7a"))


def main():
    out, qrc = scriptargs.arguments(__doc__, 2)
    kit.fresh_folder(out)
    write_emoji(out)
    write_text_emoticons(out)
    write_category_icons(out)
    kit.write_qrc(out, "/nuvv_controllers/resources", qrc)


if __name__ == "__main__":
    main()
