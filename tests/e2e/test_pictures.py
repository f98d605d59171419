"""Pictures for scripts: Texture in every format, WrappedTex, drawing a texture, ScreenshotTo."""
import os
import struct
import subprocess
import zlib

from vexrun import PRELUDE, VexProcess, VexTestCase, png_rgba


def read_png(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert (depth, ctype) == (8, 6), (depth, ctype)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\x00" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows


def gif(width, height, indices, palette, background):
    """Two-bit codes with a clear code before the table would widen them."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, background, 0)
    out += b"".join(bytes(c) for c in palette) + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02"
    codes, since = [4], 0
    for v in indices:
        if since == 2:
            codes.append(4)
            since = 0
        codes.append(v)
        since += 1
    codes.append(5)
    bits = "".join(format(c, "03b")[::-1] for c in codes)
    bits += "0" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8][::-1], 2) for i in range(0, len(bits), 8))
    return out + bytes([len(data)]) + data + b"\x00;"


def tga32(width, height, pixel):
    body = b"".join(bytes((b, g, r, a)) for y in range(height) for x in range(width)
                    for (r, g, b, a) in [pixel(x, y)])
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0) + body


def jpeg(path, width, height, rgb, space="rgb"):
    subprocess.run([os.environ["VEX_JPEG_WRITER"], path, str(width), str(height)] + [str(c) for c in rgb] + [space],
                   check=True)


def tga16(width, height, pixel, alpha_bits):
    """A raw 16-bit TGA whose pixel(x, y) gives (r, g, b, a) with 5-bit colours and a 1-bit alpha."""
    body = b"".join(struct.pack("<H", a << 15 | r << 10 | g << 5 | b) for y in range(height) for x in range(width)
                    for (r, g, b, a) in [pixel(x, y)])
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 16, alpha_bits) + body


GAME = r'''
local checks = {}
local function show(name, t)
  if not t then return print(name .. " nil") end
  print(string.format("%s %dx%d %dx%d %s", name, t:GetWidth(), t:GetHeight(), t:GetInternalWidth(),
                      t:GetInternalHeight(), tostring(t)))
end
function wrap_init()
  for _, name in ipairs({"red", "ship", "shipj", "bmp", "gif", "tga", "missing"}) do
    checks[name] = Texture(name)
    show(name, checks[name])
  end
  local red = checks.red
  print("pixels", red:GetPixel(0, 0), red:GetPixel(99, 29), checks.bmp:GetPixel(2, 1),
        checks.gif:GetPixel(1, 0), math.floor(checks.gif:GetPixel(0, 0) / 16777216), checks.tga:GetPixel(1, 1))
end
local shot_frame
function render()
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, GetScreenX(), GetScreenY(), 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
  gl.Disable("CULL_FACE")
  gl.Color(0, 1, 0, 1) gl.Rect(0, 0, GetScreenX(), 10)
  gl.Color(0, 0, 1, 1) gl.Rect(0, GetScreenY() - 10, GetScreenX(), GetScreenY())
  checks.red:SetTexture()
  gl.Color(1, 1, 1, 1)
  gl.Begin("QUADS")
  gl.TexCoord(0, 0) gl.Vertex(100, 100)
  gl.TexCoord(100 / 128, 0) gl.Vertex(200, 100)
  gl.TexCoord(100 / 128, 30 / 32) gl.Vertex(200, 130)
  gl.TexCoord(0, 30 / 32) gl.Vertex(100, 130)
  gl.End()
  SetNoTexture()
  if frame_count == 5 and not shot_frame then
    shot_frame = frame_count
    print("screenshot", ScreenshotTo("shot.png"), ScreenshotTo("no/such/dir/shot.png"))
  end
  if shot_frame and frame_count >= shot_frame + 3 then print("drawn") end
  return true
end
'''


class PicturesTest(VexTestCase):
    def test_textures_of_every_format_drawn_and_screenshot(self):
        red = lambda x, y: (1, 2, 3, 4) if (x, y) == (99, 29) else (255, 0, 0, 255)
        files = {
            "data/wrap.lua": PRELUDE + GAME,
            "data/red.png": png_rgba(100, 30, red),
            "data/ship.png": png_rgba(1, 1, lambda x, y: (0, 0, 255, 255)),
            # Formats are told by content, whatever the name says.
            "data/bmp.png": bmp24(3, 2, lambda x, y: (10 * x, 20 * y, 7)),
            "data/gif.png": gif(2, 1, [0, 1], [(9, 8, 7), (50, 60, 70), (0, 0, 0), (0, 0, 0)], 0),
            "data/tga.png": tga32(2, 2, lambda x, y: (x, y, 200, 128)),
        }
        game = self.make_game(files=files)
        jpeg(os.path.join(game, "data", "ship.jpg"), 2, 2, (0, 255, 0))
        jpeg(os.path.join(game, "shipj.jpg"), 8, 8, (0, 255, 0))
        p = VexProcess(game, self.x.display)
        p.wait_for("drawn")
        image = p.screenshot()
        p.request_quit()
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        for line in ['red 100x30 128x32 <texture "red>', 'ship 1x1 4x4 <texture "ship>',
                     'shipj 8x8 8x8 <texture "shipj>', "bmp 3x2 4x4", "gif 2x1 4x4", "tga 2x2 4x4", "missing nil"]:
            self.assertIn(line, log)
        bmp_pixel = 20 + 20 * 256 + 7 * 65536
        gif_pixel = 50 + 60 * 256 + 70 * 65536 + 255 * 16777216  # index 0, the background, is transparent
        tga_pixel = 1 + 1 * 256 + 200 * 65536 + 128 * 16777216
        self.assertIn("pixels\t4278190335\t%d\t%d\t%d\t0\t%d" % (1 + 2 * 256 + 3 * 65536 + 4 * 16777216, bmp_pixel,
                                                                  gif_pixel, tga_pixel), log)
        self.assertIn("screenshot\ttrue\tfalse", log)
        # The texture drawn on screen, read from the X server.
        self.assertEqual(image.pixel(150, 115), (255, 0, 0))
        self.assertEqual(image.pixel(50, 115), (0, 0, 0))
        # The screenshot is the frame the player saw: the window's size, top row first.
        w, h, rows = read_png(os.path.join(game, "shot.png"))
        self.assertEqual((w, h), (image.width, image.height))
        self.assertEqual(rows[0][5][:3], (0, 255, 0))
        self.assertEqual(rows[h - 1][5][:3], (0, 0, 255))
        self.assertEqual(rows[115][150][:3], (255, 0, 0))
        self.assertFalse(os.path.exists(os.path.join(game, "no")))

    def test_grey_and_cmyk_jpegs_and_16_bit_tga_have_their_colours(self):
        game_text = PRELUDE + r'''
function wrap_init()
  for _, name in ipairs({"grey", "cmyk", "tga16", "tga16a"}) do
    local t = Texture(name)
    local p = t:GetPixel(1, 1)
    print(string.format("colour %s %d %d %d %d", name, p % 256, math.floor(p / 256) % 256,
                        math.floor(p / 65536) % 256, math.floor(p / 16777216) % 256))
  end
  TriggerExit()
end
'''
        five = lambda x, y: (31, 16, 0, 1) if (x, y) == (1, 1) else (0, 0, 31, 0)
        files = {"data/wrap.lua": game_text, "data/tga16.png": tga16(2, 2, five, 0),
                 "data/tga16a.png": tga16(2, 2, five, 1)}
        game = self.make_game(files=files)
        jpeg(os.path.join(game, "data", "grey.jpg"), 4, 4, (90, 0, 0), "grey")
        jpeg(os.path.join(game, "data", "cmyk.jpg"), 4, 4, (200, 60, 20), "cmyk")
        p = VexProcess(game, self.x.display)
        self.assertEqual(p.wait(), 0, p.log)
        got = {m[0]: [int(v) for v in m[1:]] for m in
               (line.split()[-5:] for line in p.log.splitlines() if "] colour " in line)}
        # JPEG colours within the rounding of its colour conversion; 24-bit pictures leave the
        # top byte of GetPixel open.
        for name, rgb in (("grey", (90, 90, 90)), ("cmyk", (200, 60, 20))):
            self.assertIn(name, got, p.log)
            for want, have in zip(rgb, got[name][:3]):
                self.assertLessEqual(abs(want - have), 3, (name, got[name]))
        # 5-bit channels scaled so that 31 is 255; the top bit is alpha only when the header says
        # the pixels carry one alpha bit.
        self.assertEqual(got["tga16"][:3], [255, 132, 0])
        self.assertEqual(got["tga16a"], [255, 132, 0, 255])

    def test_pixel_outside_the_picture_is_fatal(self):
        files = {"data/wrap.lua": PRELUDE + 'function wrap_init() Texture("red"):GetPixel(4, 0) end\n',
                 "data/red.png": png_rgba(4, 2, lambda x, y: (255, 0, 0, 255))}
        p = VexProcess(self.make_game(files=files), self.x.display, ["--report=false"])
        self.assertEqual(p.wait(), 1, p.log)
        self.assertRegex(p.log, r"Error at quarn/core_texture.cpp:\d+ - "
                                r"x >= 0 && x < tex->GetWidth\(\) && y >= 0 && y < tex->GetHeight\(\)\n")
