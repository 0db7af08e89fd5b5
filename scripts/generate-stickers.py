#!/usr/bin/python3
"""Writes the sticker resources of the controllers library.

Eleven sticker sets drawn here (144 x 144 PNG; the animated set as GIFs written by
ImageMagick), their catalogues "stickers/json/<language>/stickers_category_<set>.json" in
20 language folders (German titles for "de", English elsewhere; four folders without the
animated set), the category button icons of each set, the two icons of the recent
stickers and "stickers/empty_sticker_unknown.png", the picture on which the client writes
that a sticker needs an update.

Usage: scripts/generate-stickers.py <output folder> <qrc file>
The folder is emptied first; the qrc lists every file under the prefix
"/nuvv_controllers/resources". Running it twice writes the same bytes.
"""

import os

import picturekit as kit
import scriptargs
from picturekit import Canvas

STICKER_SIZE = 144
FRAME_DELAY_CS = 12
RESOURCE_ROOT = "/nuvv_controllers/resources/stickers/"

LANGUAGES = ["ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "ms", "pl", "pt_BR", "pt_PT", "ro",
             "ru", "tr", "ur_PK", "vi", "zh_CN"]
WITHOUT_ANIMATED = {"ar", "hi", "ur_PK", "vi"}

# Moods: English adjective, German stem (declined below), face drawing (eyes, mouth, extras).
MOODS = [
    ("Happy", "fröhlich", "dots", "smile", ()),
    ("Laughing", "lachend", "happy", "grin", ()),
    ("Winking", "zwinkernd", "wink", "smile", ()),
    ("Surprised", "überrascht", "wide", "o", ()),
    ("Sad", "traurig", "dots", "sad", ()),
    ("Sleepy", "müde", "sleepy", "flat", ()),
    ("Angry", "wütend", "angry", "sad", ()),
    ("Loving", "verliebt", "hearts", "smile", ()),
    ("Cool", "cool", "sunglasses", "smile", ()),
    ("Crying", "weinend", "tears", "sad", ()),
    ("Thinking", "nachdenklich", "up", "wavy", ()),
    ("Shy", "schüchtern", "closed", "smile", ("blush",)),
    ("Silly", "albern", "dots", "tongue", ()),
    ("Kissing", "küssend", "closed", "kiss", ("blush",)),
    ("Partying", "feiernd", "happy", "grin", ("partyhat",)),
]

GERMAN_ENDINGS = {"m": "er", "f": "e", "n": "es", "pl": "e"}


def mood_title(mood, english_noun, german_noun, gender):
    english, german = mood[0], mood[1]
    return ("%s %s" % (english, english_noun.lower()),
            "%s%s %s" % (german[0].upper() + german[1:], GERMAN_ENDINGS[gender], german_noun))


def animal(skin, under=(), extras=(), mouth=None):
    """A face sticker drawing for each mood."""
    def draw(c, mood):
        kit.draw_face(c, skin, mood[2], mouth or mood[3], list(extras) + list(mood[4]), under,
                      box=(10, 14, 90, 94))
    return draw


def pair(left, right):
    """Two faces side by side."""
    def draw(c, mood):
        for offset, skin in ((-24, left), (24, right)):
            sub = Canvas(c.size)
            kit.draw_face(sub, skin, mood[2], mood[3], list(mood[4]), ())
            small = sub.image.resize((sub.image.size[0] * 3 // 5,) * 2)
            x = int((c.image.size[0] - small.size[0]) / 2 + offset * c.scale)
            c.image.alpha_composite(small, (x, int(c.image.size[1] * 0.25)))
    return draw


def word(text, colour):
    def draw(c, _):
        c.rect(6, 14, 94, 74, colour, kit.OUTLINE, 3, radius=18)
        c.polygon([(24, 72), (20, 94), (44, 72)], colour, kit.OUTLINE, 3)
        c.rect(26, 66, 42, 75, colour)
        c.text(50, 45, text, 30 if len(text) <= 4 else 22, kit.WHITE)
    return draw


def god(colour, symbol):
    def draw(c, mood):
        kit.draw_face(c, colour, mood[2], mood[3], ["crown"], (), box=(12, 18, 88, 94))
        c.circle(50, 9, 6, symbol, kit.OUTLINE, 2)
    return draw


def robin(extra=()):
    def draw(c, mood):
        kit.draw_face(c, kit.BROWN, mood[2], "beak", ["breast"] + list(extra) + list(mood[4]), (),
                      box=(10, 10, 90, 94))
    return draw


def shape(kind, colour):
    def draw(c, _):
        if kind == "tree":
            c.polygon([(50, 6), (86, 80), (14, 80)], colour, kit.OUTLINE, 3)
            c.rect(42, 80, 58, 96, kit.BROWN)
        elif kind == "star":
            c.polygon(kit.star_points(50, 52, 44, 18), colour, kit.OUTLINE, 3)
        elif kind == "ball":
            c.rect(42, 6, 58, 18, kit.GOLD)
            c.circle(50, 56, 38, colour, kit.OUTLINE, 3)
            c.arc(26, 36, 74, 84, 200, 260, kit.WHITE, 5)
        elif kind == "gift":
            c.rect(14, 38, 86, 92, colour, kit.OUTLINE, 3, radius=4)
            c.rect(44, 38, 56, 92, kit.GOLD)
            c.rect(10, 28, 90, 42, colour, kit.OUTLINE, 3, radius=4)
        elif kind == "snowman":
            c.circle(50, 70, 26, kit.WHITE, kit.GREY, 3)
            c.circle(50, 30, 18, kit.WHITE, kit.GREY, 3)
            kit.draw_eyes(c, "dots", cy=28, gap=7)
            c.polygon([(50, 32), (64, 35), (50, 37)], kit.ORANGE)
        elif kind == "bell":
            c.polygon([(50, 10), (72, 30), (78, 76), (22, 76), (28, 30)], colour, kit.OUTLINE, 3)
            c.circle(50, 82, 8, kit.BROWN)
        elif kind == "candy":
            c.line([(60, 92), (60, 30)], colour, 12)
            c.arc(30, 10, 62, 42, 180, 360, colour, 12)
        elif kind == "snowflake":
            for a, b in (((50, 8), (50, 92)), ((14, 29), (86, 71)), ((14, 71), (86, 29))):
                c.line([a, b], colour, 6)
    return draw


def category(file_stem, number, enum_english, german, folder, draws, visible=True, animated=False):
    return {"stem": file_stem, "id": number, "english": enum_english, "german": german, "folder": folder,
            "draws": draws, "visible": visible, "animated": animated}


def mood_stickers(draw, english_noun, german_noun, gender, count):
    return [(mood_title(MOODS[i % len(MOODS)], english_noun, german_noun, gender), draw,
             MOODS[i % len(MOODS)]) for i in range(count)]


CAT = (240, 170, 90, 255)
TIGER = (245, 150, 40, 255)
MOUSE = (170, 170, 180, 255)

WORDS = [("Hi!", "Hallo!", kit.BLUE), ("OK", "OK", kit.GREEN), ("LOL", "LOL", kit.ORANGE),
         ("Wow", "Wow", kit.PURPLE), ("Yes", "Ja", kit.GREEN), ("No", "Nein", kit.RED),
         ("Thanks", "Danke", kit.BLUE), ("Bye", "Tschüss", kit.PURPLE), ("Cool", "Cool", kit.BLUE),
         ("Love", "Liebe", kit.RED), ("Sorry", "Entschuldigung", kit.GREY), ("Yay", "Juhu", kit.ORANGE),
         ("Hugs", "Umarmung", kit.PINK), ("Oops", "Hoppla", kit.ORANGE), ("Hey", "Hey", kit.GREEN)]

GODS = [("Sun god", "Sonnengott", kit.GOLD), ("Moon god", "Mondgott", (220, 220, 240, 255)),
        ("Sea god", "Meeresgott", kit.BLUE), ("Sky god", "Himmelsgott", (150, 200, 250, 255)),
        ("Thunder god", "Donnergott", kit.PURPLE), ("Fire god", "Feuergott", kit.RED),
        ("Earth god", "Erdgott", kit.BROWN), ("Wind god", "Windgott", (200, 230, 230, 255)),
        ("Rain god", "Regengott", (90, 130, 200, 255)), ("Snow god", "Schneegott", kit.WHITE),
        ("Forest god", "Waldgott", kit.GREEN), ("Star god", "Sternengott", kit.ORANGE),
        ("Night god", "Nachtgott", (60, 60, 110, 255))]

CHRISTMAS = [("Christmas tree", "Weihnachtsbaum", "tree", kit.GREEN), ("Star", "Stern", "star", kit.GOLD),
             ("Red bauble", "Rote Kugel", "ball", kit.RED), ("Blue bauble", "Blaue Kugel", "ball", kit.BLUE),
             ("Gold bauble", "Goldene Kugel", "ball", kit.GOLD), ("Present", "Geschenk", "gift", kit.RED),
             ("Green present", "Grünes Geschenk", "gift", kit.GREEN), ("Snowman", "Schneemann", "snowman", None),
             ("Bell", "Glocke", "bell", kit.GOLD), ("Silver bell", "Silberne Glocke", "bell", kit.GREY),
             ("Candy cane", "Zuckerstange", "candy", kit.RED), ("Snowflake", "Schneeflocke", "snowflake",
                                                               kit.BLUE),
             ("Purple bauble", "Lila Kugel", "ball", kit.PURPLE), ("Pink present", "Rosa Geschenk", "gift",
                                                                   kit.PINK),
             ("Golden star", "Goldener Stern", "star", kit.ORANGE), ("Ice flake", "Eiskristall", "snowflake",
                                                                     kit.GREY)]

BABIES = [("Chick", "Küken", "n", animal(kit.GOLD, mouth="beak")),
          ("Bunny", "Häschen", "n", animal(kit.WHITE, ("bunny_ears",))),
          ("Cub", "Bärchen", "n", animal(kit.BROWN, ("round_ears",))),
          ("Piglet", "Ferkel", "n", animal(kit.PINK, ("round_ears",), mouth="snout")),
          ("Kitten", "Kätzchen", "n", animal(CAT, ("cat_ears",), ("whiskers",))),
          ("Puppy", "Hündchen", "n", animal((225, 190, 140, 255), ("dog_ears",)))]

ANIMATED = [("Bouncing robin", "Hüpfendes Rotkehlchen", robin(), "bounce"),
            ("Beating heart", "Klopfendes Herz", shape("ball", kit.RED), "pulse"),
            ("Spinning star", "Drehender Stern", shape("star", kit.GOLD), "spin"),
            ("Waving cat", "Winkende Katze", animal(CAT, ("cat_ears",), ("whiskers",)), "tilt"),
            ("Shaking present", "Wackelndes Geschenk", shape("gift", kit.RED), "shake")]


def sets():
    """Every sticker set with its stickers: ((English title, German title), draw, mood)."""
    return [
        category("christmas", 9, "Christmas", "Weihnachten", "christmas",
                 [((e, g), shape(k, col), MOODS[0]) for e, g, k, col in CHRISTMAS], visible=False),
        category("words", 5, "Words", "Wörter", "words", [((e, g), word(e, col), MOODS[0]) for e, g, col in WORDS]),
        category("gods", 8, "Gods", "Götter", "gods",
                 [((e, g), god(col, col), MOODS[i % len(MOODS)]) for i, (e, g, col) in enumerate(GODS)]),
        category("tigers", 7, "Tigers", "Tiger", "tigers",
                 mood_stickers(animal(TIGER, ("cat_ears",), ("stripes", "whiskers")), "Tiger", "Tiger", "m", 20)),
        category("cat_and_mouse", 4, "Cat and mouse", "Katz und Maus", "cat_and_mouse",
                 [mood_title(MOODS[i // 2], *(("Cat", "Katze", "f") if i % 2 == 0 else ("Mouse", "Maus", "f")))
                  for i in range(11)]),
        category("baby_animals", 3, "Baby animals", "Tierkinder", "baby_animals",
                 [(mood_title(MOODS[i // len(BABIES)], *BABIES[i % len(BABIES)][:3]), BABIES[i % len(BABIES)][3],
                   MOODS[i // len(BABIES)]) for i in range(18)]),
        category("best_friends", 6, "Best friends", "Beste Freunde", "best_friends",
                 mood_stickers(pair(kit.SKIN, (250, 190, 150, 255)), "Friends", "Freunde", "pl", 29)),
        category("dogs", 2, "Dogs", "Hunde", "dogs",
                 mood_stickers(animal((225, 190, 140, 255), ("dog_ears",)), "Dog", "Hund", "m", 9)),
        category("cats", 1, "Cats", "Katzen", "cats",
                 mood_stickers(animal(CAT, ("cat_ears",), ("whiskers",)), "Cat", "Katze", "f", 10)),
        category("robinnuvv", 0, "RobinNuvv", "RobinNuvv", "robin_stickers",
                 mood_stickers(robin(), "Robin", "Rotkehlchen", "n", 15)
                 + mood_stickers(robin(("cap",)), "Robin in uniform", "Rotkehlchen in Uniform", "n", 14)),
        category("animated", 10, "Animated", "Animiert", "animated",
                 [((e, g), draw, MOODS[0], motion) for e, g, draw, motion in ANIMATED], visible=False,
                 animated=True),
    ]


def cat_and_mouse_draw(index):
    return (animal(CAT, ("cat_ears",), ("whiskers",)) if index % 2 == 0
            else animal(MOUSE, ("mouse_ears",), ("whiskers",)))


def sticker_picture(draw, mood, size=STICKER_SIZE):
    c = Canvas(size)
    draw(c, mood)
    return c.result()


# Category buttons: a grey outline, darker under the pointer, in colour when selected.
MENU_ICONS = {
    "cats": '<circle cx="12" cy="13" r="7"/><path d="M6 9L5 3l5 3M18 9l1-6-5 3"/>',
    "dogs": '<circle cx="12" cy="12" r="7"/><path d="M6 8C3 8 2 13 4 15M18 8c3 0 4 5 2 7"/>',
    "baby_animals": '<circle cx="12" cy="13" r="7"/><circle cx="6" cy="6" r="2"/><circle cx="18" cy="6" r="2"/>',
    "cat_and_mouse": '<circle cx="8" cy="13" r="5"/><circle cx="17" cy="15" r="3"/><path d="M4 9l-1-4 4 2"/>',
    "words": '<path d="M4 5h16v10H9l-5 4z"/>',
    "best_friends": '<circle cx="9" cy="12" r="5"/><circle cx="15" cy="12" r="5"/>',
    "tigers": '<circle cx="12" cy="13" r="7"/><path d="M12 6v3M8 7l1 2M16 7l-1 2"/>',
    "gods": '<circle cx="12" cy="12" r="4"/><path d="M12 3v2M12 19v2M3 12h2M19 12h2M6 6l1.5 1.5M18 18l-1.5-1.5'
            'M6 18l1.5-1.5M18 6l-1.5 1.5"/>',
    "christmas": '<path d="M12 3l7 14H5zM12 17v4"/>',
    "robin_stickers": '<circle cx="11" cy="12" r="7"/><path d="M18 11l4 1-4 1"/>',
    "animated": '<circle cx="12" cy="12" r="9"/><path d="M10 8l6 4-6 4z"/>',
}
ICON_COLOURS = {"normal": "#8a8a8a", "hover": "#4a4a4a", "active": "#e8452c"}
RECENTS_ICON = '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 3"/>'


def qrc_url(folder, name):
    return "qrc:" + RESOURCE_ROOT + folder + "/" + name


def write_set(out, entry, animations):
    folder = os.path.join(out, "stickers", entry["folder"])
    for state, colour in ICON_COLOURS.items():
        kit.write_text(os.path.join(folder, "menu_icons", "%s_%s.svg" % (entry["folder"], state)),
                       kit.svg_icon(MENU_ICONS[entry["folder"]], colour))
    stickers = {"": [], "de": []}
    for number, sticker in enumerate(entry["draws"]):
        if entry["stem"] == "cat_and_mouse":
            titles, draw, mood = sticker, cat_and_mouse_draw(number), MOODS[number // 2]
        else:
            titles, draw, mood = sticker[0], sticker[1], sticker[2]
        if entry["animated"]:
            name = "sticker_%d_%d.gif" % (entry["id"], number)
            frames = kit.animation_frames(sticker_picture(draw, mood), sticker[3], 8)
            animations.append((os.path.join(folder, name), frames, FRAME_DELAY_CS))
        else:
            name = "sticker_%d_%d.png" % (entry["id"], number)
            kit.write_png(os.path.join(folder, name), sticker_picture(draw, mood))
        for language, title in (("", titles[0]), ("de", titles[1])):
            stickers[language].append({"id": number, "url": qrc_url(entry["folder"], name), "title": title})
    icons = {state: qrc_url(entry["folder"], "menu_icons/%s_%s.svg" % (entry["folder"], state))
             for state in ICON_COLOURS}
    for language in LANGUAGES:
        if entry["animated"] and language in WITHOUT_ANIMATED:
            continue
        german = language == "de"
        catalogue = {
            "id": entry["id"],
            "name": entry["german"] if german else entry["english"],
            "description": "",
            "url": icons["normal"],
            "activeUrl": icons["active"],
            "hoverUrl": icons["hover"],
            "visible": entry["visible"],
            "animated": entry["animated"],
            "stickers": stickers["de" if german else ""],
        }
        kit.write_json(os.path.join(out, "stickers", "json", language,
                                    "stickers_category_%s.json" % entry["stem"]), catalogue)


def write_unknown_sticker(out):
    """The card on which the client writes "Update to see this sticker" (below y 70)."""
    c = Canvas(STICKER_SIZE)
    c.rect(3, 3, 97, 97, (245, 245, 245, 255), (200, 200, 200, 255), 2, radius=12)
    c.text(50, 26, "?", 34, (200, 200, 200, 255))
    kit.write_png(os.path.join(out, "stickers", "empty_sticker_unknown.png"), c.result())


def main():
    out, qrc = scriptargs.arguments(__doc__, 2)
    kit.fresh_folder(out)
    animations = []
    for entry in sets():
        write_set(out, entry, animations)
    kit.write_gifs(animations)
    write_unknown_sticker(out)
    kit.write_text(os.path.join(out, "recents_white.svg"), kit.svg_icon(RECENTS_ICON, "#ffffff"))
    kit.write_text(os.path.join(out, "recents_color.svg"), kit.svg_icon(RECENTS_ICON, ICON_COLOURS["active"]))
    kit.write_qrc(out, "/nuvv_controllers/resources", qrc)


if __name__ == "__main__":
    main()
