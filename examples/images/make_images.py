#!/usr/bin/env python3
"""Draws the example project's pictures: PNGs with alpha and a baseline JPEG.

Standard library only (zlib for PNG, our own small encoder for JPEG), so the
pictures can be made again on any machine: python3 make_images.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel, folder=HERE):
    """pixel(x, y) -> (r, g, b, a), each 0..255; `name` is taken from `folder`."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# --- baseline JPEG (4:4:4, standard tables) ---------------------------------

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
          59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
          14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113,
          92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99,
            99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728"
    "292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a83848586878889"
    "8a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2"
    "e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a26"
    "2728292a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9da"
    "e2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.put(1, 1)


def magnitude(v):
    a = abs(v)
    size = a.bit_length()
    bits = v if v >= 0 else v + (1 << size) - 1
    return size, bits


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                row = block[y * 8:y * 8 + 8]
                cy = COS[v][y]
                for x in range(8):
                    s += row[x] * COS[u][x] * cy
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def write_jpeg(name, width, height, pixel):
    planes = [[], [], []]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b + 128)
    quant = [LUMA_Q, CHROMA_Q, CHROMA_Q]
    dc = [huffman_codes(DC_LUMA), huffman_codes(DC_CHROMA), huffman_codes(DC_CHROMA)]
    ac = [huffman_codes(AC_LUMA), huffman_codes(AC_CHROMA), huffman_codes(AC_CHROMA)]
    bits = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = []
                for y in range(8):
                    for x in range(8):
                        px, py = min(bx + x, width - 1), min(by + y, height - 1)
                        block.append(planes[c][py * width + px] - 128)
                coeffs = fdct(block)
                q = [int(round(coeffs[ZIGZAG[i]] / quant[c][ZIGZAG[i]])) for i in range(64)]
                diff = q[0] - previous[c]
                previous[c] = q[0]
                size, value = magnitude(diff)
                bits.put(*dc[c][size])
                bits.put(value, size)
                run = 0
                for i in range(1, 64):
                    if q[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac[c][0xF0])
                        run -= 16
                    size, value = magnitude(q[i])
                    bits.put(*ac[c][(run << 4) | size])
                    bits.put(value, size)
                    run = 0
                if run:
                    bits.put(*ac[c][0x00])
    bits.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    out = b"\xFF\xD8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for i, table in enumerate((LUMA_Q, CHROMA_Q)):
        out += segment(0xDB, bytes([i]) + bytes(table[ZIGZAG[k]] for k in range(64)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls_id, table in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        out += segment(0xC4, bytes([cls_id]) + bytes(table[0]) + bytes(table[1]))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bytes(bits.out) + b"\xFF\xD9"
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


# --- the pictures -----------------------------------------------------------

def smooth_disc(cx, cy, radius, x, y):
    """Coverage of a disc with a one-pixel soft edge."""
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, radius - d + 0.5))


def logo(x, y):
    a = smooth_disc(32, 32, 30, x, y)
    inner = smooth_disc(32, 32, 18, x, y)
    t = y / 63
    r, g, b = 240 - 60 * t, 160 + 40 * t, 32 + 80 * t
    r, g, b = r + (255 - r) * inner * 0.6, g + (255 - g) * inner * 0.6, b + (255 - b) * inner * 0.6
    return r, g, b, 255 * a


def arm(x, y):
    # A rounded bar, 16 x 64, pivot at the top: the rig turns it.
    a = smooth_disc(8, 8, 7.5, x, y) if y < 8 else (smooth_disc(8, 56, 7.5, x, y) if y >= 56 else
                                                    max(0.0, min(1.0, 7.5 - abs(x + 0.5 - 8) + 0.5)))
    return 60, 140 + y, 220, 255 * a


def card_face(colour):
    def face(x, y):
        edge = min(x, y, 95 - x, 63 - y)
        a = 1.0 if edge >= 1 else 0.5
        stripe = 1.0 if (x + y) // 12 % 2 == 0 else 0.85
        return colour[0] * stripe, colour[1] * stripe, colour[2] * stripe, 255 * a
    return face


def icon(colour, shape):
    def draw(x, y):
        if shape == "circle":
            a = smooth_disc(24, 24, 20, x, y)
        elif shape == "square":
            a = 1.0 if 6 <= x < 42 and 6 <= y < 42 else 0.0
        else:  # diamond
            a = max(0.0, min(1.0, 20.5 - (abs(x + 0.5 - 24) + abs(y + 0.5 - 24))))
        return colour[0], colour[1], colour[2], 255 * a
    return draw


def photo(x, y):
    # Sky, a sun and two hills: smooth gradients and edges, as a photo has.
    sky = (70 + y * 0.8, 130 + y * 0.6, 230 - y * 0.3)
    sun = smooth_disc(120, 34, 16, x, y)
    r, g, b = (sky[0] + (255 - sky[0]) * sun, sky[1] + (230 - sky[1]) * sun, sky[2] + (120 - sky[2]) * sun)
    hill1 = 80 + 14 * math.sin(x / 23.0)
    hill2 = 95 + 10 * math.sin(x / 17.0 + 2)
    if y > hill2:
        r, g, b = 40 + (y - hill2) * 0.4, 110 + (y - hill2) * 0.5, 50
    elif y > hill1:
        r, g, b = 70, 150 - (y - hill1) * 0.8, 70
    return r, g, b


if __name__ == "__main__":
    write_png("logo.png", 64, 64, logo)
    write_png("arm.png", 16, 64, arm)
    write_png("card_front.png", 96, 64, card_face((40, 120, 220)))
    write_png("card_back.png", 96, 64, card_face((220, 90, 60)))
    write_png("icon_circle.png", 48, 48, icon((240, 180, 40), "circle"))
    write_png("icon_square.png", 48, 48, icon((60, 200, 120), "square"))
    write_png("icon_diamond.png", 48, 48, icon((200, 80, 220), "diamond"))
    write_jpeg("photo.jpg", 160, 120, photo)
