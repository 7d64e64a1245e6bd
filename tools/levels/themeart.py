#!/usr/bin/env python3
"""Writes the repeating pictures of the map themes under Resources/art/<theme>/.

  fill.svg      256 x 256, the ground under the outline; repeats in both directions
  surface.svg   256 x 64, the strip along the outline: its 8 top rows stand above the line,
                the rest lies in the ground; transparent below the top layer so the fill shows
  bg_hill_far.svg, bg_hill_near.svg (desert and snow; country's are drawn by hand)
                1024 x 256 background strips that repeat side by side
  bg_sky.svg, bg_cloud1.svg, bg_cloud2.svg (desert and snow)

Everything repeating is built from functions periodic over the picture's width (and height for
the fill), and shapes near an edge are drawn again one period over, so copies meet seamlessly.
The output is deterministic. Usage: tools/levels/themeart.py [--resources DIR]
"""

import argparse
import math
import os
import random

THEMES = {
    "country": {
        "fill": "#D9A866", "stone": "#C48F50", "stone_line": "#A7743D", "speck": "#E6BE84",
        "top": "#6FAF5E", "top_dark": "#5E9E52", "top_line": "#4E8C42", "cover": "grass",
    },
    "desert": {
        "fill": "#E2B775", "stone": "#CFA060", "stone_line": "#B5853F", "speck": "#EDCB92",
        "top": "#EBC98C", "top_dark": "#E0B878", "top_line": "#C99A55", "cover": "sand",
        "sky": ("#8FCFF0", "#B5DEF2", "#F1E3C4"), "sun": ("#FFE27A", "#F6C445"),
        "cloud": ("#FFFFFF", "#E3D6BD"),
        "far": ("#E3B98A", "#C4956A"), "near": ("#DDAE6A", "#B5853F"),
        "plant": ("#6FA35A", "#4E8040"),
    },
    "snow": {
        "fill": "#CFDFEA", "stone": "#B3C6D6", "stone_line": "#8EA3BD", "speck": "#E6EFF6",
        "top": "#F7FBFD", "top_dark": "#E6EFF6", "top_line": "#B9CCDD", "cover": "snow",
        "sky": ("#A9D4EE", "#C4E2F3", "#E2F1FA"), "sun": ("#FFF3C4", "#F6DE8A"),
        "cloud": ("#FFFFFF", "#C9DCEA"),
        "far": ("#AFC2D8", "#8EA3BD"), "near": ("#EEF4F9", "#B9CCDD"),
        "plant": ("#3F6F5A", "#2C5444"),
    },
}


def fmt(v):
    text = ("%.1f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def svg(width, height, comment, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '  <!-- %s -->\n%s\n</svg>\n' % (width, height, width, height, comment, body))


def periodic(width, terms, phase_seed):
    """A sum of sines whose periods divide `width`: f(x + width) = f(x)."""
    rng = random.Random(phase_seed)
    phases = [rng.uniform(0.0, 2.0 * math.pi) for _ in terms]

    def f(x):
        return sum(a * math.sin(2.0 * math.pi * k * x / width + p) for (k, a), p in zip(terms, phases))
    return f


def wrapped(x, y, width, height, draw):
    """Draws a shape at (x, y) and again one period over wherever it may cross an edge."""
    parts = []
    for dx in (-width, 0, width):
        for dy in (-height, 0, height) if height else (0,):
            parts.append(draw(x + dx, y + dy))
    return "\n".join(parts)


# ---------------------------------------------------------------- ground textures

def fill_svg(name, t):
    rng = random.Random("fill-" + name)
    size = 256
    shapes = ['  <rect width="256" height="256" fill="%s"/>' % t["fill"]]
    for _ in range(26):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        rx, ry = rng.uniform(2.0, 3.5), rng.uniform(1.5, 2.5)
        shapes.append(wrapped(x, y, size, size, lambda px, py, rx=rx, ry=ry: (
            '  <ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (fmt(px), fmt(py), fmt(rx), fmt(ry), t["speck"]))))
    for cell in range(12):  # one stone per cell of a 4 x 3 grid, so they spread evenly
        x = (cell % 4 + rng.uniform(0.15, 0.85)) * size / 4.0
        y = (cell // 4 + rng.uniform(0.15, 0.85)) * size / 3.0
        rx, ry = rng.uniform(7.0, 13.0), rng.uniform(5.0, 8.0)
        angle = rng.uniform(-25.0, 25.0)
        shapes.append(wrapped(x, y, size, size, lambda px, py, rx=rx, ry=ry, a=angle: (
            '  <ellipse cx="%s" cy="%s" rx="%s" ry="%s" transform="rotate(%s %s %s)" fill="%s" stroke="%s"'
            ' stroke-width="2.5"/>' % (fmt(px), fmt(py), fmt(rx), fmt(ry), fmt(a), fmt(px), fmt(py), t["stone"],
                                       t["stone_line"]))))
    return svg(size, size, "Ground of the %s theme under the outline; repeats in both directions." % name,
               "\n".join(shapes))


def surface_svg(name, t):
    width, height, line = 256, 64, 8
    lower = periodic(width, [(2, 2.2), (5, 1.2), (9, 0.6)], "surface-" + name)
    depth = {"grass": 20.0, "sand": 14.0, "snow": 18.0}[t["cover"]]
    # The top edge: grass blades, sand ripples or a soft snow crust, all above the line.
    top_points = []
    x = -16.0
    rng = random.Random("blades-" + name)
    if t["cover"] == "grass":
        blades = [(i * 8.0, rng.uniform(1.0, 4.0)) for i in range(width // 8)]
        for i in range(-2, width // 8 + 2):
            bx, tip = blades[i % len(blades)]
            bx += (i // len(blades)) * width
            top_points += [(bx, line + 1.0), (bx + 4.0, tip)]
        top_points.append(((width // 8 + 2) * 8.0, line + 1.0))
    else:
        crest = periodic(width, [(8, 0.9), (16, 0.5)] if t["cover"] == "sand" else [(3, 1.4), (7, 0.8)],
                         "crest-" + name)
        base = line - (2.5 if t["cover"] == "snow" else 1.5)
        while x <= width + 16.0:
            top_points.append((x, base + crest(x)))
            x += 4.0
    bottom = []
    x = width + 16.0
    while x >= -16.0:
        bottom.append((x, line + depth + lower(x)))
        x -= 4.0
    band = " L ".join("%s %s" % (fmt(px), fmt(py)) for px, py in top_points + bottom)
    # A darker stripe near the lower edge, then the outline of the whole layer.
    stripe = []
    x = -16.0
    while x <= width + 16.0:
        stripe.append((x, line + depth - 6.0 + lower(x) * 0.8))
        x += 4.0
    stripe_path = " L ".join("%s %s" % (fmt(px), fmt(py)) for px, py in stripe + bottom)
    dots = []
    for _ in range(10 if t["cover"] != "snow" else 6):
        dx, dy = rng.uniform(0, width), rng.uniform(line + 3.0, line + depth - 8.0)
        dots.append(wrapped(dx, dy, width, 0, lambda px, py: (
            '    <ellipse cx="%s" cy="%s" rx="2.5" ry="1.5" fill="%s"/>' % (fmt(px), fmt(py), t["top_dark"]))))
    body = ('  <g stroke-linejoin="round">\n'
            '    <path d="M %s Z" fill="%s"/>\n'
            '    <path d="M %s Z" fill="%s"/>\n%s\n'
            '    <path d="M %s Z" fill="none" stroke="%s" stroke-width="2.5"/>\n'
            '  </g>' % (band, t["top"], stripe_path, t["top_dark"], "\n".join(dots), band, t["top_line"]))
    return svg(width, height, "Surface strip of the %s theme: row 8 lies on the ground outline, the rows above "
               "stand out of the ground; it repeats along the outline." % name, body)


# ---------------------------------------------------------------- backgrounds

def ridge_path(width, height, f, step=4.0):
    points = []
    x = -16.0
    while x <= width + 16.0:
        points.append((x, f(x)))
        x += step
    return ("M " + " L ".join("%s %s" % (fmt(px), fmt(py)) for px, py in points)
            + " L %s %s L -16 %s Z" % (fmt(width + 16), fmt(height + 4), fmt(height + 4)))


def mesa(x):
    """Flat-topped buttes: a plateau function periodic over 1024."""
    s = (x % 1024.0) / 1024.0
    level = 0.0
    for centre, half, top in ((0.18, 0.09, 70.0), (0.52, 0.05, 52.0), (0.8, 0.11, 62.0)):
        d = abs(s - centre)
        d = min(d, 1.0 - d)
        edge = half + 0.025
        if d < half:
            level = max(level, top)
        elif d < edge:
            level = max(level, top * (1.0 - ((d - half) / 0.025) ** 1.5))
    return level


def far_svg(name, t):
    width, height = 1024, 256
    fill, line = t["far"]
    if name == "desert":
        base = periodic(width, [(1, 5.0), (3, 3.0)], "far-" + name)
        f = lambda x: 170.0 + base(x) - mesa(x)
        body = ('  <path d="%s" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round"/>'
                % (ridge_path(width, height, f), fill, line))
        comment = "Far buttes of the desert theme; the strip repeats side by side."
    else:
        wobble = periodic(width, [(13, 2.0), (29, 1.0)], "far-" + name)
        peaks = [(90.0, 120.0, 110.0), (300.0, 86.0, 90.0), (470.0, 132.0, 120.0), (700.0, 100.0, 100.0),
                 (880.0, 118.0, 96.0)]  # (x, height, half width), within one period

        def rise_at(x):
            best = 0.0
            for cx, h, hw in peaks:
                d = abs((x - cx + width / 2.0) % width - width / 2.0)
                best = max(best, h * max(0.0, 1.0 - d / hw) ** 1.15)
            return best

        f = lambda x: 205.0 - rise_at(x) + wobble(x)
        caps = []
        for cx, h, hw in peaks:
            # The snow cap: the ridge near the peak, closed by a jagged line 40 % down.
            for shift in (-width, 0, width):
                top, under = [], []
                x = cx - hw * 0.42
                i = 0
                while x <= cx + hw * 0.42:
                    top.append((x + shift, f(x)))
                    depth = h * 0.42 * max(0.0, 1.0 - abs(x - cx) / (hw * 0.42)) ** 0.5
                    under.append((x + shift, f(x) + depth * (0.75 if i % 2 else 1.0)))
                    x += 6.0
                    i += 1
                caps.append('    <path d="M ' + " L ".join("%s %s" % (fmt(px), fmt(py)) for px, py in top) + " L "
                            + " L ".join("%s %s" % (fmt(px), fmt(py)) for px, py in reversed(under))
                            + ' Z" fill="#F4F8FB"/>')
        body = ('  <g stroke-linejoin="round">\n'
                '    <path d="%s" fill="%s"/>\n%s\n'
                '    <path d="%s" fill="none" stroke="%s" stroke-width="3"/>\n  </g>'
                % (ridge_path(width, height, f), fill, "\n".join(caps), ridge_path(width, height, f), line))
        comment = "Far mountains of the snow theme with their snow caps; the strip repeats side by side."
    return svg(width, height, comment, body)


def cactus(x, y, scale, fill, line):
    return ('    <g transform="translate(%s %s) scale(%s)">\n'
            '      <path d="M -5 0 L -5 -44 Q -5 -50 0 -50 Q 5 -50 5 -44 L 5 0 Z" fill="%s" stroke="%s" stroke-width="2.5"/>\n'
            '      <path d="M -5 -18 L -12 -18 Q -16 -18 -16 -22 L -16 -32 Q -16 -36 -13 -36 Q -10 -36 -10 -32 '
            'L -10 -24 L -5 -24 Z" fill="%s" stroke="%s" stroke-width="2.5"/>\n'
            '      <path d="M 5 -26 L 11 -26 Q 15 -26 15 -30 L 15 -38 Q 15 -42 12 -42 Q 9 -42 9 -38 L 9 -31 '
            'L 5 -31 Z" fill="%s" stroke="%s" stroke-width="2.5"/>\n    </g>'
            % (fmt(x), fmt(y), fmt(scale), fill, line, fill, line, fill, line))


def pine(x, y, scale, fill, line):
    return ('    <g transform="translate(%s %s) scale(%s)">\n'
            '      <path d="M -3 0 L -3 -10 L 3 -10 L 3 0 Z" fill="#8A6238" stroke="#6B4A28" stroke-width="2"/>\n'
            '      <path d="M 0 -58 L 14 -30 L 8 -30 L 18 -10 L -18 -10 L -8 -30 L -14 -30 Z" fill="%s" stroke="%s"'
            ' stroke-width="2.5"/>\n'
            '      <path d="M 0 -58 L 6 -46 L 2 -48 L -2 -45 L -6 -46 Z" fill="#F4F8FB"/>\n    </g>'
            % (fmt(x), fmt(y), fmt(scale), fill, line))


def near_svg(name, t):
    width, height = 1024, 256
    fill, line = t["near"]
    if name == "desert":
        wave = periodic(width, [(2, 18.0), (3, 9.0), (7, 3.0)], "near-" + name)
    else:
        wave = periodic(width, [(2, 14.0), (4, 9.0), (9, 3.0)], "near-" + name)
    f = lambda x: 165.0 + wave(x)
    plant = cactus if name == "desert" else pine
    spots = [130, 175, 430, 690, 735, 905] if name == "snow" else [150, 470, 520, 760, 910]
    rng = random.Random("plants-" + name)
    plants = [plant(x, f(x) + 3.0, rng.uniform(0.75, 1.1), *t["plant"]) for x in spots]
    body = ('  <g stroke-linejoin="round">\n%s\n    <path d="%s" fill="%s" stroke="%s" stroke-width="3"/>\n  </g>'
            % ("\n".join(plants), ridge_path(width, height, f), fill, line))
    what = "dunes with a few cacti" if name == "desert" else "snowy hills with pines"
    return svg(width, height, "Near %s of the %s theme, kept clear of the edges so the strip repeats side by side."
               % (what, name), body)


def sky_svg(name, t):
    top, middle, horizon = t["sky"]
    sun, sun_line = t["sun"]
    radius = 64 if name == "desert" else 44
    return svg(1136, 640, "Sky of the %s theme: flat bands lighter towards the horizon, and the sun." % name,
               '  <rect width="1136" height="640" fill="%s"/>\n'
               '  <rect width="1136" height="420" fill="%s"/>\n'
               '  <rect width="1136" height="240" fill="%s"/>\n'
               '  <circle cx="860" cy="160" r="%d" fill="#FFFFFF" opacity="0.35"/>\n'
               '  <circle cx="860" cy="160" r="%d" fill="%s" stroke="%s" stroke-width="3"/>'
               % (horizon, middle, top, radius + 22, radius, sun, sun_line))


def cloud_svg(name, t, big):
    fill, line = t["cloud"]
    if name == "desert":
        # Thin streaks of high cloud.
        w, h = (240, 48) if big else (150, 36)
        d = ("M 14 %d Q 4 %d 16 %d L %d %d Q %d %d %d %d Q %d %d %d %d Z"
             % (h - 12, h - 22, h - 26, w * 0.45, h - 30, w * 0.62, 6, w * 0.8, h - 28,
                w - 6, h - 18, w - 20, h - 12))
    else:
        # Heaped clouds, drawn as the country theme's.
        if big:
            w, h = 200, 96
            d = ("M 30 82 Q 8 82 10 64 Q 12 46 34 48 Q 36 22 64 22 Q 80 4 104 14 Q 122 2 142 20 "
                 "Q 170 18 172 44 Q 194 46 190 66 Q 188 82 166 82 Z")
        else:
            w, h = 128, 64
            d = ("M 20 54 Q 6 54 7 42 Q 8 30 22 32 Q 26 12 48 14 Q 62 2 80 12 Q 102 10 104 30 "
                 "Q 122 32 120 44 Q 118 54 106 54 Z")
    return svg(w, h, "A %s cloud of the %s theme." % ("large" if big else "small", name),
               '  <path d="%s" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round"/>' % (d, fill, line))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--resources", default=os.path.join(here, "..", "..", "Resources"))
    args = parser.parse_args()
    for name, t in THEMES.items():
        folder = os.path.join(args.resources, "art", name)
        os.makedirs(folder, exist_ok=True)
        files = {"fill.svg": fill_svg(name, t), "surface.svg": surface_svg(name, t)}
        if "sky" in t:  # country's background is drawn by hand
            files.update({"bg_sky.svg": sky_svg(name, t), "bg_hill_far.svg": far_svg(name, t),
                          "bg_hill_near.svg": near_svg(name, t), "bg_cloud1.svg": cloud_svg(name, t, True),
                          "bg_cloud2.svg": cloud_svg(name, t, False)})
        for file_name, text in files.items():
            with open(os.path.join(folder, file_name), "w", encoding="utf-8") as out:
                out.write(text)


if __name__ == "__main__":
    main()
