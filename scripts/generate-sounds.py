#!/usr/bin/env python3
"""Writes the 19 alert sounds of the client: short tones, raw 16-bit little-endian mono
PCM at 16000 Hz, one file per alert, named as the client looks them up.

Usage: scripts/generate-sounds.py <sounds folder>
"""
import math
import os
import struct

import scriptargs

RATE = 16000
VOLUME = 0.3

# File name, then the notes as (frequency in Hz, milliseconds); frequency 0 is a pause.
SOUNDS = [
    ("login_1.pcm", [(523, 120), (659, 120), (784, 200)]),
    ("friend_online.pcm", [(784, 100), (988, 150)]),
    ("message_received_1.pcm", [(880, 90), (0, 40), (1175, 120)]),
    ("call_connecting.pcm", [(440, 300), (0, 700)]),
    ("call_failed.pcm", [(494, 200), (392, 200), (330, 300)]),
    ("call_rejected.pcm", [(392, 250), (0, 100), (392, 250)]),
    ("call_ended.pcm", [(659, 150), (523, 250)]),
    ("call_on_hold.pcm", [(587, 200), (0, 800)]),
    ("calling.pcm", [(425, 1000), (0, 2000)]),
    ("incoming_call.pcm", [(659, 200), (784, 200), (659, 200), (784, 200), (0, 1200)]),
    ("secondary_call.pcm", [(988, 150), (0, 150), (988, 150), (0, 1550)]),
    ("credit_added.pcm", [(659, 100), (784, 100), (1047, 200)]),
    ("earnings_received.pcm", [(784, 100), (1047, 100), (1319, 200)]),
    ("file_received.pcm", [(698, 120), (880, 180)]),
    ("file_transfer_failed.pcm", [(440, 150), (349, 250)]),
    ("friend_request_received.pcm", [(523, 100), (784, 100), (523, 150)]),
    ("network_increased.pcm", [(587, 100), (740, 100), (880, 200)]),
    ("update_available.pcm", [(880, 150), (1109, 150), (1319, 200)]),
    ("picture_taken.pcm", [(2000, 30), (0, 30), (1500, 60)]),
]


def tone(frequency, milliseconds):
    count = RATE * milliseconds // 1000
    fade = min(count // 2, RATE // 200)  # 5 ms ramps keep the edges from clicking
    samples = []
    for i in range(count):
        level = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
        value = math.sin(2 * math.pi * frequency * i / RATE) * VOLUME * level if frequency else 0.0
        samples.append(int(value * 32767))
    return struct.pack("<%dh" % count, *samples)


def main():
    folder, = scriptargs.arguments(__doc__, 1)
    os.makedirs(folder, exist_ok=True)
    for name, notes in SOUNDS:
        with open(os.path.join(folder, name), "wb") as out:
            for frequency, milliseconds in notes:
                out.write(tone(frequency, milliseconds))


if __name__ == "__main__":
    main()
