#!/usr/bin/env python3
"""Writes the program's icon: assets/icons/solvane.svg and the PNG sizes of
the hicolor theme (assets/icons/<n>x<n>/solvane.png), drawn from the same
shapes as the Windows icon (host/resources/tovin.ico): a teal square with
rounded corners and a white play triangle, on a 256 grid."""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent / "assets" / "icons"
GRID = 256
RADIUS = 48
TEAL = (0x1F, 0xC7, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)
TRIANGLE = ((96, 72), (96, 184), (188, 128))
SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel and axis


def in_square(x: float, y: float) -> bool:
    cx = min(max(x, RADIUS), GRID - RADIUS)
    cy = min(max(y, RADIUS), GRID - RADIUS)
    return 0 <= x <= GRID and 0 <= y <= GRID and (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def in_triangle(x: float, y: float) -> bool:
    (ax, ay), (bx, by), (cx, cy) = TRIANGLE
    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)
    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return (d1 <= 0 and d2 <= 0 and d3 <= 0) or (d1 >= 0 and d2 >= 0 and d3 >= 0)


def pixels(size: int) -> bytes:
    scale = GRID / size
    rows = bytearray()
    for py in range(size):
        rows.append(0)  # no filter
        for px in range(size):
            square = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    if in_square(x, y):
                        square += 1
                        white += in_triangle(x, y)
            n = SAMPLES * SAMPLES
            alpha = square / n
            if square == 0:
                rows += bytes(4)
                continue
            mix = white / square
            rgb = [round(t + (w - t) * mix) for t, w in zip(TEAL, WHITE)]
            rows += bytes(rgb + [round(alpha * 255)])
    return bytes(rows)


def png(size: int) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels(size), 9))
            + chunk(b"IEND", b""))


def svg() -> str:
    (ax, ay), (bx, by), (cx, cy) = TRIANGLE
    teal = "#%02x%02x%02x" % TEAL
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" viewBox="0 0 {GRID} {GRID}">\n'
            f'  <rect width="{GRID}" height="{GRID}" rx="{RADIUS}" fill="{teal}"/>\n'
            f'  <path d="M{ax} {ay}L{bx} {by}L{cx} {cy}Z" fill="#ffffff"/>\n'
            f'</svg>\n')


def main() -> None:
    ROOT.mkdir(parents=True, exist_ok=True)
    (ROOT / "solvane.svg").write_text(svg(), encoding="utf-8")
    for size in SIZES:
        folder = ROOT / f"{size}x{size}"
        folder.mkdir(exist_ok=True)
        (folder / "solvane.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
