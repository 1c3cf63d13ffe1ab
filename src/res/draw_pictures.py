#!/usr/bin/env python3
"""Draws the plug-in's pictures: a disc partly covered by an index card.

Writes into the directory given as the first argument:
  bitmap1.bmp  30 x 14, 4 bits per pixel, 16-colour palette
  icon1.ico    one 32 x 32 image, 24-bit colour, with AND mask
  icon2.ico    one 16 x 16 image, 4 bits per pixel, 16 colours, with AND mask

Every picture is the same scene laid out by hand for its size, so that the
card's lines fall on whole pixels and stay sharp; only the disc's round
edges are sampled several times per pixel.
"""

import math
import os
import struct
import sys

# The 16 standard colours of a 4-bit display, in palette order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREY, SILVER, RED, BLUE, AQUA, WHITE, NAVY = (
    PALETTE[0], PALETTE[8], PALETTE[7], PALETTE[9], PALETTE[12], PALETTE[14],
    PALETTE[15], PALETTE[4])

SAMPLES = 4  # per pixel and axis, for the disc's edges


class Layout:
    """Where the disc and the card sit, in pixels."""

    def __init__(self, width, height, disc, card, rule, lines, shadow=False):
        self.width, self.height = width, height
        self.centre_x, self.centre_y, self.radius, self.hole, self.hub = disc
        self.card = card        # left, top, right, bottom: inclusive pixel columns/rows
        self.rule = rule        # the row of the card's red heading rule
        self.lines = lines      # rows of the blue writing lines
        self.shadow = shadow    # a grey shadow right of and below the card


BITMAP = Layout(30, 14, disc=(7.0, 7.0, 6.6, 1.2, 2.2),
                card=(10, 2, 29, 13), rule=4, lines=(6, 8, 10))
ICON_LARGE = Layout(32, 32, disc=(13.0, 13.0, 12.7, 2.4, 5.2),
                    card=(14, 14, 29, 29), rule=17, lines=(20, 23, 26), shadow=True)
ICON_SMALL = Layout(16, 16, disc=(6.5, 6.5, 6.6, 1.0, 2.0),
                    card=(7, 7, 15, 15), rule=9, lines=(11, 13))


def card_colour(layout, column, row):
    """The card's colour at a whole pixel, or None outside it."""
    left, top, right, bottom = layout.card
    if layout.shadow and (column == right + 1 and top + 1 <= row <= bottom + 1 or
                          row == bottom + 1 and left + 1 <= column <= right + 1):
        return GREY
    if not (left <= column <= right and top <= row <= bottom):
        return None
    if column in (left, right) or row in (top, bottom):
        return GREY if layout.shadow else BLACK
    if left + 2 <= column <= right - 2:
        if row == layout.rule:
            return RED
        if row in layout.lines:
            return BLUE
    return WHITE


def disc_colour(layout, x, y, rich):
    """The disc's colour at a point, or None off the disc and in its hole."""
    dx, dy = x - layout.centre_x, y - layout.centre_y
    distance = math.hypot(dx, dy)
    if distance > layout.radius or distance < layout.hole:
        return None
    if distance < layout.hub:
        # Large: the clear centre with its bright edge; small: a dark ring shows the hole.
        if layout.hub - layout.hole > 2.0:
            return WHITE if distance > layout.hub - 1.0 else SILVER
        return GREY
    if distance > layout.radius - 1.0:
        return GREY
    angle = math.degrees(math.atan2(-dy, dx)) % 360.0
    if rich:
        return rainbow_sheen(angle, distance / layout.radius)
    # The glint on the recorded side: a band of light across the upper left.
    return AQUA if 115.0 <= angle <= 150.0 else SILVER


def rainbow_sheen(angle, reach):
    """Silver with a soft band of colour that turns with the angle, as light on a disc does."""
    band = max(0.0, math.cos(math.radians(2.0 * (angle - 135.0))))
    hue = (angle / 360.0 + reach * 0.5) % 1.0
    red, green, blue = (0.5 + 0.5 * math.cos(2.0 * math.pi * (hue - shift))
                        for shift in (0.0, 1.0 / 3.0, 2.0 / 3.0))
    strength = 0.55 * band ** 3
    return tuple(int(round(base * (1.0 - strength) + 255.0 * tint * strength))
                 for base, tint in zip((200, 200, 206), (red, green, blue)))


def render(layout, rich):
    """Rows of pixels, top row first; None marks a transparent pixel."""
    rows = []
    for row in range(layout.height):
        pixels = []
        for column in range(layout.width):
            colour = card_colour(layout, column, row)
            if colour is None:
                colour = sampled_disc(layout, column, row, rich)
            pixels.append(colour)
        rows.append(pixels)
    return rows


def sampled_disc(layout, column, row, rich):
    """The disc at one pixel: transparent unless half its samples hit the disc."""
    hits = []
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            colour = disc_colour(layout, column + (sx + 0.5) / SAMPLES,
                                 row + (sy + 0.5) / SAMPLES, rich)
            if colour is not None:
                hits.append(colour)
    if 2 * len(hits) < SAMPLES * SAMPLES:
        return None
    if rich:
        return tuple(sum(channel) // len(hits) for channel in zip(*hits))
    return max(set(hits), key=hits.count)


def palette_index(colour):
    return PALETTE.index(colour)


def four_bit_rows(rows, background):
    """Pixel rows packed two to a byte, bottom row first, each padded to 4 bytes."""
    packed = []
    for pixels in reversed(rows):
        indices = [palette_index(background if colour is None else colour) for colour in pixels]
        if len(indices) % 2:
            indices.append(0)
        data = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2))
        packed.append(pad4(data))
    return b"".join(packed)


def rgb_rows(rows):
    packed = []
    for pixels in reversed(rows):
        data = b"".join(bytes((blue, green, red)) for red, green, blue in
                        (BLACK if colour is None else colour for colour in pixels))
        packed.append(pad4(data))
    return b"".join(packed)


def mask_rows(rows):
    """The AND mask: 1 where the picture is transparent, bottom row first."""
    packed = []
    for pixels in reversed(rows):
        bits = 0
        for colour in pixels:
            bits = (bits << 1) | (colour is None)
        padding = (-len(pixels)) % 8
        data = (bits << padding).to_bytes((len(pixels) + padding) // 8, "big")
        packed.append(pad4(data))
    return b"".join(packed)


def pad4(data):
    return data + b"\0" * ((-len(data)) % 4)


def info_header(width, height, bit_count, image_size, colours_used, pixels_per_metre=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0,
                       image_size, pixels_per_metre, pixels_per_metre, colours_used, 0)


def palette_bytes():
    return b"".join(bytes((blue, green, red, 0)) for red, green, blue in PALETTE)


def bitmap_file(layout):
    pixels = four_bit_rows(render(layout, rich=False), background=WHITE)
    header = info_header(layout.width, layout.height, 4, len(pixels), 16, 2835)
    offset = 14 + len(header) + 64
    return (struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
            + header + palette_bytes() + pixels)


def icon_file(layout, bit_count):
    rows = render(layout, rich=bit_count > 4)
    if bit_count == 4:
        colours, palette = 16, palette_bytes()
        pixels = four_bit_rows(rows, background=BLACK)
    else:
        colours, palette = 0, b""
        pixels = rgb_rows(rows)
    mask = mask_rows(rows)
    # An icon image is a bitmap of twice the height: the colour rows, then the mask.
    image = (info_header(layout.width, 2 * layout.height, bit_count, len(pixels) + len(mask), 0)
             + palette + pixels + mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", layout.width, layout.height, colours, 0, 1, bit_count,
                        len(image), len(directory) + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_pictures.py OUTPUT-DIRECTORY")
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    pictures = {
        "bitmap1.bmp": bitmap_file(BITMAP),
        "icon1.ico": icon_file(ICON_LARGE, 24),
        "icon2.ico": icon_file(ICON_SMALL, 4),
    }
    for name, data in pictures.items():
        with open(os.path.join(directory, name), "wb") as picture:
            picture.write(data)


if __name__ == "__main__":
    main()
