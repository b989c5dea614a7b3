"""A small RGB picture, read and written with ImageMagick, searched by colour and read with
tesseract."""

from __future__ import annotations

import subprocess
import tempfile
from pathlib import Path


class Image:
    def __init__(self, width: int, height: int, rgb: bytes):
        assert len(rgb) == width * height * 3, "picture size does not match its pixels"
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_png(cls, path: Path) -> "Image":
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                              check=True, text=True).stdout.split()
        rgb = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        return cls(int(size[0]), int(size[1]), rgb)

    def save(self, path: Path, scale: int = 100, gray: bool = False):
        argv = ["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-"]
        if gray:
            argv += ["-colorspace", "Gray"]
        if scale != 100:
            argv += ["-resize", f"{scale}%"]
        subprocess.run(argv + [str(path)], input=self.rgb, check=True)

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def crop(self, x: int, y: int, width: int, height: int) -> "Image":
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def pixels(self):
        rgb = self.rgb
        for i in range(0, len(rgb), 3):
            yield rgb[i], rgb[i + 1], rgb[i + 2]

    def count(self, match) -> int:
        return sum(1 for p in self.pixels() if match(p))

    def bbox(self, match):
        """Bounding box (x, y, width, height) of the pixels that `match`, or None."""
        xs, ys = [], []
        w = self.width
        for i, p in enumerate(self.pixels()):
            if match(p):
                xs.append(i % w)
                ys.append(i // w)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def distinct_colours(self) -> int:
        return len({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def text(self, lang: str = "chi_sim") -> list[str]:
        """The lines of text that tesseract reads, spaces removed, empty lines dropped."""
        with tempfile.TemporaryDirectory() as tmp:
            png = Path(tmp) / "text.png"
            self.save(png, scale=400, gray=True)
            out = subprocess.run(["tesseract", str(png), "-", "-l", lang, "--psm", "6"],
                                 capture_output=True, check=True).stdout.decode("utf-8", "replace")
        lines = ["".join(line.split()) for line in out.splitlines()]
        return [line for line in lines if line]


def near(colour: str, tolerance: int):
    """A matcher for pixels within `tolerance` of the #rrggbb `colour` in every channel."""
    r, g, b = int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16)
    return lambda p: abs(p[0] - r) <= tolerance and abs(p[1] - g) <= tolerance and \
        abs(p[2] - b) <= tolerance
