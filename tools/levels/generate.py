#!/usr/bin/env python3
"""Writes the level files of every map in gameLevel/mapInfo.csv.

Each drawn map (challenge, event, head-to-head) is a course of named pieces -- rolling hills,
climbs, kickers, gap jumps, pits under plank or roller bridges, ledges, trees to break
through, hanging rocks, stone falls, a cave's ceiling -- laid out to the length the map table
asks for, with the cars' markers, car-change stations, fuel cans, coin arcs over the jumps
and the finish. Endless maps get their car and the start edge of the generated ground, named
after their terrain record. The output is a plain SVG drawing that opens in the vector editor
the levels are made with: two layers whose labels begin with "physics:", absolute path
commands only (M, L, C), stones as circles, and the game data of every object in its
"game_data" attribute.

Usage: tools/levels/generate.py [--resources DIR] [--check]
  --check  write nothing; fail when a level file differs from what would be written.
The output is deterministic (fixed seeds), so regenerating an unchanged course changes nothing.
"""

import argparse
import math
import os
import random
import sys

SCALE = 80.0            # file units per metre
KNOT_STEP = 3.0         # metres between the ends of consecutive curve pieces
START_X = 6.0           # the first car's marker (the trailing wall stands at -1 m)
CAR_LIFT = 1.6          # markers float this high so that large wheels start above the ground
FINISH_LEAD = 1.0       # the finish stands this far beyond the intended length
RUN_OUT = 60.0          # level ground after the finish
GROUND_LO, GROUND_HI = 5.0, 34.0  # the ground stays between these heights (metres)
TOP_MARGIN = 18.0       # sky above the highest ground, so that jumps stay in the page

LEVEL_FOLDERS = {"challenge": "challengeMode_svg", "endless": "endlessMode_svg",
                 "event": "eventMode_svg", "pvp": "pvpMode_svg"}


# ---------------------------------------------------------------- ground profile pieces
# A piece is a height offset f(s) over 0 <= s <= L, starting at f(0) = 0. Consecutive pieces
# join end to start; a piece whose slope at an end differs from its neighbour's makes a
# corner there (kicker lips, rims).

def smoothstep(t):
    return t * t * (3.0 - 2.0 * t)


class Piece:
    def __init__(self, length, f, kind, wavelength=None):
        self.length = length
        self.f = f
        self.kind = kind
        # Knots close enough to follow short waves (eight per wave), never nearer than the
        # reader's outline filter allows for the four samples of a piece.
        self.step = KNOT_STEP if wavelength is None else max(0.8, min(KNOT_STEP, wavelength / 8.0))

    def slope(self, s):
        h = 1e-4
        a = max(0.0, s - h)
        b = min(self.length, s + h)
        return (self.f(b) - self.f(a)) / (b - a)


def flat(length):
    return Piece(length, lambda s: 0.0, "flat")


def hills(length, amp, count):
    """`count` whole hills of height `amp`; ends at the start height with zero slope."""
    return Piece(length, lambda s: amp * 0.5 * (1.0 - math.cos(2.0 * math.pi * count * s / length)), "hills",
                 length / count)


def dunes(length, amp, count):
    """Long waves, leaning forwards like wind-blown sand: a gentle rise, a steeper lee side."""
    def f(s):
        phase = (count * s / length) % 1.0
        rise = 0.68
        if phase < rise:
            return amp * smoothstep(phase / rise)
        return amp * (1.0 - smoothstep((phase - rise) / (1.0 - rise)))
    return Piece(length, f, "dunes", length / count)


def rise(length, dy):
    """A smooth climb (dy > 0) or descent; steepest slope 1.5 * dy / length halfway."""
    return Piece(length, lambda s: dy * smoothstep(s / length), "rise" if dy > 0 else "descent")


def kicker(length, height, power=2.2):
    """A ramp that steepens up to its lip; the lip is a corner."""
    return Piece(length, lambda s: height * (s / length) ** power, "kicker", length / 2.0)


def landing(length, dy):
    """Falls away steeply from a lip and flattens out: jumps land on its slope."""
    return Piece(length, lambda s: dy * (1.0 - (1.0 - s / length) ** 2), "landing", length / 2.0)


def pit(length, depth):
    """A hollow with walls of about 35 degrees and a flat floor; a car that falls in can
    drive out."""
    wall = depth / 0.45
    length = max(length, 2.0 * wall + 3.0)

    def f(s):
        if s < wall:
            return -depth * smoothstep(s / wall)
        if s > length - wall:
            return -depth * smoothstep((length - s) / wall)
        return -depth
    return Piece(length, f, "pit", wall * 2.0)


GAP_NEAR_WALL = 1.2      # steepest slopes of a gap's walls (rise over run)
GAP_FAR_WALL = 0.45
LAUNCH_SPEED = 9.5       # m/s off a lip: what a first car reaches; coin arcs follow it
BUMP_WAVE_MIN = 6.0      # metres: shorter bumps toss a starter car about
BUMP_SLOPE_MAX = 0.18    # steepest flank of a bump: steeper ones throw a car at speed


def gap(length, depth, far_drop):
    """A hollow to fly over: a steep near wall below a kicker's lip, a flat floor `depth`
    down, and a gentle far wall up to a rim `far_drop` below the near one. A car that falls
    short lands on the floor and climbs out over the low far wall."""
    near = depth / GAP_NEAR_WALL
    far = (depth - far_drop) / GAP_FAR_WALL
    length = max(length, near + far + 2.0)

    def f(s):
        if s < near:
            return -depth * smoothstep(s / near)
        if s > length - far:
            return -depth + (depth - far_drop) * smoothstep((s - (length - far)) / far)
        return -depth
    return Piece(length, f, "gap", min(near, far) * 2.0)


def gap_length(length, depth, far_drop):
    """The length `gap` makes of a requested one."""
    return max(length, depth / GAP_NEAR_WALL + (depth - far_drop) / GAP_FAR_WALL + 2.0)


def bumps(length, amp, count):
    """`count` short humps; kept long and low enough that a car rolls over them."""
    count = max(1, min(count, int(length / BUMP_WAVE_MIN)))
    amp = min(amp, BUMP_SLOPE_MAX * (length / count) / math.pi)
    return Piece(length, lambda s: amp * 0.5 * (1.0 - math.cos(2.0 * math.pi * count * s / length)), "bumps",
                 length / count)


class Course:
    """The ground of one map, built piece by piece, with the objects placed on it."""

    def __init__(self, start_height):
        self.pieces = [(-20.0, start_height, flat(20.0))]
        self.x = 0.0
        self.y = start_height
        self.fly_zones = []  # (from, to): no can, station or car goes there
        self.coins = []      # (x, y, value) coins in the air
        self.bridges = []    # ((x1, y1), (x2, y2), type, parameter set)
        self.trees = []      # (x, ground y, height, parameter set)
        self.rocks = []      # ((x, top y), (x, bottom y), parameter set): hanging rocks
        self.stones = []     # (x, y) loose stones
        self.caves = []      # (from, to): stretches under a ceiling
        self.cave_from = None  # where the open cave began

    def add(self, piece):
        self.pieces.append((self.x, self.y, piece))
        self.x += piece.length
        self.y += piece.f(piece.length)
        return self

    def height(self, x):
        for x0, y0, piece in self.pieces:
            if x0 <= x <= x0 + piece.length:
                return y0 + piece.f(x - x0)
        return self.y

    def slope(self, x):
        for x0, _, piece in self.pieces:
            if x0 <= x <= x0 + piece.length:
                return piece.slope(x - x0)
        return 0.0

    def in_fly_zone(self, x):
        return any(a <= x <= b for a, b in self.fly_zones)

    def safe_x(self, x, limit):
        """The first place at or after x, before `limit`, outside jump flights and not on a
        steep slope; x itself when there is none."""
        probe = x
        while probe < limit:
            if not self.in_fly_zone(probe) and abs(self.slope(probe)) < 0.35:
                return probe
            probe += 1.0
        return x

    # -- set pieces that place objects as well as ground

    def jump(self, ramp, height, drop, speed):
        """A kicker and its landing slope, with a coin arc along the flight."""
        lip_x = self.x + ramp
        self.add(kicker(ramp, height))
        lip_y = self.y
        lip_slope = 2.2 * height / ramp
        land = max(16.0, drop * 3.2)
        self.add(landing(land, -drop))
        self.fly_zones.append((lip_x - ramp * 0.5, lip_x + land))
        self.coin_arc(lip_x, lip_y, lip_slope, speed)

    def gap_jump(self, ramp, height, width, depth, speed):
        """A kicker, a gap to clear whose far rim lies level with the run-up, and a landing
        slope beyond it. Sized so that a car leaving the lip at LAUNCH_SPEED clears it."""
        lip_x = self.x + ramp
        self.add(kicker(ramp, height))
        lip_y = self.y
        self.add(gap(width, height + depth, height))
        self.add(landing(18.0, -min(height, 2.0)))
        self.fly_zones.append((lip_x - ramp * 0.5, lip_x + gap_length(width, height + depth, height) + 18.0))
        self.coin_arc(lip_x, lip_y, 2.2 * height / ramp, speed)

    def bridged_pit(self, width, depth, kind="bridge", params="default"):
        """A hollow spanned rim to rim by a plank bridge, or by a bridge of driven rollers
        (kind "bridge2")."""
        left = (self.x, self.y)
        self.add(pit(width, depth))
        self.bridges.append((left, (self.x, self.y), kind, params))
        self.fly_zones.append((left[0], self.x))

    def tree(self, height, params):
        """A tree on level ground to break through: it stands mid-way along a flat."""
        self.add(flat(8.0))
        self.trees.append((self.x, self.y, height, params))
        self.fly_zones.append((self.x - 3.0, self.x + 3.0))
        self.add(flat(10.0))

    def hanging_rocks(self, count, clearance, length, params):
        """Rocks hanging over level ground, their lowest point `clearance` above it: low
        enough that a car knocks into them."""
        self.add(flat(8.0))
        for _ in range(count):
            bottom = self.y + clearance
            self.rocks.append(((self.x, bottom + length), (self.x, bottom), params))
            self.fly_zones.append((self.x - 2.0, self.x + 2.0))
            self.add(flat(7.0))
        self.add(flat(4.0))

    def stone_fall(self, count, dy):
        """A long gentle bank strewn with loose stones that have come down it, and level
        ground below. Going downhill a car rolls over a stone nose first; climbing over one
        under throttle it would rear up and go over backwards."""
        self.add(flat(6.0))
        top = self.x
        length = max(dy * 8.0, STONE_SPACING * (count + 1))
        self.add(rise(length, -dy))
        self.add(flat(12.0))
        # One stone every STONE_SPACING metres: heaped together they would tip a car over.
        for i in range(count):
            x = top + STONE_SPACING * (i + 1)
            self.stones.append((x, self.height(x) + 0.45))

    def ledges(self, count, step_length, step_height):
        """A staircase of short steep rises with level ledges between them."""
        for _ in range(count):
            self.add(rise(step_length * 0.45, step_height))
            self.add(flat(step_length * 0.55))

    def coin_arc(self, lip_x, lip_y, lip_slope, speed):
        """Coins along the flight of a car leaving the lip at `speed` m/s, 1 m above the
        chassis path, until the path comes down to the ground."""
        angle = math.atan(lip_slope)
        vx, vy = speed * math.cos(angle), speed * math.sin(angle)
        dx = 2.5
        placed = 0
        while placed < 9:
            t = dx / vx
            y = lip_y + 1.0 + vy * t - 5.0 * t * t
            x = lip_x + dx
            if y < self.height(x) + 2.2:
                break
            self.coins.append((x, y, 5 if placed in (3, 4) else 1))
            placed += 1
            dx += 2.0


# ---------------------------------------------------------------- course recipes

class Style:
    """What a map's filler ground looks like and how hard its set pieces are."""

    def __init__(self, difficulty, wave, theme):
        self.difficulty = difficulty  # 0 (first map) .. 1 (hardest)
        self.wave = wave              # "hills" or "dunes"
        self.theme = theme


def filler(course, rng, style):
    """One stretch of ordinary ground: waves, a climb or a descent, bumps; under a ceiling
    only low waves and bumps, so that no car is thrown against the rock."""
    d = style.difficulty
    if course.cave_from is not None:
        if rng.random() < 0.6:
            length = rng.uniform(40.0, 60.0)
            course.add(hills(length, min(0.8, length * 0.03), rng.choice([1, 2])))
        else:
            course.add(bumps(rng.uniform(18.0, 26.0), 0.35, rng.randint(3, 4)))
        return
    room_up = GROUND_HI - course.y
    room_down = course.y - GROUND_LO
    choice = rng.random()
    if choice < 0.45:
        length = rng.uniform(40.0, 70.0)
        amp = rng.uniform(1.0, 2.0 + 3.0 * d)
        count = rng.choice([1, 2, 2, 3])
        # Flanks no steeper than about 25 degrees: a dune's lee side is 4.7 times as steep
        # as its height over its wavelength, a hill's pi times.
        wave = length / count
        amp = min(amp, wave * (0.1 if style.wave == "dunes" else 0.15))
        course.add((dunes if style.wave == "dunes" else hills)(length, amp, count))
    elif choice < 0.75:
        dy = rng.uniform(3.0, 6.0 + 6.0 * d)
        length = dy / rng.uniform(0.18, 0.3 + 0.15 * d) * 1.5
        if room_up < dy or (room_down > dy and rng.random() < 0.5):
            dy = -min(dy, room_down)
        course.add(rise(length, dy))
    elif choice < 0.9:
        course.add(bumps(rng.uniform(18.0, 30.0), rng.uniform(0.35, 0.6 + 0.4 * d), rng.randint(4, 7)))
    else:
        course.add(flat(rng.uniform(10.0, 20.0)))


def climb(course, rng, style):
    """A steep climb: a run-up, the wall, a crest."""
    d = style.difficulty
    dy = min(rng.uniform(7.0, 10.0 + 8.0 * d), GROUND_HI - course.y)
    if dy < 4.0:
        course.add(rise(30.0, -min(8.0, course.y - GROUND_LO)))
        dy = min(rng.uniform(7.0, 10.0 + 8.0 * d), GROUND_HI - course.y)
    steepest = 0.55 + 0.35 * d  # 29 to 42 degrees
    course.add(flat(12.0))
    course.add(rise(1.5 * dy / steepest, dy))
    course.add(flat(10.0))


def set_piece(course, rng, style, kind):
    d = style.difficulty
    if kind == "jump":
        if course.y - GROUND_LO < 6.0:
            course.add(rise(26.0, 6.0))
        height = rng.uniform(1.8, 2.6 + 1.6 * d)
        drop = min(rng.uniform(4.5, 6.5 + 4.5 * d), course.y + height - GROUND_LO)
        course.add(flat(14.0))
        course.jump(rng.uniform(10.0, 14.0), height, drop, LAUNCH_SPEED)
        course.add(flat(10.0))
    elif kind == "gap":
        course.add(flat(16.0))
        # Gap widths from 5 m up to 8.5 m on the hardest maps; floors a little below the
        # far rim, so that a car falling short lands in a dip rather than against a wall.
        course.gap_jump(rng.uniform(11.0, 14.0), rng.uniform(1.8, 2.6 + d), rng.uniform(5.0, 6.0 + 3.0 * d),
                        rng.uniform(0.5, 0.8), LAUNCH_SPEED)
        course.add(flat(10.0))
    elif kind == "bridge":
        course.add(flat(12.0))
        course.bridged_pit(rng.uniform(8.0, 11.0 + 6.0 * d), rng.uniform(3.0, 4.5))
        course.add(flat(12.0))
    elif kind == "rollers":
        course.add(flat(12.0))
        course.bridged_pit(rng.uniform(8.0, 10.0 + 4.0 * d), rng.uniform(3.0, 4.5), "bridge2",
                           "fast" if d > 0.5 else "default")
        course.add(flat(12.0))
    elif kind == "tree":
        course.tree(rng.uniform(3.0, 4.5), TREE_PARAMS.get(style.theme, "default"))
    elif kind == "rocks":
        # Out in the open the rocks hang from an overhang of their own.
        overhang = course.cave_from is None
        if overhang:
            course.add(flat(6.0))
            course.cave_from = course.x
        course.hanging_rocks(rng.randint(2, 3), rng.uniform(0.6, 0.8), rng.uniform(1.6, 2.4),
                             "brittle" if d < 0.5 else "default")
        if overhang:
            course.caves.append((course.cave_from, course.x))
            course.cave_from = None
            course.add(flat(6.0))
    elif kind == "stones":
        if course.y - GROUND_LO < 5.0:
            course.add(rise(24.0, 5.0))
        course.stone_fall(rng.randint(1, 2), rng.uniform(2.0, 3.0))
    elif kind == "cave":
        # The ceiling follows what comes until the next "caveEnd"; the mouth lies ahead.
        course.add(flat(10.0))
        course.cave_from = course.x
    elif kind == "caveEnd":
        course.caves.append((course.cave_from, course.x))
        course.cave_from = None
        course.add(flat(10.0))
    elif kind == "climb":
        climb(course, rng, style)
    elif kind == "ledges":
        if GROUND_HI - course.y < 10.0:
            course.add(rise(40.0, -10.0))
        course.add(flat(10.0))
        course.ledges(rng.randint(3, 4), rng.uniform(9.0, 12.0), rng.uniform(1.2, 1.6 + 0.8 * d))
    elif kind == "drop":
        if course.y - GROUND_LO < 8.0:
            course.add(rise(30.0, 8.0))
        course.add(flat(12.0))
        lip = course.x
        dy = rng.uniform(4.0, 6.0 + 3.0 * d)
        # A rounded edge (steepest 0.6 halfway down): fast cars fly off it, slow ones roll
        # over it wheels first instead of tipping over a corner.
        course.add(rise(dy * 2.5, -dy))
        course.fly_zones.append((lip - 4.0, course.x))
        course.add(flat(8.0))


class Recipe:
    def __init__(self, seed, difficulty, pieces, wave="hills", start_height=10.0, ground=None):
        self.ground = ground  # the ground's own picture folder, when not the map's theme
        self.seed = seed
        self.difficulty = difficulty
        self.pieces = pieces  # set pieces in order, spread along the course
        self.wave = wave
        self.start_height = start_height


# The drawn maps. Set pieces are spread evenly along the course; filler ground between them.
RECIPES = {
    # First map: gentle waves, two small kickers, a young tree to knock over, one real climb.
    "challenge1": Recipe(11, 0.0, ["jump", "tree", "climb", "jump"]),
    # Cobbled bumps, stones rolling off a bank, the long climb past the mill, the orchard, a
    # drop and a gap to clear.
    "challenge2": Recipe(12, 0.15, ["jump", "stones", "climb", "tree", "drop", "gap", "jump"]),
    # Dunes and a staircase of sandstone ledges up the pass, a roller bridge over a wash,
    # cacti; the relay station halfway.
    "challenge3": Recipe(13, 0.3, ["jump", "ledges", "rollers", "drop", "tree", "jump", "stones", "climb", "gap"],
                         wave="dunes"),
    # Canyons spanned by plank and roller bridges, gap jumps between them, a rock fall.
    "challenge4": Recipe(14, 0.45, ["bridge", "gap", "rollers", "jump", "climb", "stones", "bridge", "gap",
                                    "drop"], wave="dunes"),
    # Hanging rocks under the glacier's lip, pines, a roller bridge over a crevasse.
    "challenge5": Recipe(15, 0.6, ["jump", "rocks", "climb", "bridge", "gap", "tree", "drop", "ledges", "rollers",
                                   "jump", "gap", "climb"]),
    "challenge6": Recipe(16, 0.8, ["climb", "gap", "rocks", "ledges", "jump", "bridge", "stones", "climb", "drop",
                                   "rollers", "gap", "tree", "climb", "jump", "gap"]),
    # Through a cave: rock overhead, hanging rocks to break through, bridges over its pits.
    "challenge7": Recipe(17, 0.55, ["jump", "cave", "rocks", "bridge", "rocks", "rollers", "rocks", "bridge",
                                    "caveEnd", "climb", "stones", "gap", "jump"], ground="cave"),
    # The logging trail: a wood to break through, roller and plank bridges, log-strewn banks.
    "challenge8": Recipe(18, 0.7, ["tree", "jump", "rollers", "tree", "stones", "climb", "bridge", "tree", "gap",
                                   "rollers", "drop", "tree", "bridge", "climb", "jump"]),
    "eventMap10": Recipe(21, 0.25, ["jump", "tree", "climb", "stones", "gap", "jump"]),
    "eventMap11": Recipe(22, 0.45, ["jump", "gap", "rollers", "jump", "drop", "tree", "gap", "jump"], wave="dunes"),
    "eventMap12": Recipe(23, 0.6, ["climb", "rocks", "bridge", "ledges", "rollers", "gap", "tree", "climb",
                                   "jump"]),
    "pvpMap1": Recipe(31, 0.15, ["jump", "tree", "climb", "jump"]),
    "pvpMap2": Recipe(32, 0.3, ["jump", "drop", "rollers", "gap", "jump"], wave="dunes"),
    "pvpMap3": Recipe(33, 0.45, ["bridge", "gap", "stones", "climb", "rollers", "jump"], wave="dunes"),
    "pvpMap4": Recipe(34, 0.6, ["climb", "rocks", "gap", "ledges", "jump", "bridge", "tree"]),
    "pvpMap5": Recipe(35, 0.8, ["climb", "gap", "rocks", "jump", "ledges", "rollers", "drop", "gap", "tree",
                                "climb"]),
}
DEFAULT_WAVE = {"desert": "dunes"}
# The tree record of each theme: a broad-leaved tree in the country, pines in the snow.
TREE_PARAMS = {"country": "default", "desert": "cactus", "snow": "pine"}


def build_course(key, length, cars, theme):
    recipe = RECIPES.get(key) or Recipe(sum(map(ord, key)), 0.4, ["jump", "climb", "gap"],
                                        wave=DEFAULT_WAVE.get(theme, "hills"))
    rng = random.Random(recipe.seed)
    style = Style(recipe.difficulty, recipe.wave, theme)
    course = Course(recipe.start_height)
    finish_x = START_X + length + FINISH_LEAD
    station_xs = [START_X + length * k / cars for k in range(1, cars)]
    course.station_xs = []
    course.add(flat(START_X + 14.0))
    course.add((dunes if style.wave == "dunes" else hills)(36.0, 1.2, 1))

    pieces = list(recipe.pieces)
    slots = [START_X + (length - 80.0) * (i + 0.5) / len(pieces) for i in range(len(pieces))]
    while course.x < finish_x - 40.0:
        if station_xs and course.x >= station_xs[0] - 10.0:
            # A level plateau for the car change: the station, then the next car.
            course.add(flat(10.0))
            course.station_xs.append(course.x)
            course.add(flat(30.0))
            station_xs.pop(0)
        elif pieces and course.x >= slots[0]:
            set_piece(course, rng, style, pieces.pop(0))
            slots.pop(0)
        else:
            filler(course, rng, style)
    # Level out towards the finish, then the run-out and a bank that stops the car.
    course.add(rise(max(10.0, finish_x - 20.0 - course.x), 0.0))
    course.add(flat(finish_x + RUN_OUT - course.x))
    course.add(rise(30.0, 6.0))
    course.finish_x = finish_x
    course.ground = recipe.ground
    # The race builds one ceiling a level: two would join into one outline.
    if len(course.caves) > 1:
        raise SystemExit("%s: %d ceilings; a level takes one" % (key, len(course.caves)))
    course.ceiling = [cave_ceiling(course, a, b) for a, b in course.caves]
    # A hanging rock in a cave hangs from the ceiling.
    course.rocks = [((x, ceiling_height(course, x) if course_in_cave(course, x) else top), (x, bottom), params)
                    for (x, top), (_, bottom), params in course.rocks]
    return course


STONE_SPACING = 12.0
CAVE_HEIGHT = 3.6   # metres of room under a ceiling above the highest ground near by: in view over a car
CAVE_MOUTH = 24.0   # metres over which a ceiling comes down from above the page to its height
CAVE_STEP = 3.0


def course_in_cave(course, x):
    return any(a <= x <= b for a, b in course.caves)


def ceiling_height(course, x):
    """The roof: CAVE_HEIGHT over the highest ground within 10 m."""
    return max(course.height(x + dx) for dx in range(-10, 11, 2)) + CAVE_HEIGHT


def cave_ceiling(course, a, b):
    """Points (x, y) of a ceiling over a..b: from high above the mouth down to the roof,
    along it, and up again past the far mouth; smoothed so its slopes stay gentle."""
    xs = []
    x = a - CAVE_MOUTH
    while x < b + CAVE_MOUTH:
        xs.append(x)
        x += CAVE_STEP
    xs.append(b + CAVE_MOUTH)
    raw = [ceiling_height(course, min(max(x, a), b)) for x in xs]
    smooth = [max(raw[max(0, i - 3):i + 4]) for i in range(len(raw))]
    points = []
    for x, y in zip(xs, smooth):
        lift = 0.0
        if x < a:
            lift = 12.0 * smoothstep((a - x) / CAVE_MOUTH)
        elif x > b:
            lift = 12.0 * smoothstep((x - b) / CAVE_MOUTH)
        points.append((x, y + lift))
    return points


# ---------------------------------------------------------------- objects along the course

def fuel_cans(course, rng, gap_lo, gap_hi):
    """Cans from ~110 m on, every gap_lo..gap_hi metres up to the finish, moved off jumps and
    steep slopes without ever leaving more than gap_hi between two of them."""
    xs = []
    last = START_X
    x = START_X + rng.uniform(100.0, 115.0)
    while course.finish_x - last > gap_hi:
        x = course.safe_x(x, last + gap_hi)
        if course.in_fly_zone(x):
            back = x
            while course.in_fly_zone(back) and back > last + 40.0:
                back -= 1.0
            x = back
        xs.append(x)
        last = x
        x += rng.uniform(gap_lo, gap_hi)
    return xs


# ---------------------------------------------------------------- SVG output

def fmt(v):
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class Page:
    def __init__(self, width_m, height_m):
        self.width = round(width_m * SCALE)
        self.height = round(height_m * SCALE)

    def point(self, x, y):
        """World metres (y up) to file units (y down from the page top)."""
        return x * SCALE, self.height - y * SCALE

    def pair(self, x, y):
        px, py = self.point(x, y)
        return fmt(px) + "," + fmt(py)


def terrain_path(course, page):
    """The ground outline as one move and cubic pieces between knots about KNOT_STEP apart;
    each piece is the piece function's Hermite curve (the slopes at both ends match)."""
    x0, y0, _ = course.pieces[0]
    parts = ["M " + page.pair(x0, y0)]
    for px, py, piece in course.pieces:
        n = max(1, math.ceil(piece.length / piece.step - 1e-9))
        for i in range(n):
            s0 = piece.length * i / n
            s1 = piece.length * (i + 1) / n
            dx = s1 - s0
            a = (px + s0, py + piece.f(s0), piece.slope(s0))
            b = (px + s1, py + piece.f(s1), piece.slope(s1))
            c1 = page.pair(a[0] + dx / 3.0, a[1] + a[2] * dx / 3.0)
            c2 = page.pair(b[0] - dx / 3.0, b[1] - b[2] * dx / 3.0)
            parts.append("C " + c1 + " " + c2 + " " + page.pair(b[0], b[1]))
    # Level ground on beyond the page's right edge, which a zoomed-out camera may show; the
    # reader keeps neither the end of the last curve nor the point before it.
    end = course.x
    for i in range(1, 9):
        a = page.pair(end + 5.0 * i - 5.0 + 5.0 / 3.0, course.y)
        b = page.pair(end + 5.0 * i - 5.0 / 3.0, course.y)
        parts.append("C " + a + " " + b + " " + page.pair(end + 5.0 * i, course.y))
    return wrap_path(parts)


MARKER_STYLE = {
    "herocar": ("#e4572e", 40),
    "coin": ("#f6c445", 16),
    "gas": ("#3b6ea8", 24),
    "station": ("#8c95a3", 32),
    "end": ("#2e3440", 32),
}


def marker(page, ident, kind, x, y, game_data):
    colour, size = MARKER_STYLE[kind]
    px, py = page.point(x, y)
    return ('    <rect id="%s" x="%s" y="%s" width="%d" height="%d" style="fill:%s;fill-opacity:0.8"\n'
            '          physics="density=0,isSensor=1" game_data="%s"/>'
            % (ident, fmt(px), fmt(py), size, size, colour, game_data))


def ceiling_path(points, page):
    """A ceiling as cubic pieces through its points, slopes from the neighbours."""
    def slope(i):
        j, k = max(0, i - 1), min(len(points) - 1, i + 1)
        return (points[k][1] - points[j][1]) / (points[k][0] - points[j][0])
    parts = ["M " + page.pair(*points[0])]
    for i in range(1, len(points)):
        (xa, ya), (xb, yb) = points[i - 1], points[i]
        dx = xb - xa
        parts.append("C %s %s %s" % (page.pair(xa + dx / 3.0, ya + slope(i - 1) * dx / 3.0),
                                     page.pair(xb - dx / 3.0, yb - slope(i) * dx / 3.0), page.pair(xb, yb)))
    return wrap_path(parts)


def wrap_path(parts):
    lines = []
    line = ""
    for part in parts:
        if len(line) + len(part) > 110:
            lines.append(line.rstrip())
            line = ""
        line += part + " "
    lines.append(line.rstrip())
    return "\n           ".join(lines)


def obstacle_lines(course, page):
    """The bridges, trees, hanging rocks and stones of a course."""
    out = []
    for i, (a, b, kind, params) in enumerate(course.bridges):
        out.append('    <path id="bridge%d" d="M %s L %s" style="fill:none;stroke:#8a6238;stroke-width:10"\n'
                   '          physics="density=0" game_data="type=%s,params=value:%s"/>'
                   % (i + 1, page.pair(*a), page.pair(*b), kind, params))
    for i, (x, y, height, params) in enumerate(course.trees):
        out.append('    <path id="tree%d" d="M %s L %s" style="fill:none;stroke:#5b3a1e;stroke-width:14"\n'
                   '          physics="density=0" game_data="type=tree,params=value:%s"/>'
                   % (i + 1, page.pair(x, y), page.pair(x, y + height), params))
    for i, (top, bottom, params) in enumerate(course.rocks):
        out.append('    <path id="rock%d" d="M %s L %s" style="fill:none;stroke:#6d7b8a;stroke-width:14"\n'
                   '          physics="density=0" game_data="type=ice,params=value:%s"/>'
                   % (i + 1, page.pair(*top), page.pair(*bottom), params))
    for i, (x, y) in enumerate(course.stones):
        px, py = page.point(x, y)
        out.append('    <circle id="stone%d" cx="%s" cy="%s" r="20" style="fill:#8d8577"\n'
                   '            physics="density=0" game_data="type=stone"/>' % (i + 1, fmt(px), fmt(py)))
    return out


def level_svg(key, info, course, objects, comment):
    top = max(y0 + max(p.f(s * p.length / 20.0) for s in range(21)) for _, y0, p in course.pieces)
    top = max([top] + [c[1] for c in course.coins] + [y for ceiling in course.ceiling for _, y in ceiling]
              + [r[0][1] for r in course.rocks] + [t[1] + t[2] for t in course.trees])
    page = Page(course.x + 10.0, math.ceil(top + TOP_MARGIN))
    out = []
    out.append('<?xml version="1.0" encoding="UTF-8" standalone="no"?>')
    out.append('<!-- %s -->' % comment)
    out.append('<svg xmlns="http://www.w3.org/2000/svg"\n'
               '     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"\n'
               '     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"\n'
               '     width="%d" height="%d" viewBox="0 0 %d %d" id="%s">'
               % (page.width, page.height, page.width, page.height, key))
    out.append('  <sodipodi:namedview id="namedview" pagecolor="#cdeffb" inkscape:document-units="px"'
               ' inkscape:zoom="0.1"/>')
    out.append('  <g inkscape:groupmode="layer" id="ground" inkscape:label="physics:ground">')
    ground_data = "type=terrain" + (",params=value:%s" % course.ground if course.ground else "")
    out.append('    <path id="terrain" game_data="%s" style="fill:none;stroke:#4e8c42;stroke-width:12"\n'
               '          d="%s"/>' % (ground_data, terrain_path(course, page)))
    for i, ceiling in enumerate(course.ceiling):
        ceiling_data = "type=terrain2" + (",params=value:%s" % course.ground if course.ground else "")
        out.append('    <path id="ceiling%d" game_data="%s" style="fill:none;stroke:#4a4f5c;stroke-width:12"\n'
                   '          d="%s"/>' % (i + 1, ceiling_data, ceiling_path(ceiling, page)))
    out.append('  </g>')
    out.append('  <g inkscape:groupmode="layer" id="objects" inkscape:label="physics:objects">')
    out.extend(obstacle_lines(course, page))
    out.extend(objects(page))
    out.append('  </g>')
    out.append('</svg>')
    return "\n".join(out) + "\n"


def drawn_level(key, info):
    length = info["length"]
    cars = info["cars"]
    course = build_course(key, length, cars, info["theme"])
    rng = random.Random(hash_seed(key))
    cans = fuel_cans(course, rng, 120.0, 150.0)

    def objects(page):
        lines = []
        car_xs = [START_X] + [x + 4.0 for x in course.station_xs]
        for i, x in enumerate(car_xs):
            lines.append(marker(page, "herocar%d" % (i + 1), "herocar", x, course.height(x) + CAR_LIFT,
                                "type=herocar"))
        for i, x in enumerate(course.station_xs):
            lines.append(marker(page, "station%d" % (i + 1), "station", x, course.height(x) + 1.375,
                                "type=station,params=value:%d" % (i + 1)))
        for i, x in enumerate(cans):
            lines.append(marker(page, "gas%d" % (i + 1), "gas", x, course.height(x) + 0.5,
                                "type=gas,params=value:100"))
        for i, (x, y, value) in enumerate(course.coins):
            lines.append(marker(page, "coin%d" % (i + 1), "coin", x, y, "type=coin,params=value:%d" % value))
        lines.append(marker(page, "finish", "end", course.finish_x, course.height(course.finish_x) + 0.8,
                            "type=end"))
        return lines

    comment = ("%s (%s, %s theme): %d m to the finish, %d car%s. Written by tools/levels/generate.py; "
               "an object's point is the top-left corner of its rectangle."
               % (key, info["mode"], info["theme"], length, cars, "" if cars == 1 else "s"))
    return level_svg(key, info, course, objects, comment), course, cans


def endless_level(key, info):
    """The car on a short level start edge; the ground beyond is generated from the terrain
    record named after the map."""
    height = 16.0
    page = Page(60.0, height)
    y = 4.0
    car = page.point(START_X, y + CAR_LIFT)
    comment = ("%s (endless, %s theme): the car and the start edge of the generated ground. Written by "
               "tools/levels/generate.py." % (key, info["theme"]))
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
        '<!-- %s -->' % comment,
        '<svg xmlns="http://www.w3.org/2000/svg"\n'
        '     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"\n'
        '     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"\n'
        '     width="%d" height="%d" viewBox="0 0 %d %d" id="%s">' % (page.width, page.height, page.width,
                                                                    page.height, key),
        '  <sodipodi:namedview id="namedview" pagecolor="#cdeffb" inkscape:document-units="px"/>',
        '  <g inkscape:groupmode="layer" id="ground" inkscape:label="physics:ground">',
        '    <path id="start" d="M %s L %s" style="fill:none;stroke:#4e8c42;stroke-width:12"\n'
        '          physics="density=0" game_data="type=autoTerrain,params=value:%s"/>'
        % (page.pair(-10.0, y), page.pair(20.0, y), key),
        '  </g>',
        '  <g inkscape:groupmode="layer" id="objects" inkscape:label="physics:objects">',
        '    <rect id="herocar1" x="%s" y="%s" width="40" height="40" style="fill:#e4572e;fill-opacity:0.8"\n'
        '          physics="density=0,isSensor=1" game_data="type=herocar"/>' % (fmt(car[0]), fmt(car[1])),
        '  </g>',
        '</svg>',
    ]) + "\n"


def hash_seed(key):
    return sum((i + 1) * ord(c) for i, c in enumerate(key))


# ---------------------------------------------------------------- the map table

def read_maps(path):
    maps = []
    section = None
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\r\n").split(",")
            if not fields[0]:
                continue
            if fields[0].startswith("#"):
                section = fields[0]
                continue
            if section != "#MAPINFOS":
                continue
            maps.append({"key": fields[0], "mode": fields[2], "cars": int(fields[3]), "theme": fields[5],
                         "length": int(fields[9]) if len(fields) > 9 and fields[9] else 0})
    return maps


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--resources", default=os.path.join(here, "..", "..", "Resources"))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--summary", action="store_true", help="print each course's pieces and objects")
    args = parser.parse_args()

    level_root = os.path.join(args.resources, "gameLevel")
    stale = []
    for info in read_maps(os.path.join(level_root, "mapInfo.csv")):
        folder = LEVEL_FOLDERS.get(info["mode"])
        if folder is None:
            print("skipping %s: unknown mode %s" % (info["key"], info["mode"]), file=sys.stderr)
            continue
        if info["mode"] == "endless":
            text = endless_level(info["key"], info)
        else:
            text, course, cans = drawn_level(info["key"], info)
            if args.summary:
                kinds = {}
                for _, _, piece in course.pieces:
                    kinds[piece.kind] = kinds.get(piece.kind, 0) + 1
                print("%-11s %5d m  cars %d  cans %2d  air coins %2d  bridges %d  trees %d  rocks %d  stones %d"
                      "  caves %d  stations %s  height %.0f..%.0f m"
                      % (info["key"], info["length"], info["cars"], len(cans), len(course.coins),
                         len(course.bridges), len(course.trees), len(course.rocks), len(course.stones),
                         len(course.caves), [round(x) for x in course.station_xs],
                         min(course.height(x) for x in range(0, int(course.x))),
                         max(course.height(x) for x in range(0, int(course.x)))))
                print("            " + ", ".join("%s %d" % kv for kv in sorted(kinds.items())))
        path = os.path.join(level_root, folder, info["key"] + ".svg")
        if args.check:
            try:
                with open(path, encoding="utf-8") as old:
                    if old.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    if stale:
        print("out of date:\n  " + "\n  ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
