#!/usr/bin/env python3
"""Draws the PNG images of the sample projects and the IDE's placeholder image.

Run it from anywhere; it rewrites the images in place:
    python3 tools/make-images.py
Only the standard library is used (zlib for the PNG data).
"""
import math
import os
import struct
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.join(REPO, "examples")


def write_png(path, width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = bytearray()
    stride = width * 4
    for y in range(height):
        rows.append(0)
        rows.extend(rgba[y * stride:(y + 1) * stride])
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) \
        + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def hex_color(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


class Canvas:
    """A premultiplied-free RGBA canvas; shapes are signed distance functions (negative inside)."""

    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(background) for _ in range(width * height)]

    def fill(self, distance, color):
        """color: an RGBA tuple or a function (x, y) -> RGBA."""
        for y in range(self.height):
            for x in range(self.width):
                d = distance(x + 0.5, y + 0.5)
                coverage = min(1.0, max(0.0, 0.5 - d))
                if coverage <= 0.0:
                    continue
                c = color(x, y) if callable(color) else color
                self.blend(x, y, c, coverage)

    def blend(self, x, y, color, coverage):
        dst = self.pixels[y * self.width + x]
        src_a = color[3] / 255.0 * coverage
        dst_a = dst[3] / 255.0
        out_a = src_a + dst_a * (1 - src_a)
        if out_a <= 0:
            return
        for i in range(3):
            dst[i] = (color[i] * src_a + dst[i] * dst_a * (1 - src_a)) / out_a
        dst[3] = out_a * 255.0

    def save(self, path):
        data = bytearray()
        for p in self.pixels:
            data.extend(int(round(min(255, max(0, v)))) for v in p)
        write_png(path, self.width, self.height, data)
        print("wrote", os.path.relpath(path, REPO))


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - r
    return d


def segment(ax, ay, bx, by, width):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - width / 2
    return d


def triangle(points):
    (ax, ay), (bx, by), (cx, cy) = points
    edges = [segment(ax, ay, bx, by, 0), segment(bx, by, cx, cy, 0), segment(cx, cy, ax, ay, 0)]

    def side(px, py, x0, y0, x1, y1):
        return (px - x0) * (y1 - y0) - (py - y0) * (x1 - x0)

    def d(x, y):
        distance = min(edge(x, y) for edge in edges)
        sides = [side(x, y, ax, ay, bx, by), side(x, y, bx, by, cx, cy), side(x, y, cx, cy, ax, ay)]
        inside = all(v <= 0 for v in sides) or all(v >= 0 for v in sides)
        return -distance if inside else distance
    return d


def vertical_gradient(top, bottom, y0, y1):
    def color(x, y):
        return mix(top, bottom, min(1.0, max(0.0, (y - y0) / (y1 - y0))))
    return color


def placeholder(path):
    c = Canvas(192, 128)
    glyph = hex_color("#b4bfcc")
    c.fill(rounded_rect(52, 22, 140, 94, 10), hex_color("#cfd7e1"))
    c.fill(rounded_rect(58, 28, 134, 88, 6), hex_color("#f4f6f9"))
    c.fill(circle(118, 44, 7), glyph)
    c.fill(triangle([(62, 84), (88, 50), (112, 84)]), glyph)
    c.fill(triangle([(96, 84), (112, 62), (130, 84)]), hex_color("#c5ceda"))
    c.save(path)


def clock_avatar(path):
    size = 256
    c = Canvas(size, size)
    c.fill(rounded_rect(8, 8, 248, 248, 52), vertical_gradient(hex_color("#3b82f6"), hex_color("#1e40af"), 8, 248))
    c.fill(circle(128, 128, 86), hex_color("#ffffff"))
    c.fill(ring(128, 128, 86, 6), hex_color("#dbe6fb"))
    for hour in range(12):
        angle = hour / 12 * 2 * math.pi
        inner = 66 if hour % 3 else 58
        c.fill(segment(128 + math.sin(angle) * inner, 128 - math.cos(angle) * inner,
                       128 + math.sin(angle) * 76, 128 - math.cos(angle) * 76, 7 if hour % 3 == 0 else 4),
               hex_color("#1e3a8a"))
    c.fill(segment(128, 128, 128 + math.sin(-0.9) * 44, 128 - math.cos(-0.9) * 44, 10), hex_color("#1e293b"))
    c.fill(segment(128, 128, 128 + math.sin(2.1) * 62, 128 - math.cos(2.1) * 62, 6), hex_color("#1e293b"))
    c.fill(segment(128, 128, 128 + math.sin(4.0) * 70, 128 - math.cos(4.0) * 70, 3), hex_color("#ef4444"))
    c.fill(circle(128, 128, 8), hex_color("#ef4444"))
    c.save(path)


def dashboard_avatar(path):
    size = 256
    c = Canvas(size, size)
    c.fill(rounded_rect(8, 8, 248, 248, 52), vertical_gradient(hex_color("#fb923c"), hex_color("#c2410c"), 8, 248))
    c.fill(rounded_rect(40, 52, 216, 204, 16), hex_color("#ffffff", 235))
    heights = [48, 86, 64, 112, 92]
    colors = ["#fdba74", "#fb923c", "#f97316", "#ea580c", "#c2410c"]
    for i, h in enumerate(heights):
        x0 = 62 + i * 28
        c.fill(rounded_rect(x0, 184 - h, x0 + 18, 184, 4), hex_color(colors[i]))
    c.fill(segment(58, 188, 198, 188, 3), hex_color("#9a3412"))
    c.fill(circle(196, 76, 10), hex_color("#16a34a"))
    c.save(path)


def icon_viewer_icon(path):
    size = 128
    c = Canvas(size, size)
    c.fill(rounded_rect(4, 4, 124, 124, 26), vertical_gradient(hex_color("#10b981"), hex_color("#047857"), 4, 124))
    tiles = [("#ffffff", 26, 26), ("#d1fae5", 68, 26), ("#a7f3d0", 26, 68), ("#ffffff", 68, 68)]
    for color, x, y in tiles:
        c.fill(rounded_rect(x, y, x + 34, y + 34, 8), hex_color(color))
    c.fill(circle(85, 85, 9), hex_color("#047857"))
    c.save(path)


def icon_viewer_badge(path):
    size = 48
    c = Canvas(size, size)
    c.fill(circle(24, 24, 22), hex_color("#047857"))
    c.fill(circle(24, 24, 9), hex_color("#ffffff"))
    c.save(path)


def main():
    placeholder(os.path.join(REPO, "host", "ide", "images", "placeholder.png"))
    clock_avatar(os.path.join(ROOT, "qml-clock", "avatar.png"))
    dashboard_avatar(os.path.join(ROOT, "sensor-dashboard", "avatar.png"))
    icon_viewer_icon(os.path.join(ROOT, "icon-viewer", "icons", "128x128", "icon-viewer.png"))
    icon_viewer_badge(os.path.join(ROOT, "icon-viewer", "icons", "128x128", "badge.png"))


if __name__ == "__main__":
    main()
