#!/usr/bin/python3
"""Draws the manager's pictures (committed under manager/assets/): the
application icon group (16, 24, 32, 48, 64 and 256 pixels), the 32 x 32
RGBA tray image and the page's logo (PNG and SVG). A lens in a rounded
square, in the brand colour."""
import os
from PIL import Image, ImageDraw

out = os.path.join(os.path.dirname(__file__), '..', 'manager', 'assets')
brand = (62, 99, 221, 255)


def badge(size):
    scale = 8
    s = size * scale
    img = Image.new('RGBA', (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, s - 1, s - 1], radius=s // 5, fill=brand)
    c = s / 2
    for r, fill in ((s * 0.32, (255, 255, 255, 255)), (s * 0.2, brand), (s * 0.09, (255, 255, 255, 255))):
        d.ellipse([c - r, c - r, c + r, c + r], fill=fill)
    return img.resize((size, size), Image.LANCZOS)


sizes = [16, 24, 32, 48, 64, 256]
badge(256).save(os.path.join(out, 'QZVCAMManager.ico'), sizes=[(n, n) for n in sizes])
badge(32).save(os.path.join(out, 'tray.png'), optimize=True)

logo = Image.new('RGBA', (120 * 4, 32 * 4), (0, 0, 0, 0))
logo.paste(badge(32 * 4), (0, 0))
d = ImageDraw.Draw(logo)
for k, x in enumerate((150, 230, 310, 390)):
    d.rounded_rectangle([x, 40, x + 60, 88], radius=12, fill=brand if k % 2 == 0 else (96, 100, 108, 255))
logo.resize((120, 32), Image.LANCZOS).save(os.path.join(out, 'logo.png'), optimize=True)

with open(os.path.join(out, 'logo.svg'), 'w') as f:
    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="32" viewBox="0 0 120 32">'
            '<rect width="32" height="32" rx="6" fill="#3e63dd"/>'
            '<circle cx="16" cy="16" r="10.2" fill="#fff"/><circle cx="16" cy="16" r="6.4" fill="#3e63dd"/>'
            '<circle cx="16" cy="16" r="2.9" fill="#fff"/>'
            '<g fill="#3e63dd"><rect x="37.5" y="10" width="15" height="12" rx="3"/>'
            '<rect x="77.5" y="10" width="15" height="12" rx="3"/></g>'
            '<g fill="#60646c"><rect x="57.5" y="10" width="15" height="12" rx="3"/>'
            '<rect x="97.5" y="10" width="15" height="12" rx="3"/></g></svg>\n')
