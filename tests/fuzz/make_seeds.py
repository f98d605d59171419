#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: OUT/<target>/<seed>.

Every seed is made here from readable values (or by sox from a tone this script writes), so the
corpora hold nothing of unknown origin. The output is the same on every run.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib


def args_seeds():
    settings = b"# settings\nfuzzcount=3\nFuzz_Name = x\n\nfuzzratio=0.25\n"
    return {
        "empty": b"",
        "settings_only": settings,
        "args_only": b"\0--fuzzflag\0--fuzzcount=12\0game.lua\0--notanoption",
        "both": settings + b"\0--nofuzzflag\0--fuzz-name=hello\0rest",
        "bool_false": b"fuzzflag=false\0--fuzzflag=true",
        "unknown": b"nosuchoption=1\n",
        "bad_bool": b"\0--fuzzflag=maybe",
        "no_string_value": b"\0--fuzzname",
        "float_text": b"fuzzratio=1e30\nfuzzcount=-2147483649\n",
    }


def parse_seeds():
    return {
        "empty": b"",
        "one_block": b"sprite {\n  image=ship.png\n  size=32,32\n}\n",
        "two_blocks": b"# header\na {\n x=1\n x=2\n}\n\nb {\n  # nothing\n  y=\n}\n",
        "comments": b"  # only comments\n\t\n# more\n",
        "unwritable": b"c {\n  k=tab\there\n  \x01=x\n}\n",
        "malformed_open": b"name\n",
        "unterminated": b"name {\n  a=b\n",
        "too_many_equals": b"n {\n a=b=c\n}\n",
        "crlf": b"n {\r\n  a=1\r\n}\r\n",
        "hex_keys": b"h {\n  ff=1,2,3\n  0a=1.5,x\n}\n",
    }


def convert_seeds():
    seeds = {}
    texts = [b"0", b"123", b"-2147483648", b"2147483647", b"2147483648", b"007", b"-0", b"ff",
             b"zz", b"true", b"false", b"'x'", b"255", b"3.25", b"-0.5", b"1.2.3", b"", b"DEADBEEF"]
    for i, t in enumerate(texts):
        seeds["text%02d" % i] = bytes([3 * (i % 80)]) + t
    for i, f in enumerate([0.0, -1.5, 1e30, float("inf"), float("nan"), 12345.678]):
        seeds["format%d" % i] = bytes([1]) + struct.pack("<f", f) + bytes([8]) + b"0000c041" + bytes([i]) + b"text %d" % i
    stream = struct.pack("<?bhiqfd", True, -3, 1000, 123456789, 2**40, 1.5, -2.25)
    stream += struct.pack("<h", 5) + b"hello"
    ops = bytes([0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 14, 0, 7 + 3, 4, 24, 2, 37, 0, 35, 0])
    seeds["stream_all"] = bytes([2, len(stream)]) + stream + ops
    seeds["stream_short"] = bytes([2, 3, 1, 2, 3, 3, 0, 4, 0, 21, 5, 28, 0xfd])
    seeds["stream_empty"] = bytes([2, 0, 0, 0, 14, 0, 35, 0])
    return seeds


def tone(channels, width, rate, frames):
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = ((i * (c + 3)) % 64 - 32) / 32.0
            if width == 1:
                out += struct.pack("<B", int(128 + 100 * v))
            else:
                out += struct.pack("<h", int(12000 * v))
    return bytes(out)


def wav(channels, width, rate, frames):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(tone(channels, width, rate, frames))
    return buf.getvalue()


def au(rate, frames):
    data = tone(1, 2, rate, frames)
    # Sun/NeXT audio: big-endian header, 16-bit linear PCM (encoding 3).
    be = b"".join(struct.pack(">h", struct.unpack("<h", data[i:i + 2])[0]) for i in range(0, len(data), 2))
    return struct.pack(">4sIIIII", b".snd", 24, len(be), 3, rate, 1) + be


def sound_seeds():
    seeds = {
        "empty": b"",
        "wav_mono16": wav(1, 2, 22050, 300),
        "wav_stereo16": wav(2, 2, 44100, 200),
        "wav_mono8": wav(1, 1, 8000, 100),
        "wav_three_channels": wav(3, 2, 8000, 50),
        "au_mono16": au(11025, 120),
        "not_sound": b"RIFF\x10\x00\x00\x00WAVEjunk",
    }
    seeds["wav_truncated"] = seeds["wav_mono16"][:60]
    sox = shutil.which("sox")
    if sox:
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "tone.wav")
            with open(src, "wb") as f:
                f.write(wav(1, 2, 22050, 400))
            for ext in ("flac", "ogg", "aiff", "caf"):
                dst = os.path.join(tmp, "tone." + ext)
                r = subprocess.run([sox, src, dst], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if r.returncode == 0 and os.path.exists(dst):
                    with open(dst, "rb") as f:
                        seeds[ext + "_mono"] = f.read()
    return seeds


def gl_seeds():
    # Any bytes are a valid call sequence; these are pseudo-random sequences of a few lengths.
    rng = random.Random(11)
    seeds = {"empty": b""}
    for i, n in enumerate([4, 16, 40, 100, 200, 400, 800, 1600]):
        seeds["calls%02d" % i] = bytes(rng.randrange(256) for _ in range(n))
    return seeds


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, depth, ctype, rows, extra=b"", interlace=0):
    """rows: the filtered scanlines (each with its filter byte)."""
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, interlace))
            + extra + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def bmp(width, height, bits, pixel_bytes, compression=0, palette=b"", masks=b""):
    offset = 14 + 40 + len(masks) + len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixel_bytes), 0, 0, 0, 0)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixel_bytes), 0, 0, offset) + header + masks + palette
            + pixel_bytes)


def gif(width, height, indices, interlaced=False, gce=None):
    """Three-bit codes with a clear code before the table would widen them."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x82, 0, 0)
    out += bytes(c for i in range(8) for c in (30 * i, 255 - 30 * i, 15 * i))
    if gce is not None:
        out += b"!\xf9\x04\x01\x00\x00" + bytes([gce]) + b"\x00"
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlaced else 0) + b"\x03"
    codes, since = [8], 0
    for v in indices:
        if since == 6:
            codes.append(8)
            since = 0
        codes.append(v)
        since += 1
    codes.append(9)
    bits = "".join(format(c, "04b")[::-1] for c in codes)
    bits += "0" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8][::-1], 2) for i in range(0, len(bits), 8))
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return out + blocks + b"\x00;"


def tga(kind, width, height, depth, body, descriptor=0):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, depth, descriptor) + body


def image_seeds(jpeg_writer=None):
    seeds = {
        "png_rgba": png(3, 2, 8, 6, b"".join(b"\x00" + bytes(range(y * 12, y * 12 + 12)) for y in range(2))),
        "png_grey2": png(5, 2, 2, 0, b"\x00\x1b\x80\x01\xe4\x40"),
        "png_palette_trns": png(2, 2, 8, 3, b"\x00\x00\x01\x02\x01\x00",
                                png_chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0])) + png_chunk(b"tRNS", b"\x40")),
        # Adam7 passes of a 4 x 4 picture: 1x1, 1x1, 2x1, 2x2 and 4x2 pixels of two bytes.
        "png_grey16_interlaced": png(4, 4, 16, 0, b"".join(b"\x00" + bytes(range(n)) for n in (2, 2, 4, 4, 4, 8, 8)),
                                     interlace=1),
        "bmp_24": bmp(3, 2, 24, bytes(range(1, 10)) + b"\0\0\0" + bytes(range(11, 20)) + b"\0\0\0"),
        "bmp_16_masks": bmp(2, 1, 16, b"\xff\x7f\x09\x0c", 3, masks=struct.pack("<IIII", 0x7C00, 0x3E0, 0x1F, 0)),
        "bmp_rle8": bmp(3, 2, 8, bytes([2, 5, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1]), 1,
                        palette=bytes(c for i in range(256) for c in (i, i // 2, 255 - i, 0))),
        "bmp_rle4": bmp(4, 1, 4, bytes([4, 0x12, 0, 1]), 2, palette=bytes(c for i in range(16) for c in (i, 0, 0, 0))),
        "gif": gif(3, 2, [0, 1, 2, 3, 4, 5], gce=2),
        "gif_interlaced": gif(1, 5, [0, 1, 2, 3, 4], interlaced=True),
        "tga_raw32": tga(2, 2, 1, 32, bytes([1, 2, 3, 4, 5, 6, 7, 8])),
        "tga_rle24": tga(10, 3, 1, 24, bytes([0x81, 1, 2, 3, 0x00, 4, 5, 6])),
        # 16-bit pixels (A1R5G5B5): opaque raw, and run-length with one alpha bit.
        "tga_raw16": tga(2, 3, 1, 16, struct.pack("<HHH", 0x7C00, 0x03E0, 0x801F)),
        "tga_rle16_alpha": tga(10, 3, 2, 16, bytes([0x82, 0x10, 0xC2, 0x02, 0xFF, 0x7F, 0, 0, 0, 0x80]), 1),
    }
    if jpeg_writer:
        with tempfile.TemporaryDirectory() as d:
            for name, size, rgb, space in (("jpeg_small", (8, 8), (200, 30, 10), "rgb"),
                                           ("jpeg_wide", (40, 9), (0, 90, 250), "rgb"),
                                           ("jpeg_grey", (9, 7), (120, 0, 0), "grey"),
                                           ("jpeg_cmyk_adobe", (12, 10), (200, 60, 20), "cmyk")):
                path = os.path.join(d, name)
                subprocess.run([jpeg_writer, path] + [str(v) for v in size + rgb] + [space], check=True)
                with open(path, "rb") as f:
                    seeds[name] = f.read()
    return seeds


def font_seeds():
    """The project's font, and cuts of it that end inside its tables."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "data", "Sansation_Regular.ttf"), "rb") as f:
        font = f.read()
    seeds = {"font.ttf": font, "empty": b"", "header_only": font[:12]}
    for cut in (64, 512, 4096, len(font) // 2):
        seeds["cut_%d" % cut] = font[:cut]
    # A byte flipped in the glyph data region, the kind of damage a bad download does.
    damaged = bytearray(font)
    damaged[len(font) * 3 // 4] ^= 0xFF
    seeds["damaged"] = bytes(damaged)
    return seeds


def text_seeds():
    # The header bytes: mode (bit 0 word wrap, bits 1-3 base flags, bits 4-5 justification),
    # wrap width / 3, pixel height / 4 - 25. Tags are the byte 1 around their commands.
    def tag(commands):
        return b"\x01" + commands + b"\x01"
    texts = {
        "plain": b"hello world",
        "paragraph": b"The quick brown fox jumps over the lazy dog. " * 6,
        "long_word": b"supercalifragilisticexpialidocious",
        "pieces": b"a" + tag(b"B") + b"b" + tag(b"/B") + b"c",
        "bold_italic": tag(b"BI") + b"x" + tag(b"/I/B") + b" and " + tag(b"U") + b"under" + tag(b"/U"),
        "colours": tag(b"Cff000080") + b"red " + tag(b"C00ff00") + b"green",
        "sizes": b"small " + tag(b"S2") + b"big " + tag(b"S0.5") + b"tiny " + tag(b"S1") + b"back",
        "justify": tag(b"J1") + b"right\n" + tag(b"J0") + b"left\n" + tag(b"J0.5") + b"centre",
        "font": tag(b"F0") + b"no font there",
        "newlines": b"one\n\ntwo\n",
        "spaces": b"   lead and trail   ",
        "hyphens": b"well-known long-standing hyphen-ated words",
        "empty_tag": tag(b"") + b"x" + tag(b""),
        "bad_command": tag(b"Bb") + b"x",
        "upper_colour": tag(b"CFF0000") + b"x",
        "cut": b"abc" + b"\x01BCff00",
        "high_bytes": bytes(range(2, 256)),
        "utf8_scripts": "café — naïve über 10€ Ελληνικά Русский 日本語".encode(),
        "utf8_wrapped": ("Ελληνικά " + tag(b"B").decode() + "Русский " + tag(b"S2").decode() + "日本語の文章です").encode(),
        "utf8_bad": b"\xc0\x80 \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82 \x80 \xff caf\xe9",
        "utf8_four_bytes": "\U0001d11e\U0001f600 \U0010ffff".encode(),
    }
    seeds = {}
    for i, (name, text) in enumerate(sorted(texts.items())):
        seeds[name] = bytes([(i * 37) % 64 | 1 if i % 3 else (i * 37) % 64, 20 + i * 7 % 200, 75]) + text
    return seeds


def varint(v):
    out = b""
    while v >= 0x80:
        out += bytes([(v & 0x7f) | 0x80])
        v >>= 7
    return out + bytes([v])


def text(t):
    return varint(len(t)) + t


def recording(records, version=1, args=(b"vex", b"play")):
    header = varint(1024) + varint(768) + varint(len(args)) + b"".join(text(a) for a in args)
    header += struct.pack("<IIB", 12345, 0xdeadbeef, 0)
    return b"VEXREC\r\n" + struct.pack("<I", version) + text(header) + b"".join(records)


def frame(number, items, partial=False):
    body = (b"P" if partial else b"F") + varint(number) + text(items)
    return body if partial else body + varint(1) + struct.pack("<I", 7)


def recording_seeds():
    time_item = b"T" + varint(32) + varint(16000)
    event = b"E\x01" + text(b"UI_Key") + varint(3) + b"".join(b"\x01" + text(t) for t in (b"a", b"a", b"press"))
    values = (b"V\x01\x03" + varint(200) + b"V\x03\x02" + b"V\x1b\x05" + text(b"saved") + b"V\x1b\x00" +
              b"V\x0b\x04" + struct.pack("<d", 0.5) + b"W\x20" + struct.pack("<d", 1.25))
    snapshot = b"S" + varint(5) + text(b"state") + struct.pack("<I", 9) + varint(40)
    return {
        "session": recording([frame(0, values), frame(1, event + b"D" + time_item), frame(2, time_item + b"R\x01")]),
        "ring": recording([snapshot, frame(5, time_item + b"N" + struct.pack("<I", 1)), frame(6, event, partial=True)]),
        "future": recording([frame(0, b"")], version=2),
        "cut": recording([frame(0, values)])[:-7],
    }


TARGETS = {"args": args_seeds, "parse": parse_seeds, "convert": convert_seeds, "sound": sound_seeds,
           "gl": gl_seeds, "image": image_seeds, "font": font_seeds, "text": text_seeds,
           "recording": recording_seeds}


def main():
    out = sys.argv[1]
    # JPEG seeds are written with the JPEG library itself, through a small program of the tests.
    jpeg_writer = sys.argv[2] if len(sys.argv) > 2 else None
    for target, make in TARGETS.items():
        d = os.path.join(out, target)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for name, data in (make(jpeg_writer) if target == "image" else make()).items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
