#!/usr/bin/env python3
"""Writes a Windows .ico with one 32x32, 16-colour image from a text picture.

Usage: make_icon.py <icon.txt> <out.ico>

The text format is described at the top of icon.txt.
"""
import struct
import sys

SIZE = 32


def parse(path):
    palette = []  # (char, (r, g, b))
    rows = []
    in_pixels = False
    with open(path, encoding="ascii") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if not in_pixels:
                if not line.strip() or line.startswith("#"):
                    continue
                if line == "pixels":
                    in_pixels = True
                    continue
                parts = line.split()
                if len(parts) != 3 or parts[0] != "colour" or len(parts[1]) != 1 or len(parts[2]) != 6:
                    sys.exit(f"{where}: expected 'colour <char> <RRGGBB>'")
                value = int(parts[2], 16)
                palette.append((parts[1], ((value >> 16) & 255, (value >> 8) & 255, value & 255)))
            else:
                if len(line) != SIZE:
                    sys.exit(f"{where}: a row must have {SIZE} characters, has {len(line)}")
                rows.append(line)
    if len(palette) > 16:
        sys.exit(f"{path}: at most 16 colours, found {len(palette)}")
    if len(rows) != SIZE:
        sys.exit(f"{path}: expected {SIZE} rows, found {len(rows)}")
    index = {char: i for i, (char, _) in enumerate(palette)}
    if "." in index:
        sys.exit(f"{path}: '.' is reserved for transparent pixels")
    for y, row in enumerate(rows):
        for x, char in enumerate(row):
            if char != "." and char not in index:
                sys.exit(f"{path}: row {y + 1}, column {x + 1}: '{char}' is not in the palette")
    return [rgb for _, rgb in palette], rows, index


def ico(palette, rows, index):
    xor_stride = SIZE // 2  # 4 bits per pixel
    and_stride = 4  # 1 bit per pixel, rows padded to 32 bits
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        for x in range(0, SIZE, 2):
            hi = index.get(row[x], 0)
            lo = index.get(row[x + 1], 0)
            xor.append((hi << 4) | lo)
        bits = 0
        for char in row:
            bits = (bits << 1) | (1 if char == "." else 0)
        mask += bits.to_bytes(and_stride, "big")
    assert len(xor) == xor_stride * SIZE
    colours = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (16 - len(palette)):
        colours += bytes((b, g, r, 0))
    # The height in an icon's header counts the colour image and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    palette, rows, index = parse(sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        out.write(ico(palette, rows, index))


if __name__ == "__main__":
    main()
