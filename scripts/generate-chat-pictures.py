#!/usr/bin/python3
"""Writes the timeline's drawn animation: "resources/loading.gif", the spinner a GIF row
shows while its file downloads (48 x 48, twelve frames, endless).

Usage: scripts/generate-chat-pictures.py <output folder> <qrc file>
The folder is emptied first; the qrc lists it under the prefix "/nuvv_gui/chat_v2".
Running it twice writes the same bytes.
"""

import os

import picturekit as kit
import scriptargs
from picturekit import Canvas

SIZE = 48
FRAMES = 12
DELAY_CS = 8
ACCENT = (166, 51, 123, 255)


def spinner_frame(step):
    c = Canvas(SIZE)
    c.circle(50, 50, 34, None, outline=(225, 225, 225, 255), w=10)
    start = step * 360 // FRAMES - 90
    c.arc(16, 16, 84, 84, start, start + 100, ACCENT, w=10)
    return c.result()


def main():
    folder, qrc = scriptargs.arguments(__doc__, 2)
    kit.fresh_folder(folder)
    kit.write_gifs([(os.path.join(folder, "resources", "loading.gif"),
                     [spinner_frame(i) for i in range(FRAMES)], DELAY_CS)])
    kit.write_qrc(folder, "/nuvv_gui/chat_v2", qrc)


if __name__ == "__main__":
    main()
