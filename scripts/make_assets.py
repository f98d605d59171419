#!/usr/bin/env python3
"""Draws the demo game's pictures and synthesises its sound effects, with nothing but the
Python standard library, into data/ (or the directory given as the only argument).

Pictures are RGBA PNG files drawn by supersampling simple shapes; sounds are 16-bit mono WAV
files made of sine sweeps, arpeggios and filtered noise. Every run writes the same pixels and
the same samples, so the committed files can always be checked against this script.
"""
import array
import math
import os
import random
import struct
import sys
import wave
import zlib

RATE = 22050
SUPERSAMPLE = 4


# ----- Pictures -----

def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first, components 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw.extend((r, g, b, a))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def render(size, shade):
    """A size x size picture; shade(x, y) gives (r, g, b, a) floats 0..1 or None (transparent)
    at a point in pixel units. Each pixel averages SUPERSAMPLE^2 samples, colours weighted by
    their coverage, so edges are smooth and transparent edges carry no dark fringe."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    c = shade(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    if c is None:
                        continue
                    r += c[0] * c[3]
                    g += c[1] * c[3]
                    b += c[2] * c[3]
                    a += c[3]
            if a > 0:
                r, g, b = r / a, g / a, b / a
            a /= n * n
            row.append(tuple(int(round(clamp(v) * 255)) for v in (r, g, b, a)))
        rows.append(row)
    return rows


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def ship_shade(x, y):
    # A delta-winged ship pointing up, 64 x 64: hull, wings, cockpit and two engine glows.
    hull = [(32, 3), (41, 30), (42, 52), (32, 58), (22, 52), (23, 30)]
    wing_l = [(24, 30), (4, 52), (6, 58), (24, 50)]
    wing_r = [(40, 30), (60, 52), (58, 58), (40, 50)]
    for ex in (26, 38):  # engine glow below the hull
        d = math.hypot(x - ex, (y - 59) * 0.8)
        if d < 4.5:
            t = d / 4.5
            return (1.0, 0.75 - 0.4 * t, 0.25 * (1 - t), 1.0 - t * t)
    if inside_polygon(x, y, hull):
        if math.hypot((x - 32) * 1.6, y - 24) < 8:  # cockpit
            glint = 1.0 - clamp(math.hypot(x - 30, y - 20) / 5)
            return (0.2 + 0.7 * glint, 0.7 + 0.3 * glint, 1.0, 1.0)
        light = 0.75 + 0.25 * clamp((32 - x) / 10 + 0.5) - 0.2 * clamp((y - 40) / 18)
        stripe = abs(x - 32) < 1.5 and y > 34
        if stripe:
            return (0.95, 0.35, 0.2, 1.0)
        return (0.78 * light, 0.84 * light, 0.92 * light, 1.0)
    if inside_polygon(x, y, wing_l) or inside_polygon(x, y, wing_r):
        edge = 1.0 if (y > 54) else 0.0
        light = 0.55 + 0.2 * clamp((y - 30) / 25)
        return (0.25 * light + 0.6 * edge, 0.45 * light + 0.2 * edge, 0.85 * light, 1.0)
    return None


def gem_shade(x, y):
    # A cut crystal seen from above, 32 x 32: eight facets around a bright table.
    cx, cy = 16, 16
    dx, dy = x - cx, y - cy
    r = abs(dx) + abs(dy) * 0.85  # a diamond, a little taller than wide
    if r > 14:
        return None
    angle = math.atan2(dy, dx)
    facet = int(((angle + math.pi) / (2 * math.pi)) * 8) % 8
    light = (0.65, 0.9, 0.75, 1.0, 0.7, 0.5, 0.6, 0.8)[facet]
    if r < 5.5:  # the table
        light = 1.0
    edge = clamp((r - 12.5) / 1.5)
    return (0.35 * light + 0.3 * edge, 0.85 * light + 0.15 * edge, 1.0 * light, 1.0)


def make_rock_shade(seed):
    # A lumpy asteroid, 64 x 64: a noisy outline, shading from the upper left, a few craters.
    rnd = random.Random(seed)
    bumps = [(rnd.uniform(0.5, 3.5), rnd.uniform(0, 2 * math.pi), k) for k in (2, 3, 5, 7)]
    craters = [(rnd.uniform(20, 44), rnd.uniform(20, 44), rnd.uniform(3, 6.5)) for _ in range(5)]

    def shade(x, y):
        dx, dy = x - 32, y - 32
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        radius = 24 + sum(amp * math.sin(k * a + phase) for amp, phase, k in bumps)
        if d > radius:
            return None
        nz = math.sqrt(max(0.0, 1 - (d / radius) ** 2))
        light = clamp(0.25 + 0.75 * (-dx * 0.45 - dy * 0.55 + nz * radius * 0.7) / radius)
        for crx, cry, crr in craters:
            cd = math.hypot(x - crx, y - cry)
            if cd < crr:
                # The rim facing the light is bright, the far side in shadow.
                light *= 0.55 + 0.6 * clamp(((x - crx) * 0.45 + (y - cry) * 0.55) / crr + 0.5)
        return (0.55 * light + 0.05, 0.47 * light + 0.04, 0.40 * light + 0.04, 1.0)
    return shade


def spark_shade(x, y):
    # A soft round glow, 16 x 16, white: tinted by the vertex colour for particles and stars.
    d = math.hypot(x - 8, y - 8) / 8
    if d >= 1:
        return None
    return (1.0, 1.0, 1.0, (1 - d) ** 2)


def heart_shade(x, y):
    # A life marker, 16 x 16.
    u, v = (x - 8) / 6.5, (8.5 - y) / 6.5
    if (u * u + v * v - 1) ** 3 - u * u * v ** 3 > 0:
        return None
    light = 0.7 + 0.3 * clamp(1 - math.hypot(u + 0.35, v - 0.35))
    return (1.0 * light, 0.25 * light, 0.35 * light, 1.0)


PICTURES = {
    "ship": (64, ship_shade),
    "gem": (32, gem_shade),
    "rock": (64, make_rock_shade(7)),
    "spark": (16, spark_shade),
    "heart": (16, heart_shade),
}


# ----- Sounds -----

def write_wav(path, samples):
    data = array.array("h", (int(round(clamp(s, -1.0, 1.0) * 32767)) for s in samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def envelope(i, n, attack=0.005, power=2.0):
    t = i / RATE
    rise = clamp(t / attack) if attack > 0 else 1.0
    return rise * (1 - i / n) ** power


def tone_sequence(notes, note_seconds, volume=0.45, decay=2.0):
    """Notes (frequencies in Hz) one after another, each a sine with a little octave above."""
    out = []
    per = int(note_seconds * RATE)
    for f in notes:
        phase = 0.0
        for i in range(per):
            phase += 2 * math.pi * f / RATE
            s = math.sin(phase) + 0.3 * math.sin(2 * phase)
            out.append(volume * s / 1.3 * envelope(i, per, power=decay))
    return out


def sweep(f0, f1, seconds, volume=0.5, power=1.5):
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        f = f0 * (f1 / f0) ** (i / n)
        phase += 2 * math.pi * f / RATE
        out.append(volume * math.sin(phase) * envelope(i, n, power=power))
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def pickup_sound():
    return mix(sweep(880, 1760, 0.12, 0.35), [0.0] * int(0.05 * RATE) + sweep(1320, 2640, 0.14, 0.3))


def hit_sound():
    rnd = random.Random(3)
    n = int(0.45 * RATE)
    out, low = [], 0.0
    for i in range(n):
        low += (rnd.uniform(-1, 1) - low) * 0.08  # low-passed noise: a rumble, not a hiss
        out.append(1.6 * low * envelope(i, n, power=2.5))
    return mix(out, sweep(160, 40, 0.35, 0.6, 2.0))


def start_sound():
    return tone_sequence([523.25, 659.25, 783.99, 1046.5], 0.09, 0.4)


def levelup_sound():
    return tone_sequence([783.99, 987.77, 1174.66, 1567.98], 0.07, 0.35)


def gameover_sound():
    return tone_sequence([392.0, 329.63, 261.63, 196.0], 0.18, 0.45, 1.2)


def pause_sound():
    return sweep(660, 440, 0.08, 0.35)


def music():
    """Eight seconds that loop: an arpeggio over a slow bass, every note fading out within its own
    time, so that the end meets the start without a seam."""
    chords = [(220.0, [440.0, 523.25, 659.25, 523.25]), (174.61, [349.23, 440.0, 523.25, 440.0]),
              (196.0, [392.0, 493.88, 587.33, 493.88]), (164.81, [329.63, 415.3, 493.88, 415.3])]
    out = []
    for bass, notes in chords:
        bar = mix(tone_sequence(notes * 2, 0.25, 0.16, 1.5), tone_sequence([bass], 2.0, 0.12, 1.0))
        out.extend(bar)
    return out


SOUNDS = {
    "music": music,
    "pickup": pickup_sound,
    "hit": hit_sound,
    "start": start_sound,
    "levelup": levelup_sound,
    "gameover": gameover_sound,
    "pause": pause_sound,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data")
    os.makedirs(out, exist_ok=True)
    for name, (size, shade) in PICTURES.items():
        write_png(os.path.join(out, name + ".png"), size, size, render(size, shade))
    for name, make in SOUNDS.items():
        write_wav(os.path.join(out, name + ".wav"), make())
    print("assets written to %s" % out)


if __name__ == "__main__":
    main()
