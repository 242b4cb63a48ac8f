#!/usr/bin/env python3
"""Draws the viewer's pictures: the program icon (viewer.ico, 16 to 256 pixels) and the tree's
strip of ten 16 x 16 images (tree_strip.bmp, 32-bit with alpha, black where transparent).

    make_viewer_art.py OUTPUT_FOLDER

Every picture is a list of flat shapes (polygons and discs with a colour or a shading
function) drawn with supersampling, so each size is drawn for itself rather than scaled down.

Strip images: 0 a file, 1 a folder (not used by the tree); 2/3 a group, 4/5 a shape, 6/7 a
level of detail, each hidden then visible; 8 a texture, 9 a material.
"""
import math
import os
import struct
import sys
import zlib

# ---- drawing ----------------------------------------------------------------------------


def polygon(points, colour):
    """A filled polygon (even-odd rule); points in the 0..1 square, y downwards."""
    return ("polygon", points, colour)


def disc(cx, cy, r, colour):
    return ("disc", (cx, cy, r), colour)


def inside_polygon(points, x, y):
    inside = False
    n = len(points)
    j = n - 1
    for i in range(n):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def bounds_of(shape):
    kind, geometry, _ = shape
    if kind == "polygon":
        xs = [p[0] for p in geometry]
        ys = [p[1] for p in geometry]
        return min(xs), min(ys), max(xs), max(ys)
    cx, cy, r = geometry
    return cx - r, cy - r, cx + r, cy + r


def covers(shape, x, y):
    kind, geometry, _ = shape
    if kind == "polygon":
        return inside_polygon(geometry, x, y)
    cx, cy, r = geometry
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(shape, x, y):
    c = shape[2]
    return c(x, y) if callable(c) else c


def render(shapes, size, samples):
    """RGBA rows, top row first, straight alpha, 8 bits per channel."""
    # Premultiplied accumulation per pixel, shapes composed in order per sample.
    acc = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    step = 1.0 / (size * samples)
    weight = 1.0 / (samples * samples)
    for shape in shapes:
        x0, y0, x1, y1 = bounds_of(shape)
        px0 = max(0, int(math.floor(x0 * size)))
        py0 = max(0, int(math.floor(y0 * size)))
        px1 = min(size - 1, int(math.ceil(x1 * size)))
        py1 = min(size - 1, int(math.ceil(y1 * size)))
        for py in range(py0, py1 + 1):
            for px in range(px0, px1 + 1):
                r = g = b = a = 0.0
                for sy in range(samples):
                    y = (py * samples + sy + 0.5) * step
                    for sx in range(samples):
                        x = (px * samples + sx + 0.5) * step
                        if covers(shape, x, y):
                            cr, cg, cb, ca = colour_at(shape, x, y)
                            r += cr * ca
                            g += cg * ca
                            b += cb * ca
                            a += ca
                if a == 0.0:
                    continue
                cell = acc[py * size + px]
                # The shape's coverage-weighted colour over what lies beneath.
                sa = a * weight
                keep = 1.0 - sa
                cell[0] = r * weight + cell[0] * keep
                cell[1] = g * weight + cell[1] * keep
                cell[2] = b * weight + cell[2] * keep
                cell[3] = sa + cell[3] * keep
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r, g, b, a = acc[py * size + px]
            if a <= 1e-6:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(int(round(min(1.0, v) * 255)) for v in (r / a, g / a, b / a, a)))
        rows.append(row)
    return rows


def rgb(hex_colour, alpha=1.0):
    v = int(hex_colour, 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, alpha)


def faded(shapes):
    """The hidden picture of a node: gray and half transparent."""
    out = []
    for kind, geometry, colour in shapes:
        def gray(x, y, colour=colour):
            r, g, b, a = colour(x, y) if callable(colour) else colour
            level = 0.30 * r + 0.59 * g + 0.11 * b
            level = 0.45 + 0.45 * level
            return (level, level, level, a * 0.55)
        out.append((kind, geometry, gray))
    return out


# ---- pictures ---------------------------------------------------------------------------


def cube(cx, cy, s, top, left, right, outline="1e2a3a"):
    """An isometric cube centred at (cx, cy) with edge s (in the unit square)."""
    h = s * 0.5
    w = s * 0.866
    t = (cx, cy - s)
    l = (cx - w, cy - h)
    r = (cx + w, cy - h)
    c = (cx, cy)
    bl = (cx - w, cy + h)
    br = (cx + w, cy + h)
    b = (cx, cy + s)
    o = s * 0.09
    ring = [(cx, cy - s - o), (cx + w + o, cy - h - o * 0.5), (cx + w + o, cy + h + o * 0.5),
            (cx, cy + s + o), (cx - w - o, cy + h + o * 0.5), (cx - w - o, cy - h - o * 0.5)]
    return [
        polygon(ring, rgb(outline)),
        polygon([t, r, c, l], rgb(top)),
        polygon([l, c, b, bl], rgb(left)),
        polygon([c, r, br, b], rgb(right)),
    ]


def blue_cube(cx, cy, s):
    return cube(cx, cy, s, "9fd3ff", "3b8fd9", "1f5fa8")


def group_picture():
    # Three small cubes in a heap: a node that holds others.
    return (cube(0.30, 0.70, 0.19, "ffe08a", "e0a526", "a8740e", "3a2a10")
            + cube(0.70, 0.70, 0.19, "ffe08a", "e0a526", "a8740e", "3a2a10")
            + cube(0.50, 0.36, 0.19, "ffe08a", "e0a526", "a8740e", "3a2a10"))


def shape_picture():
    return blue_cube(0.5, 0.52, 0.36)


def level_of_detail_picture():
    # One model in three levels of detail: a large, a middle and a small cube.
    return (cube(0.30, 0.62, 0.22, "b8f0b0", "4fb548", "2c7a28", "12301a")
            + cube(0.66, 0.70, 0.15, "b8f0b0", "4fb548", "2c7a28", "12301a")
            + cube(0.86, 0.78, 0.09, "b8f0b0", "4fb548", "2c7a28", "12301a"))


def file_picture():
    page = [(0.22, 0.06), (0.64, 0.06), (0.82, 0.24), (0.82, 0.94), (0.22, 0.94)]
    border = [(0.16, 0.02), (0.66, 0.02), (0.88, 0.22), (0.88, 0.98), (0.16, 0.98)]
    fold = [(0.64, 0.06), (0.82, 0.24), (0.64, 0.24)]
    return [polygon(border, rgb("404850")), polygon(page, rgb("f4f6f8")), polygon(fold, rgb("c8d0d8"))]


def folder_picture():
    back = [(0.06, 0.22), (0.40, 0.22), (0.48, 0.32), (0.94, 0.32), (0.94, 0.86), (0.06, 0.86)]
    front = [(0.06, 0.42), (0.94, 0.42), (0.94, 0.86), (0.06, 0.86)]
    return [polygon(back, rgb("a8740e")), polygon(front, rgb("f2c14e"))]


def texture_picture():
    shapes = [polygon([(0.08, 0.08), (0.92, 0.08), (0.92, 0.92), (0.08, 0.92)], rgb("404850"))]
    cells = 4
    for j in range(cells):
        for i in range(cells):
            x0 = 0.14 + i * 0.18
            y0 = 0.14 + j * 0.18
            colour = rgb("e85d4a") if (i + j) % 2 else rgb("f6f1e7")
            shapes.append(polygon([(x0, y0), (x0 + 0.18, y0), (x0 + 0.18, y0 + 0.18), (x0, y0 + 0.18)], colour))
    return shapes


def material_picture():
    def shaded(x, y):
        # A lit sphere: diffuse from the upper left, a small highlight.
        dx = (x - 0.5) / 0.40
        dy = (y - 0.5) / 0.40
        dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
        lx, ly, lz = -0.5, -0.6, 0.62
        d = max(0.0, dx * lx + dy * ly + dz * lz)
        highlight = max(0.0, d) ** 24
        base = (0.80, 0.30, 0.55)
        return tuple(min(1.0, 0.12 + c * (0.2 + 0.8 * d) + 0.7 * highlight) for c in base) + (1.0,)
    return [disc(0.5, 0.5, 0.44, rgb("401828")), disc(0.5, 0.5, 0.40, shaded)]


def icon_picture():
    """A framed picture behind a cube: images and models."""
    frame = [(0.06, 0.10), (0.70, 0.10), (0.70, 0.62), (0.06, 0.62)]
    border = [(0.03, 0.07), (0.73, 0.07), (0.73, 0.65), (0.03, 0.65)]
    sky = lambda x, y: (0.55 + 0.3 * (y - 0.10) / 0.52, 0.75 + 0.1 * (y - 0.10) / 0.52, 0.95, 1.0)
    hill = [(0.06, 0.62), (0.06, 0.46), (0.22, 0.36), (0.40, 0.48), (0.54, 0.40), (0.70, 0.50), (0.70, 0.62)]
    return ([polygon(border, rgb("2a3440")), polygon(frame, sky), polygon(hill, rgb("5aa34a")),
             disc(0.52, 0.24, 0.07, rgb("ffd54a"))]
            + blue_cube(0.66, 0.64, 0.28))


# ---- files ------------------------------------------------------------------------------


def bgra_bottom_up(rows):
    out = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            out += bytes((b, g, r, a))
    return bytes(out)


def dib_icon_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bgra_bottom_up(rows) + bytes(mask)


def png(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_icon(path, sizes):
    images = []
    for size in sizes:
        rows = render(icon_picture(), size, 4 if size <= 48 else 3)
        images.append((size, png(rows) if size >= 256 else dib_icon_entry(rows)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size & 255, size & 255, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def write_strip(path):
    pictures = [file_picture(), folder_picture(),
                faded(group_picture()), group_picture(),
                faded(shape_picture()), shape_picture(),
                faded(level_of_detail_picture()), level_of_detail_picture(),
                texture_picture(), material_picture()]
    tiles = [render(p, 16, 6) for p in pictures]
    width, height = 16 * len(tiles), 16
    rows = [[pixel for tile in tiles for pixel in tile[y]] for y in range(height)]
    # The image list's mask colour is black: a drawn pixel is never pure black.
    rows = [[(r, g, b, a) if a == 0 or (r, g, b) != (0, 0, 0) else (1, 1, 1, a) for r, g, b, a in row] for row in rows]
    pixels = bgra_bottom_up(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_icon(os.path.join(folder, "viewer.ico"), [16, 20, 24, 32, 40, 48, 64, 256])
    write_strip(os.path.join(folder, "tree_strip.bmp"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
