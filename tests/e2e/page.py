"""What the landing page looks like on screen (light theme, which is what the virtual display
gets): the page background, the amber offline banner and the blue retry button."""

from __future__ import annotations

from dataclasses import dataclass

from image import Image, near

BACKGROUND = near("#f3f5f9", 3)   # --bg
BANNER = near("#fff5e6", 3)       # --warn-soft, the offline banner's fill


def RETRY_BLUE(p):
    """The retry button's gradient, from --blue #3e7cff to #2b63e0."""
    return p[2] >= 200 and p[0] <= 100 and 85 <= p[1] <= 140


@dataclass
class LandingPageLook:
    pixels: int
    background: int
    banner: int
    blue: int

    @property
    def painted(self) -> bool:
        return (self.background >= self.pixels // 5 and self.banner >= 5000 and self.blue >= 500)


def landing_page_features(img: Image) -> LandingPageLook:
    background = banner = blue = 0
    for p in img.pixels():
        if BACKGROUND(p):
            background += 1
        elif BANNER(p):
            banner += 1
        elif RETRY_BLUE(p):
            blue += 1
    return LandingPageLook(img.width * img.height, background, banner, blue)


def banner_text(img: Image) -> list[str]:
    """The text lines inside the offline banner, read from the picture."""
    box = img.bbox(BANNER)
    assert box, "no offline banner on the page"
    return img.crop(*box).text()
