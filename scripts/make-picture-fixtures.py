#!/usr/bin/python3
"""Writes the picture fixtures of the native tests into
native/picture/tests/fixtures/ (committed; run again only to change them).

Needs Debian's python3-pil, imagemagick (for the 16-bit PNG) and
libimage-exiftool-perl (for the EXIF colour space), all in
scripts/install-deps.sh.

The "quad" picture, as shown, is four flat quadrants: red top-left, green
top-right, blue bottom-left, white bottom-right. Every orientation fixture
stores it turned so that its EXIF orientation shows it that way again.
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image, ImageCms

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "native", "picture", "tests", "fixtures")
RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def quad(w, h):
    img = Image.new("RGB", (w, h))
    img.paste(RED, (0, 0, w // 2, h // 2))
    img.paste(GREEN, (w // 2, 0, w, h // 2))
    img.paste(BLUE, (0, h // 2, w // 2, h))
    img.paste(WHITE, (w // 2, h // 2, w, h))
    return img


# How to store a picture so that EXIF orientation n shows it as it is:
# the inverse of orientation n's transform.
STORE = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,   # PIL turns counter-clockwise; 6 turns the stored picture clockwise
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def stored_for(shown, orientation):
    t = STORE[orientation]
    return shown if t is None else shown.transpose(t)


def save_jpeg(img, name, orientation=None, **extra):
    kwargs = dict(quality=95, subsampling=0)
    if orientation is not None:
        exif = Image.Exif()
        exif[0x0112] = orientation
        kwargs["exif"] = exif.tobytes()
    kwargs.update(extra)
    img.save(os.path.join(OUT, name), "JPEG", **kwargs)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    os.makedirs(OUT, exist_ok=True)
    shown = quad(48, 32)
    for n in range(1, 9):
        save_jpeg(stored_for(shown, n), f"orient-{n}.jpg", n)

    # Camera-sized: stored 4000 x 3000, shown upright through EXIF 6 or 8.
    big = quad(3000, 4000)
    save_jpeg(stored_for(big, 6), "camera-exif6.jpg", 6, quality=50, subsampling=2)
    save_jpeg(stored_for(big, 8), "camera-exif8.jpg", 8, quality=50, subsampling=2)
    # Stored 800 x 600 landscape, shown 600 x 800 portrait.
    save_jpeg(stored_for(quad(600, 800), 6), "portrait-exif6.jpg", 6)

    # Every container the imaging component decodes.
    q = quad(64, 48)
    q.save(os.path.join(OUT, "quad.png"))
    q.save(os.path.join(OUT, "quad.bmp"))
    q.save(os.path.join(OUT, "quad.gif"))
    q.save(os.path.join(OUT, "quad.tif"), compression="tiff_lzw")

    # Alpha: the left half opaque red; the right half fully transparent,
    # storing green under alpha 0; a middle column half transparent blue.
    a = Image.new("RGBA", (64, 64), (0, 255, 0, 0))
    a.paste((255, 0, 0, 255), (0, 0, 32, 64))
    a.paste((0, 0, 255, 128), (30, 0, 34, 64))
    a.save(os.path.join(OUT, "alpha.png"))

    # Alternating black and blue columns: a 2:1 reduction that averages
    # gives (128, 0, 0) in BGR; one that samples gives black or blue.
    stripes = Image.new("RGB", (64, 16))
    for x in range(1, 64, 2):
        stripes.paste(BLUE, (x, 0, x + 1, 16))
    stripes.save(os.path.join(OUT, "stripes.png"))

    # Pairs of blue and black columns, 2560 wide: reduced 2:1 (for a canvas
    # 1280 wide) the columns still alternate; reduced 4:1 they all average.
    pairs = Image.new("RGB", (2560, 8))
    for x in range(0, 2560, 4):
        pairs.paste(BLUE, (x, 0, x + 2, 8))
    pairs.save(os.path.join(OUT, "pairs-2560.png"))

    # 16 bits per channel with alpha.
    subprocess.run(["/usr/bin/convert", "-size", "16x16", "gradient:red-blue", "-alpha", "set", "-channel", "A",
                    "-evaluate", "set", "75%", "+channel", "-depth", "16",
                    "-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify",
                    "PNG64:" + os.path.join(OUT, "deep-16bit.png")], check=True)

    # An embedded ICC profile (sRGB), and an EXIF colour space of Adobe RGB.
    icc = bytearray(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    icc[24:36] = struct.pack(">6H", 2024, 1, 1, 0, 0, 0)  # a fixed creation date: the same bytes every run
    icc = bytes(icc)
    save_jpeg(quad(64, 48), "icc-profile.jpg", icc_profile=icc)
    adobe = os.path.join(OUT, "exif-adobe-rgb.jpg")
    save_jpeg(quad(64, 48), "exif-adobe-rgb.jpg", 1)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-ExifIFD:ColorSpace=Uncalibrated",
                    "-InteropIndex=R03", adobe], check=True)

    # Sizes the probe refuses: a real 40000 x 10 PNG, and a header declaring
    # 40000 x 40000 with almost no data behind it.
    Image.new("L", (40000, 10), 128).save(os.path.join(OUT, "wide-40000x10.png"))
    ihdr = struct.pack(">IIBBBBB", 40000, 40000, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 64)
    with open(os.path.join(OUT, "huge-header.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))

    # Broken files: a JPEG cut in half, a PNG signature before garbage, and
    # text named like a picture.
    buf = io.BytesIO()
    quad(256, 256).save(buf, "JPEG", quality=90)
    data = buf.getvalue()
    with open(os.path.join(OUT, "truncated.jpg"), "wb") as f:
        f.write(data[: len(data) // 2])
    with open(os.path.join(OUT, "corrupt.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes((i * 37 + 11) & 0xFF for i in range(200)))
    with open(os.path.join(OUT, "not-a-picture.png"), "w") as f:
        f.write("this is not a picture\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
