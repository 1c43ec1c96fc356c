#!/usr/bin/python3
"""Draws the standby logo: a 1053 x 282 RGBA wordmark "QZ RIVU" with a real
alpha channel (transparent background, anti-aliased edges).

    scripts/make-standby-logo.py [out.png]   default: filter/resources/standby_logo.png

Needs python3-pil and fonts-dejavu-core (Debian). The PNG is committed; run
this only to redraw it.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 1053, 282
SCALE = 4  # drawn large, then reduced: smooth edges in the alpha channel
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INK = (31, 45, 92)      # the standby text colour
ACCENT = (64, 132, 220)


def main() -> None:
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "filter", "resources", "standby_logo.png")
    w, h = WIDTH * SCALE, HEIGHT * SCALE
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)

    # Lens mark on the left: a ring with a filled centre.
    cy = h // 2
    r = int(h * 0.36)
    cx = int(h * 0.46)
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=ACCENT + (255,))
    inner = int(r * 0.62)
    draw.ellipse((cx - inner, cy - inner, cx + inner, cy + inner), fill=(0, 0, 0, 0))
    dot = int(r * 0.3)
    draw.ellipse((cx - dot, cy - dot, cx + dot, cy + dot), fill=INK + (255,))

    # Wordmark, vertically centred, to the right of the mark.
    text = "QZ RIVU"
    x = int(h * 0.98)
    room = w - x - int(h * 0.08)
    size = int(h * 0.62)
    while True:
        font = ImageFont.truetype(FONT, size)
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        if right - left <= room:
            break
        size -= SCALE
    y = (h - (bottom - top)) // 2 - top
    draw.text((x - left, y), text, font=font, fill=INK + (255,))
    # Underline accent below the wordmark.
    bar_top = y + bottom + int(h * 0.03)
    draw.rounded_rectangle((x, bar_top, x + (right - left), bar_top + int(h * 0.035)), radius=int(h * 0.02),
                           fill=ACCENT + (255,))

    img = img.resize((WIDTH, HEIGHT), Image.LANCZOS)
    img.save(out, optimize=True)


if __name__ == "__main__":
    main()
