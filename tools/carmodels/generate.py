#!/usr/bin/env python3
"""Writes every car of the catalogue: its physics model, its pictures and its scene files.

Each car of Resources/car_json/CarData.csv is one of a few builds (the body, wheels, driver
and decorations, in metres and kilograms) in one colour scheme. Cars of one build share the
same model; the catalogue's tables tune them apart. For every car key this writes

    Resources/car_json/<key>.json           the model (b2dJson scene, metres, origin = chassis)
    Resources/car/<key>.ccbi                the menu picture (idle animation)
    Resources/car/<key>_1.ccbi              the race picture (parts bound under body names)
    Resources/art/car/<key>_<part>.svg      the part pictures (centre = body origin)
    Resources/art/ui/car_icon/<key>.svg     the icon of the HUD and the menus

The build does not run this; run it after changing a build or a colour and commit the output:

    python3 tools/carmodels/generate.py            # write everything
    python3 tools/carmodels/generate.py --report   # also print the physics of every car
    python3 tools/carmodels/generate.py --check    # only check, write nothing

It refuses (exit 1) when a catalogue car has no build, when a shape is not a convex polygon the
physics accepts, when a wheel would spin faster than the physics step allows at the car's top
speed, or when the driver's head would not be the first thing to touch the ground upside down.
"""

import argparse
import json
import math
import os
import sys
from dataclasses import dataclass, field

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RES = os.path.join(ROOT, "Resources")
CATALOGUE = os.path.join(RES, "car_json", "CarData.csv")

PTM = 80.0  # points per metre
GRAVITY = 10.0
# The physics turns a body by at most a quarter turn per step, so at 60 steps a second a wheel
# cannot spin faster than this: top speed / wheel radius must stay below it, with a margin.
MAX_WHEEL_SPIN = 0.5 * math.pi * 60.0
SPIN_MARGIN = 0.96

CAR_CATEGORY = 0x0002  # car parts; the ground and obstacles are category 1
DRIVER_CATEGORY = 0x0100
ALL = 0xFFFF
CAR_GROUP = -2

HEAD_RADIUS = 17.0  # points
TORSO_SIZE = (32.0, 44.0)
TORSO_DENSITY = 1.2
HEAD_DENSITY = 1.0


# ---------------------------------------------------------------------------------------------
# Geometry (points, y up, origin at the chassis body)

def area_centroid(poly):
    a = cx = cy = 0.0
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        cross = x0 * y1 - x1 * y0
        a += cross
        cx += (x0 + x1) * cross
        cy += (y0 + y1) * cross
    a *= 0.5
    return a, (cx / (6 * a), cy / (6 * a))


def polygon_problem(poly):
    """Why the physics would refuse this polygon, or None."""
    if not 3 <= len(poly) <= 8:
        return "%d vertices (3 to 8)" % len(poly)
    a, _ = area_centroid(poly)
    if a <= 0:
        return "not counter-clockwise"
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        x2, y2 = poly[(i + 2) % n]
        if (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1) <= 0:
            return "not convex at vertex %d" % ((i + 1) % n)
        if math.hypot(x1 - x0, y1 - y0) < 1.0:
            return "vertices %d and %d too close" % (i, (i + 1) % n)
    return None


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def circle_area(r):
    return math.pi * r * r


# ---------------------------------------------------------------------------------------------
# Builds

@dataclass
class Wheel:
    name: str
    x: float
    y: float
    r: float


@dataclass
class Attachment:
    """A decoration body joined to the chassis. `joint` is "fixed" (a revolute joint locked at
    0, which stays stiff when the driver goes limp) or "spring" (a soft weld)."""
    name: str
    shape: tuple  # ("circle", x, y, r) or ("polygon", [points])
    mass: float
    anchor: tuple
    joint: str = "fixed"
    collides: bool = True
    frequency: float = 0.0
    damping: float = 0.0
    z: int = 2
    art: str = "wing"  # its picture: "spare" (a small wheel), "antenna" or "wing"


@dataclass
class Build:
    name: str
    what: str
    chassis: list  # [(polygon, relative density)]
    wheels: list
    head: tuple
    torso: tuple
    body_mass: float
    wheel_mass: float
    attachments: list = field(default_factory=list)
    driver_behind: bool = False  # the driver is drawn behind the body (seen through a window)
    wheels_behind: bool = False  # the body's fenders cover the top of the wheels
    art_half: tuple = (100, 40)  # half the width and height of the body picture, points
    # Rotational inertia of a wheel as a share of mass x radius²: below a solid disc's 0.5,
    # because part of the wheel's mass (axle, hub carrier, brake) rides with it unspun.
    wheel_inertia: float = 0.25
    hub_share: float = 0.567
    spokes: int = 3
    tread: float = 6.0


def w2(rx, fx, y, r):
    return [Wheel("wheel1", rx, y, r), Wheel("wheel2", fx, y, r)]


BUILDS = {
    # The starter: a small open pickup with a roll cage over the driver.
    "pickup": Build(
        "pickup", "small open pickup with a roll cage",
        chassis=[([(-96, -16), (96, -16), (96, -6), (84, 6), (38, 10), (-88, 10), (-96, 2)], 1.0),
                 ([(-36, 10), (34, 10), (20, 31), (14, 33), (-20, 33), (-26, 30)], 0.3)],
        wheels=w2(-60, 60, -28, 30), head=(-2, 25), torso=(0, 4),
        body_mass=9.0, wheel_mass=1.4),
    # All-rounder: a short boxy jeep, high off the ground, spare wheel on its tail.
    "jeep": Build(
        "jeep", "boxy jeep with a windscreen, a roll bar and a spare wheel",
        chassis=[([(-100, -18), (100, -18), (104, -6), (102, 10), (44, 14), (-98, 14), (-102, 4)], 1.0),
                 ([(-46, 14), (30, 14), (22, 42), (-40, 42)], 0.3),
                 (box(-76, -26, 76, -18), 3.0)],
        wheels=w2(-70, 72, -30, 32), head=(-10, 30), torso=(-8, 6),
        body_mass=10.0, wheel_mass=1.7, art_half=(110, 48),
        attachments=[Attachment("attachment1", ("circle", -114, 2, 20), 0.5, (-102, 2), z=0, art="spare")],
        hub_share=0.5, spokes=5, tread=7.0),
    # Acrobat: a featherweight tube-frame buggy, the driver out in the open, a whip antenna.
    "buggy": Build(
        "buggy", "light tube-frame buggy with a whip antenna",
        chassis=[([(-72, -14), (62, -14), (80, -6), (76, 2), (-68, 4), (-78, -4)], 1.0),
                 ([(-44, 4), (28, 4), (6, 36), (-34, 36)], 0.25),
                 (box(-50, -22, 50, -14), 3.0)],
        wheels=w2(-64, 66, -26, 32), head=(-14, 38), torso=(-12, 16),
        body_mass=6.5, wheel_mass=0.8, art_half=(100, 40),
        attachments=[Attachment("attachment1", ("polygon", box(-66, 6, -62, 66)), 0.06, (-64, 4),
                                joint="spring", collides=False, frequency=3.0, damping=0.25, z=0, art="antenna")],
        hub_share=0.45, spokes=5, tread=8.0),
    # Speed: a long, low racer with a long wheelbase, big wheels for its top speed, a wing.
    "racer": Build(
        "racer", "long low racer with a rear wing",
        chassis=[([(-134, -12), (134, -12), (146, -4), (140, 4), (64, 10), (-128, 10), (-138, 0)], 1.0),
                 ([(-50, 10), (14, 10), (-6, 28), (-40, 28)], 0.3)],
        wheels=w2(-88, 90, -20, 37), head=(-28, 32), torso=(-26, 10),
        body_mass=7.5, wheel_mass=1.4, art_half=(150, 32),
        attachments=[Attachment("attachment1", ("polygon", box(-150, 28, -112, 36)), 0.3, (-128, 10), z=2)],
        hub_share=0.62, spokes=6, tread=5.0),
    # Endurance: a heavy flatbed truck, the driver in the cab at the front.
    "truck": Build(
        "truck", "heavy flatbed truck with a closed cab",
        chassis=[([(-136, -20), (132, -20), (140, -10), (138, 8), (-136, 8)], 1.0),
                 ([(34, 8), (138, 8), (134, 34), (112, 48), (40, 48), (34, 42)], 0.3),
                 (box(-136, 8, 30, 20), 0.5)],
        wheels=w2(-84, 86, -32, 34), head=(70, 38), torso=(70, 14),
        body_mass=11.5, wheel_mass=2.0, driver_behind=True, art_half=(150, 74),
        hub_share=0.5, spokes=6, tread=7.0),
    # Climber: a monster truck, a light shell on a heavy low frame and huge soft wheels.
    "monster": Build(
        "monster", "monster truck on huge wheels",
        chassis=[(box(-64, -30, 64, -12), 6.0),
                 ([(-116, 0), (112, 0), (122, 12), (116, 26), (-112, 26), (-120, 12)], 1.0),
                 ([(-44, 26), (36, 26), (24, 50), (-34, 50)], 0.25)],
        wheels=w2(-90, 92, -22, 46), head=(-8, 44), torso=(-6, 20),
        body_mass=12.0, wheel_mass=1.6, wheels_behind=True, art_half=(148, 64),
        hub_share=0.42, spokes=6, tread=10.0),
}


# ---------------------------------------------------------------------------------------------
# Colours: (body fill, trim, helmet, hub). Outlines are a darker tone of their fill.

@dataclass
class Scheme:
    body: str
    trim: str
    helmet: str
    hub: str = "#D8DEE9"


CARS = {
    "newcar4": ("pickup", Scheme("#E4572E", "#F4F1E8", "#F6C445")),
    "bonuscar_3_1": ("pickup", Scheme("#4FA35A", "#FFE27A", "#F4F1E8", "#FFE27A")),
    "drawcar_3_19": ("pickup", Scheme("#3B4252", "#E4572E", "#F6C445")),
    "newcar1": ("jeep", Scheme("#7A8B3F", "#F4F1E8", "#F6C445")),
    "newcar8": ("jeep", Scheme("#E8832E", "#2E3440", "#F4F1E8")),
    "drawcar_3_35": ("jeep", Scheme("#3B6EA8", "#F4F1E8", "#F6C445")),
    "drawcar_3_40": ("jeep", Scheme("#EEF1F5", "#5AA9D6", "#E4572E", "#5AA9D6")),
    "bonuscar_4_3": ("jeep", Scheme("#F6C445", "#3B6EA8", "#F4F1E8", "#3B6EA8")),
    "newcar2": ("buggy", Scheme("#E9A23B", "#2E3440", "#E4572E")),
    "newcar5": ("buggy", Scheme("#8CC63F", "#2E3440", "#F6C445")),
    "newcar13": ("buggy", Scheme("#2FA4A0", "#F4F1E8", "#F6C445")),
    "drawcar_3_28": ("buggy", Scheme("#5B3F8C", "#FFE27A", "#F4F1E8", "#FFE27A")),
    "drawcar_3_36": ("buggy", Scheme("#6C8EAD", "#F4F1E8", "#F6C445")),
    "newcar14": ("buggy", Scheme("#5AA9D6", "#F4F1E8", "#E4572E", "#F4F1E8")),
    "newcar6": ("racer", Scheme("#2F6FB5", "#F4F1E8", "#F6C445")),
    "drawcar_3_21": ("racer", Scheme("#B8652E", "#F4F1E8", "#F6C445")),
    "drawcar_3_29": ("racer", Scheme("#D93A2B", "#2E3440", "#F6C445", "#2E3440")),
    "drawcar_3_32": ("racer", Scheme("#E3C15A", "#5E9E52", "#F4F1E8")),
    "newcar10": ("racer", Scheme("#C99A63", "#A83A1C", "#F6C445")),
    "bonuscar_5_3": ("racer", Scheme("#C0392B", "#F6C445", "#F6C445", "#F6C445")),
    "newcar16": ("racer", Scheme("#D8DEE9", "#E4572E", "#E4572E", "#E4572E")),
    "newcar3": ("truck", Scheme("#5E9E52", "#F4F1E8", "#F6C445")),
    "newcar7": ("truck", Scheme("#F6C445", "#2E3440", "#E4572E")),
    "drawcar_3_33": ("truck", Scheme("#7D8794", "#F6C445", "#F6C445")),
    "drawcar_3_39": ("truck", Scheme("#D9A93A", "#8A6238", "#F4F1E8", "#8A6238")),
    "bonuscar_4_4": ("truck", Scheme("#8E5BB0", "#F6C445", "#F6C445", "#F6C445")),
    "newcar11": ("truck", Scheme("#F4F1E8", "#E4572E", "#E4572E", "#E4572E")),
    "newcar9": ("monster", Scheme("#D6452B", "#F6C445", "#F6C445")),
    "newcar12": ("monster", Scheme("#2E3440", "#F6C445", "#F6C445", "#F6C445")),
    "newcar15": ("monster", Scheme("#566173", "#E4572E", "#F4F1E8", "#E4572E")),
    "drawcar_3_37": ("monster", Scheme("#8A6238", "#D9A866", "#F6C445")),
    "drawcar_3_41": ("monster", Scheme("#3F7D3A", "#D9A866", "#F6C445")),
}

SUIT, SUIT_LINE = "#3B6EA8", "#284E7A"
INK, INK_LINE = "#2E3440", "#1E232B"
METAL, METAL_LINE = "#D8DEE9", "#8C95A3"
GLASS, GLASS_LINE = "#BDE7F7", "#7FB3CC"
LIGHT, LIGHT_LINE = "#F6C445", "#C9962A"
TREAD = "#4C566A"


def darker(colour, f=0.72):
    c = colour.lstrip("#")
    rgb = [int(c[i:i + 2], 16) for i in (0, 2, 4)]
    return "#" + "".join("%02X" % int(round(v * f)) for v in rgb)


# ---------------------------------------------------------------------------------------------
# The catalogue

LEVEL_TABLES = ("#ENGINE", "#TIRE", "#SUSPENSION", "#WEIGHTFACTOR")


def read_catalogue():
    cars, tables, section = [], {}, None
    with open(CATALOGUE, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split(",")
            if not fields[0]:
                continue
            if fields[0].startswith("#"):
                section = fields[0]
                continue
            if section == "#CARS":
                ranges = [tuple(int(float(v)) for v in fields[c].split("/", 1)) for c in range(6, 16)]
                names = ["rotation", "engine", "tire", "suspension", "power", "downForce",
                         "weightFactor", "4wd", "booster", "gravityScale"]
                cars.append({
                    "key": fields[0].split("/", 1)[0], "name": fields[0].split("/", 1)[1],
                    "star": int(fields[1]), "wheelSpec": fields[2],
                    "suspensionFactorB": float(fields[4]), "suspensionFactorA": float(fields[5]),
                    "ranges": dict(zip(names, ranges)), "sceneFile": fields[17],
                })
            elif section in LEVEL_TABLES:
                tables.setdefault(section, {}).setdefault(int(fields[0]), [float(v) for v in fields[1:] if v])
    return cars, tables


# ---------------------------------------------------------------------------------------------
# The model file

def m(v):
    return round(v / PTM, 6)


def vec(x, y):
    return {"x": m(x), "y": m(y)}


def polygon_json(poly):
    return {"polygon": {"vertices": {"x": [m(p[0]) for p in poly], "y": [m(p[1]) for p in poly]}}}


def fixture(name, density, friction, restitution, shape, category=CAR_CATEGORY, mask=ALL):
    f = {"name": name, "density": round(density, 6), "friction": friction, "restitution": restitution,
         "filter-categoryBits": category, "filter-maskBits": mask, "filter-groupIndex": CAR_GROUP}
    f.update(shape)
    return f


def body(name, x, y, fixtures, angular_damping=0.0):
    return {"name": name, "type": 2, "position": vec(x, y), "angle": 0, "linearVelocity": 0,
            "angularVelocity": 0, "linearDamping": 0, "angularDamping": angular_damping,
            "gravityScale": 1, "awake": True, "active": True, "allowSleep": True, "bullet": False,
            "fixedRotation": False, "fixture": fixtures}


def densities(build):
    """Density of each chassis fixture so that the chassis weighs build.body_mass."""
    weighted = sum(area_centroid(p)[0] / (PTM * PTM) * w for p, w in build.chassis)
    base = build.body_mass / weighted
    return [base * w for _, w in build.chassis]


def model(build):
    bodies, joints, index = [], [], {}

    def add(b):
        index[b["name"]] = len(bodies)
        bodies.append(b)

    chassis = [fixture("chassis%d" % (i + 1), d, 0.6, 0.1, polygon_json(p))
               for i, ((p, _), d) in enumerate(zip(build.chassis, densities(build)))]
    add(body("carBody", 0, 0, chassis))
    for w in build.wheels:
        density = build.wheel_mass / circle_area(w.r / PTM)
        b = body(w.name, w.x, w.y, [fixture(w.name, density, 1.0, 0.15,
                                            {"circle": {"center": 0, "radius": m(w.r)}})])
        b.update({"massData-mass": build.wheel_mass, "massData-center": 0,
                  "massData-I": round(build.wheel_inertia * build.wheel_mass * (w.r / PTM) ** 2, 6)})
        add(b)
    tx, ty = build.torso
    tw, th = TORSO_SIZE
    add(body("human", tx, ty, [fixture("human", TORSO_DENSITY, 0.5, 0.1,
                                       polygon_json(box(-tw / 2, -th / 2, tw / 2, th / 2)),
                                       DRIVER_CATEGORY, 0x0001)]))
    hx, hy = build.head
    add(body("stick", hx, hy, [fixture("stick", HEAD_DENSITY, 0.5, 0.1,
                                       {"circle": {"center": 0, "radius": m(HEAD_RADIUS)}},
                                       DRIVER_CATEGORY, 0x0001)]))
    for a in build.attachments:
        if a.shape[0] == "circle":
            _, x, y, r = a.shape
            shape, area, origin = {"circle": {"center": 0, "radius": m(r)}}, circle_area(r), (x, y)
        else:
            area, origin = area_centroid(a.shape[1])
            shape = polygon_json([(px - origin[0], py - origin[1]) for px, py in a.shape[1]])
        density = a.mass / (area / (PTM * PTM))
        mask = ALL if a.collides else 0
        add(body(a.name, origin[0], origin[1],
                 [fixture(a.name, density, 0.5, 0.1, shape, CAR_CATEGORY, mask)], angular_damping=0.5))

    def anchors(a, b, point):
        pa = bodies[index[a]]["position"]
        pb = bodies[index[b]]["position"]
        return ({"x": round(m(point[0]) - pa["x"], 6), "y": round(m(point[1]) - pa["y"], 6)},
                {"x": round(m(point[0]) - pb["x"], 6), "y": round(m(point[1]) - pb["y"], 6)})

    def joint(kind, name, a, b, point, **extra):
        anchor_a, anchor_b = anchors(a, b, point)
        j = {"name": name, "type": kind, "bodyA": index[a], "bodyB": index[b], "anchorA": anchor_a,
             "anchorB": anchor_b, "collideBodies": False}
        j.update(extra)
        joints.append(j)

    for w in build.wheels:
        # Suspension along the chassis' own up axis; the race sets spring and motor from the tables.
        joint("wheel", "wheelJoint" + w.name[5:], "carBody", w.name, (w.x, w.y),
              localAxisA={"x": 0, "y": 1}, enableMotor=False, motorSpeed=0, maxMotorTorque=0,
              springFrequency=4.0, springDampingRatio=0.7)
    # The seat and the neck are welds: rigid while driving, limp once the driver has crashed.
    joint("weld", "humanJoint", "carBody", "human", (tx, ty - th / 2 + 4), refAngle=0, frequency=0, dampingRatio=0)
    joint("weld", "stickJoint1", "human", "stick", (hx, (hy - HEAD_RADIUS + ty + th / 2) / 2),
          refAngle=0, frequency=0, dampingRatio=0)
    for a in build.attachments:
        name = "attachmentJoint" + a.name[len("attachment"):]
        if a.joint == "fixed":
            joint("revolute", name, "carBody", a.name, a.anchor, refAngle=0, enableLimit=True,
                  lowerLimit=0, upperLimit=0, enableMotor=False, motorSpeed=0, maxMotorTorque=0, jointSpeed=0)
        else:
            joint("weld", name, "carBody", a.name, a.anchor, refAngle=0, frequency=a.frequency,
                  dampingRatio=a.damping)

    return {"gravity": {"x": 0, "y": -GRAVITY}, "allowSleep": True, "autoClearForces": True,
            "continuousPhysics": True, "subStepping": False, "warmStarting": True,
            "positionIterations": 3, "velocityIterations": 8, "stepsPerSecond": 60.0,
            "customProperties": [{"name": "build", "string": build.name}],
            "body": bodies, "joint": joints}


# ---------------------------------------------------------------------------------------------
# Pictures. Each part is drawn in its own coordinates (points, y up, origin at the body's
# origin) and placed in the middle of a canvas, so the sprite's centre is the body's origin.

def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s %s" % (f(x), f(y)) for x, y in points)


def bottom_edge(x0, x1, y, wheels, gap=4.0):
    """Path from (x0, y) to (x1, y), left to right, arching over each wheel that fits."""
    out = []
    for w in sorted(wheels, key=lambda w: w.x):
        ra = w.r + gap
        if y - w.y >= ra:
            continue
        dx = math.sqrt(ra * ra - (y - w.y) ** 2)
        if w.x - dx <= x0 + 2 or w.x + dx >= x1 - 2:
            continue
        out.append("L %s %s A %s %s 0 0 0 %s %s" % (f(w.x - dx), f(y), f(ra), f(ra), f(w.x + dx), f(y)))
    out.append("L %s %s" % (f(x1), f(y)))
    return " ".join(out)


def outline(poly_top, x0, x1, y, wheels):
    """Closed body outline: the bottom from (x0, y) to (x1, y) with wheel arches, then the
    points of `poly_top` (front to rear)."""
    return "M %s %s %s L %s Z" % (f(x0), f(y), bottom_edge(x0, x1, y, wheels), pts(poly_top))


def stroke(colour, width, extra=""):
    return 'fill="none" stroke="%s" stroke-width="%s"%s' % (colour, f(width), extra)


def filled(fill, line=None, width=3.0):
    return 'fill="%s" stroke="%s" stroke-width="%s"' % (fill, line or darker(fill), f(width))


def canvas(w, h, comment, content):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '  <!-- %s -->\n'
            '  <g transform="translate(%s %s) scale(1 -1)" stroke-linejoin="round" stroke-linecap="round">\n'
            '%s\n  </g>\n</svg>\n') % (w, h, w, h, comment, f(w / 2), f(h / 2), content)


def lines(*elements):
    return "\n".join("    " + e for e in elements)


def lamp(x, y, w, h, fill, line):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="2" %s/>' % (f(x), f(y), f(w), f(h), filled(fill, line, 1.5))


def body_pickup(b, s):
    fill, line = s.body, darker(s.body)
    return lines(
        '<path d="M -36 9 L -26 30 Q -24 33 -20 33 L 14 33 Q 18 33 20 30 L 34 9" %s/>' % stroke(INK, 6),
        '<path d="M -96 2 Q -96 10 -88 10 L 38 10 L 84 6 Q 96 5 96 -6 L 96 -16 L 91.8 -16 '
        'A 34 34 0 0 1 28.2 -16 L -28.2 -16 A 34 34 0 0 1 -91.8 -16 L -96 -16 Z" %s/>' % filled(fill, line),
        '<path d="M -88 0 L 86 -2" %s/>' % stroke(s.trim, 5),
        '<path d="M -26 9 L -26 -14 M 22 9 L 22 -14" %s/>' % stroke(line, 2.5),
        lamp(86, -4, 9, 7, LIGHT, LIGHT_LINE),
        lamp(-97, -2, 6, 8, "#FFE3D6", line),
        '<rect x="-99.5" y="-15" width="10" height="5" rx="2" %s/>' % filled(METAL_LINE, "#4C566A", 1.5))


def body_jeep(b, s):
    fill, line = s.body, darker(s.body)
    w = b.wheels
    return lines(
        '<path d="M -44 12 L -40 40 Q -39 43 -35 43 L 16 43" %s/>' % stroke(INK, 6),
        '<path d="M 20 43 L 31 13 L 25 13 L 16 40 Z" %s/>' % filled(GLASS, GLASS_LINE, 2),
        '<path d="M 16 43 L 20 43 L 31 13" %s/>' % stroke(INK, 4.5),
        '<rect x="-76" y="-26" width="152" height="9" rx="2" %s/>' % filled(INK, INK_LINE, 2.5),
        '<path d="%s" %s/>' % (outline([(104, -6), (102, 10), (44, 14), (-98, 14), (-102, 4)], -100, 100, -18, w),
                               filled(fill, line)),
        '<path d="M 44 13 L 44 -8 M -40 13 L -40 -8 Q -40 -12 -36 -12 L 40 -12 Q 44 -12 44 -8" %s/>' % stroke(line, 2.5),
        '<path d="M -94 4 L 98 4" %s/>' % stroke(s.trim, 4),
        '<path d="M 90 11 L 90 -2 M 95 11 L 95 -2" %s/>' % stroke(line, 2),
        '<circle cx="99" cy="6" r="4" %s/>' % filled(LIGHT, LIGHT_LINE, 1.5),
        lamp(-103, 0, 5, 9, "#FFE3D6", line),
        '<rect x="92" y="-20" width="14" height="6" rx="2" %s/>' % filled(METAL, METAL_LINE, 2),
        '<rect x="-106" y="-20" width="12" height="6" rx="2" %s/>' % filled(METAL, METAL_LINE, 2))


def body_buggy(b, s):
    fill, line = s.body, darker(s.body)
    return lines(
        '<path d="M -60 3 L -34 36 L 6 36 L 28 3 M -34 36 L -14 3 M -60 3 L 62 -4" %s/>' % stroke(INK, 5),
        '<rect x="-50" y="-22" width="100" height="9" rx="2" %s/>' % filled(METAL_LINE, "#4C566A", 2.5),
        '<path d="M -72 -14 L 62 -14 L 80 -6 L 76 2 L -68 4 L -78 -4 Z" %s/>' % filled(fill, line),
        '<path d="M -70 -5 L 70 -6" %s/>' % stroke(s.trim, 4),
        '<circle cx="-30" cy="-5" r="7" %s/>' % filled("#F4F1E8", line, 2),
        '<path d="M 76 -14 L 86 -12" %s/>' % stroke(METAL_LINE, 4),
        lamp(70, -2, 7, 5, LIGHT, LIGHT_LINE),
        '<rect x="-84" y="-12" width="10" height="4" rx="2" %s/>' % filled(METAL_LINE, "#4C566A", 1.5))


def body_racer(b, s):
    fill, line = s.body, darker(s.body)
    w = b.wheels
    return lines(
        '<path d="M -46 10 L -38 28 L -8 28 L 14 10 Z" %s/>' % filled(GLASS, GLASS_LINE, 2.5),
        '<path d="%s" %s/>' % (outline([(146, -4), (140, 4), (64, 10), (-128, 10), (-138, 0)], -134, 134, -12, w),
                               filled(fill, line)),
        '<path d="M -130 2 L 60 6 L 138 -2" %s/>' % stroke(s.trim, 4),
        '<path d="M -128 -2 L 136 -6" %s/>' % stroke(s.trim, 2),
        '<circle cx="0" cy="-1" r="8" %s/>' % filled("#F4F1E8", line, 2),
        '<path d="M -3 -4 L 0 3 L 3 -4" %s/>' % stroke(INK, 2),
        lamp(136, -4, 9, 5, LIGHT, LIGHT_LINE),
        lamp(-139, -2, 6, 6, "#FFE3D6", line),
        '<rect x="-146" y="-11" width="12" height="5" rx="2" %s/>' % filled(METAL_LINE, "#4C566A", 1.5))


def body_truck(b, s):
    fill, line = s.body, darker(s.body)
    w = b.wheels
    # The cab's window is a hole (even-odd fill), so the driver drawn behind shows through it.
    cab = ("M 34 8 L 138 8 L 134 36 Q 130 42 120 46 L 110 56 Q 106 58 100 58 L 44 58 Q 38 58 38 52 L 34 42 Z "
           "M 50 26 L 50 50 L 100 50 L 110 40 L 114 26 Z")
    return lines(
        '<path d="%s" fill-rule="evenodd" %s/>' % (cab, filled(fill, line)),
        '<path d="M 50 26 L 50 50 L 100 50 L 110 40 L 114 26 Z" %s/>' % stroke(GLASS_LINE, 2),
        '<path d="%s" %s/>' % (outline([(140, -10), (138, 8), (-136, 8)], -136, 132, -20, w), filled(fill, line)),
        '<path d="M -136 8 L -136 20 L 30 20 L 30 8" %s/>' % filled(METAL, METAL_LINE, 3),
        '<path d="M -110 8 L -110 20 M -80 8 L -80 20 M -50 8 L -50 20 M -20 8 L -20 20 M 10 8 L 10 20" %s/>'
        % stroke(METAL_LINE, 2),
        '<path d="M -132 -4 L 136 -4" %s/>' % stroke(s.trim, 4),
        '<path d="M 118 8 L 118 -16" %s/>' % stroke(line, 2.5),
        lamp(134, -2, 7, 8, LIGHT, LIGHT_LINE),
        lamp(-139, -8, 6, 10, "#FFE3D6", line),
        '<rect x="134" y="-22" width="12" height="7" rx="2" %s/>' % filled(METAL, METAL_LINE, 2),
        '<path d="M 40 58 L 40 70" %s/>' % stroke(METAL_LINE, 4))


def body_monster(b, s):
    fill, line = s.body, darker(s.body)
    frame = b.chassis[0][0]

    def fender(w):
        x0, x1, top = w.x - w.r - 6, w.x + w.r + 6, w.y + w.r + 8
        return '<path d="M %s -2 Q %s %s %s %s Q %s %s %s -2" %s/>' % (
            f(x0), f(x0 + 6), f(top - 2), f(w.x), f(top), f(x1 - 6), f(top - 2), f(x1), filled(fill, line))

    return lines(
        '<rect x="%s" y="%s" width="%s" height="%s" rx="3" %s/>' % (
            f(frame[0][0]), f(frame[0][1]), f(frame[1][0] - frame[0][0]), f(frame[2][1] - frame[0][1]),
            filled(INK, INK_LINE)),
        '<path d="M -34 -28 L -34 4 M 34 -28 L 34 4" %s/>' % stroke(METAL_LINE, 5),
        '<path d="M -40 26 L -32 50 Q -31 53 -27 53 L 20 53 Q 24 53 25 50 L 36 26" %s/>' % stroke(INK, 6),
        '<path d="M -116 0 L 112 0 L 122 12 Q 122 22 116 26 L -112 26 Q -120 22 -120 12 Z" %s/>' % filled(fill, line),
        fender(b.wheels[0]),
        fender(b.wheels[1]),
        '<path d="M -108 13 L 112 13" %s/>' % stroke(s.trim, 5),
        lamp(114, 14, 8, 8, LIGHT, LIGHT_LINE),
        lamp(-121, 14, 5, 8, "#FFE3D6", line),
        '<path d="M -20 53 L -20 58 M -8 53 L -8 58 M 4 53 L 4 58" %s/>' % stroke(LIGHT, 4))


BODY_ART = {"pickup": body_pickup, "jeep": body_jeep, "buggy": body_buggy, "racer": body_racer,
            "truck": body_truck, "monster": body_monster}


def wheel_art(s, r, hub_share, spokes, tread):
    """A tyre of radius r with tread blocks about `tread` points long and a hub of `spokes`."""
    hub = round(r * hub_share, 1)
    tread_r = r - 5
    blocks = max(8, round(2 * math.pi * tread_r / (tread * 2.07)))
    period = 2 * math.pi * tread_r / blocks
    spokes = " ".join("M 0 0 L %s %s" % (f((hub - 2.5) * math.cos(a)), f((hub - 2.5) * math.sin(a)))
                      for a in (math.radians(90 + k * 360.0 / spokes) for k in range(spokes)))
    cap = max(5.0, round(r / 6.0, 1))
    return lines(
        '<circle r="%s" %s/>' % (f(r - 0.5), filled(INK, INK_LINE)),
        '<circle r="%s" fill="none" stroke="%s" stroke-width="3" stroke-linecap="butt" stroke-dasharray="%s %s"/>'
        % (f(tread_r), TREAD, f(period * 0.48), f(period * 0.52)),
        '<circle r="%s" %s/>' % (f(hub), filled(s.hub, darker(s.hub, 0.65), 2.5)),
        '<path d="%s" %s/>' % (spokes, stroke(darker(s.hub, 0.65), 4)),
        '<circle r="%s" %s/>' % (f(cap), filled(s.body, darker(s.body), 2)))


def head_art(s):
    return lines(
        '<circle r="17" %s/>' % filled(s.helmet, darker(s.helmet)),
        '<path d="M 1 7 L 14 7 Q 17 0 14 -7 L 4 -7 Q 0 0 1 7 Z" %s/>' % filled(INK, INK_LINE, 2),
        '<path d="M 6 4 L 11 4" %s/>' % stroke(GLASS, 2.5),
        '<path d="M -15 0 L -1 0" %s/>' % stroke(s.body if s.body != s.helmet else s.trim, 4))


def torso_art():
    return lines(
        '<path d="M -10 -18 L -10 10 Q -10 18 -1 18 L 3 18 Q 10 18 10 10 L 10 -18 Z" %s/>' % filled(SUIT, SUIT_LINE),
        '<path d="M 4 8 L 13 -4" %s/>' % stroke(SUIT_LINE, 6),
        '<path d="M 4 8 L 13 -4" %s/>' % stroke(SUIT, 3))


def antenna_art(s):
    return lines('<path d="M 0 -28 L 0 30" %s/>' % stroke(INK, 2.5),
                 '<path d="M 0 30 L -16 25 L 0 20 Z" %s/>' % filled(s.trim, darker(s.trim), 1.5))


def wing_art(s):
    return lines('<path d="M 4 -20 L 2 -2 M 14 -20 L 12 -2" %s/>' % stroke(INK, 4),
                 '<path d="M -19 -4 L 19 -2 L 17 4 L -17 4 Z" %s/>' % filled(s.body, darker(s.body), 2.5),
                 '<path d="M -16 1 L 16 2" %s/>' % stroke(s.trim, 2))


def attachment_art(a, s):
    if a.art == "spare":
        return wheel_art(s, a.shape[3], 0.5, 5, 6.0)
    return antenna_art(s) if a.art == "antenna" else wing_art(s)


@dataclass
class Part:
    name: str       # the body the part follows
    picture: str    # the picture's base name after "<key>_"
    x: float
    y: float
    z: int
    art: str        # drawing, in the part's own coordinates
    size: tuple     # canvas width, height
    bobs: float = 0.0


def parts_of(key, build, s):
    """The pictures of a car in drawing order (z), each at its body's rest position."""
    out = []
    tw, th = TORSO_SIZE
    w = build.wheels[0]
    # Drawing order: the driver behind the body (seen over its edge or through a window),
    # the wheels over the body's arches, or behind the fenders of a monster truck.
    if build.wheels_behind:
        zs = {"wheel": 0, "human": 1, "carBody": 2, "stick": 3}
    elif build.driver_behind:
        zs = {"human": 0, "stick": 1, "carBody": 2, "wheel": 3}
    else:
        zs = {"human": 0, "carBody": 1, "stick": 2, "wheel": 3}
    out.append(Part("human", "torso", build.torso[0], build.torso[1], zs["human"], torso_art(),
                    (int(tw), int(th)), 2))
    out.append(Part("carBody", "body", 0, 0, zs["carBody"], BODY_ART[build.name](build, s),
                    (2 * build.art_half[0], 2 * build.art_half[1]), 2))
    out.append(Part("stick", "head", build.head[0], build.head[1], zs["stick"], head_art(s), (40, 40), 3))
    side = int(2 * w.r + 4)
    tyre = wheel_art(s, w.r, build.hub_share, build.spokes, build.tread)
    for wheel in build.wheels:
        out.append(Part(wheel.name, "wheel", wheel.x, wheel.y, zs["wheel"], tyre, (side, side)))
    for a in build.attachments:
        if a.shape[0] == "circle":
            x, y, size = a.shape[1], a.shape[2], (int(2 * a.shape[3] + 4),) * 2
        else:
            _, (x, y) = area_centroid(a.shape[1])
            size = (48, 64)
        out.append(Part(a.name, a.name, x, y, a.z, attachment_art(a, s), size, 2))
    return sorted(out, key=lambda p: p.z)


def part_svg(key, build, p):
    what = {"torso": "the driver's body, seated, facing right",
            "head": "the driver's helmeted head (the body named stick), facing right",
            "wheel": "a wheel of %s (%s points in radius)" % (key, f(build.wheels[0].r)),
            "body": "%s, a %s, side view facing right" % (key, build.what)}.get(p.picture, "%s of %s" % (p.name, key))
    return canvas(p.size[0], p.size[1], what + "; the centre is the body's origin. Written by "
                  "tools/carmodels/generate.py.", p.art)


def car_extent(build):
    """Bounding box (points) of the whole car at rest, from its physics shapes and head."""
    xs, ys = [], []
    for poly, _ in build.chassis:
        xs += [p[0] for p in poly]
        ys += [p[1] for p in poly]
    for w in build.wheels:
        xs += [w.x - w.r, w.x + w.r]
        ys += [w.y - w.r, w.y + w.r]
    xs += [build.head[0] - HEAD_RADIUS, build.head[0] + HEAD_RADIUS]
    ys += [build.head[1] + HEAD_RADIUS]
    for a in build.attachments:
        if a.shape[0] == "circle":
            xs += [a.shape[1] - a.shape[3], a.shape[1] + a.shape[3]]
            ys += [a.shape[2] + a.shape[3]]
        else:
            xs += [p[0] for p in a.shape[1]]
            ys += [p[1] for p in a.shape[1]]
    return min(xs), max(xs), min(ys), max(ys)


def icon_svg(key, build, parts):
    w, h, pad = 96, 64, 3
    x0, x1, y0, y1 = car_extent(build)
    scale = min((w - 2 * pad) / (x1 - x0), (h - 2 * pad) / (y1 - y0))
    placed = []
    for p in parts:
        placed.append('    <g transform="translate(%s %s)">\n%s\n    </g>'
                      % (f(p.x), f(p.y), "\n".join("  " + l for l in p.art.split("\n"))))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '  <!-- The icon of %s: the whole car at rest. Written by tools/carmodels/generate.py. -->\n'
            '  <g transform="translate(%s %s) scale(%s %s) translate(%s %s)" stroke-linejoin="round" '
            'stroke-linecap="round">\n%s\n  </g>\n</svg>\n') % (
        w, h, w, h, key, f(w / 2), f(h / 2), f(round(scale, 4)), f(-round(scale, 4)),
        f(-(x0 + x1) / 2), f(-(y0 + y1) / 2), "\n".join(placed))


# ---------------------------------------------------------------------------------------------
# Scene files

def sprite(key, p, x, y, extra=""):
    return ('{ "type": "sprite", "picture": "car/%s_%s.png", "position": [%s, %s], "zOrder": %d, '
            '"member": "%s"%s }') % (key, p.picture, f(x), f(y), p.z, p.name, extra)


def race_scene(key, build, parts):
    children = ",\n      ".join(sprite(key, p, p.x, p.y) for p in parts)
    return ('// %s in the race: each part is bound under the name of its body in car_json/%s.json and\n'
            '// moved with that body, so the root stays at the world origin and the positions here only\n'
            '// matter until the first frame: they are the model\'s rest pose around the chassis (points,\n'
            '// 80 to the metre). Written by tools/carmodels/generate.py.\n'
            '{\n  "format": "scene",\n  "version": 1,\n  "root": {\n    "type": "node",\n'
            '    "class": "CarCCBNode",\n    "children": [\n      %s\n    ]\n  }\n}\n') % (key, key, children)


def menu_scene(key, build, parts):
    x0, x1, y0, y1 = car_extent(build)
    width = int(math.ceil(x1 - x0)) + 28
    height = int(math.ceil(y1 - y0)) + 30
    ox, oy = width / 2 - (x0 + x1) / 2, 8 - y0
    entries = []
    for p in parts:
        x, y = p.x + ox, p.y + oy
        extra = ""
        if p.bobs:
            half = 0.7 if p.name == "stick" else 0.6
            extra = (',\n        "animation": { "idle": { "position": [\n'
                     '          { "time": 0, "value": [%s, %s], "easing": "easeInOut" },\n'
                     '          { "time": %s, "value": [%s, %s], "easing": "easeInOut" },\n'
                     '          { "time": 1.2, "value": [%s, %s] } ] } }') % (
                f(x), f(y), f(half), f(x), f(y + p.bobs), f(x), f(y))
        entries.append(sprite(key, p, x, y, extra))
    return ('// %s as the menus show it: the whole car resting in a box of %d x %d points from its\n'
            '// bottom left corner, with a gentle idle bob. Written by tools/carmodels/generate.py.\n'
            '{\n  "format": "scene",\n  "version": 1,\n  "root": {\n    "type": "node",\n'
            '    "class": "CarCCBNode",\n    "size": [%d, %d],\n    "children": [\n      %s\n    ]\n  },\n'
            '  "timelines": [ { "name": "idle", "length": 1.2, "next": "idle" } ],\n'
            '  "autoPlay": "idle"\n}\n') % (key, width, height, width, height, ",\n      ".join(entries))


# ---------------------------------------------------------------------------------------------
# Checks and the report

def table(tables, name, level, column=0):
    return tables[name][level][column]


def check_build(build):
    problems = []
    for i, (poly, _) in enumerate(build.chassis):
        why = polygon_problem(poly)
        if why:
            problems.append("%s chassis fixture %d: %s" % (build.name, i + 1, why))
    for a in build.attachments:
        if a.shape[0] == "polygon" and polygon_problem(a.shape[1]):
            problems.append("%s %s: %s" % (build.name, a.name, polygon_problem(a.shape[1])))
    # Upside down, the head must reach the ground before any colliding part of the car does.
    head_top = build.head[1] + HEAD_RADIUS
    tops = [max(p[1] for p in poly) for poly, _ in build.chassis]
    for a in build.attachments:
        if a.collides:
            tops.append(a.shape[2] + a.shape[3] if a.shape[0] == "circle" else max(p[1] for p in a.shape[1]))
    if head_top <= max(tops):
        problems.append("%s: head top %s is not above the car's top %s" % (build.name, head_top, max(tops)))
    lowest = min(p[1] for poly, _ in build.chassis for p in poly)
    for w in build.wheels:
        if w.y - w.r >= lowest:
            problems.append("%s %s: the wheel does not reach below the chassis" % (build.name, w.name))
    return problems


def physics_of(car, build, tables):
    r = car["ranges"]
    wf = table(tables, "#WEIGHTFACTOR", r["weightFactor"][0])
    body_mass = build.body_mass * wf
    wheel_mass = build.wheel_mass * wf
    total = body_mass + wheel_mass * len(build.wheels)
    reduced = body_mass * wheel_mass / (body_mass + wheel_mass)
    radius = build.wheels[0].r / PTM
    out = {"weight": wf, "total": total, "radius": radius}
    for end, level in (("min", r["suspension"][0]), ("max", r["suspension"][1])):
        damping, freq = tables["#SUSPENSION"][level][:2]
        hz = freq * car["suspensionFactorB"]
        k = reduced * (2 * math.pi * hz) ** 2
        out["hz_" + end] = hz
        out["damping_" + end] = damping * car["suspensionFactorA"]
        out["sag_" + end] = (body_mass / len(build.wheels)) * GRAVITY / k * PTM
    out["top_speed"] = table(tables, "#ENGINE", r["engine"][1])
    out["spin"] = out["top_speed"] / radius
    grip = table(tables, "#TIRE", r["tire"][0])
    out["torque"] = total * GRAVITY * grip * radius
    return out


def check_car(car, build, tables):
    problems = []
    wheels = {w.name for w in build.wheels}
    for item in car["wheelSpec"].split(";"):
        name = item.split(":", 1)[0]
        if name not in wheels:
            problems.append("%s: the wheel list names %s, which the %s build lacks" % (car["key"], name, build.name))
    spec_names = {item.split(":", 1)[0] for item in car["wheelSpec"].split(";")}
    if wheels - spec_names:
        problems.append("%s: the build's wheels %s are not in the wheel list" % (car["key"], sorted(wheels - spec_names)))
    p = physics_of(car, build, tables)
    if p["spin"] > MAX_WHEEL_SPIN * SPIN_MARGIN:
        problems.append("%s: top speed %.1f m/s needs %.0f rad/s on wheels of %.3f m; the physics allows %.0f"
                        % (car["key"], p["top_speed"], p["spin"], p["radius"], MAX_WHEEL_SPIN * SPIN_MARGIN))
    if car["sceneFile"] != "car/%s.ccbi" % car["key"]:
        problems.append("%s: scene file %s is not car/<key>.ccbi" % (car["key"], car["sceneFile"]))
    return problems


def report(cars, tables):
    print("build    chassis  wheel  radius  wheelbase  parts")
    for b in BUILDS.values():
        base = abs(b.wheels[1].x - b.wheels[0].x) / PTM
        extra = ", ".join("%s %.2f kg" % (a.name, a.mass) for a in b.attachments) or "-"
        print("%-8s %5.1f kg %4.1f kg %5.3f m  %5.2f m    %s" % (b.name, b.body_mass, b.wheel_mass,
                                                              b.wheels[0].r / PTM, base, extra))
    print()
    print("car            build    weight  mass    susp Hz (min-max)  damping    sag pts   top m/s  rad/s  torque Nm")
    for car in cars:
        build = BUILDS[CARS[car["key"]][0]]
        p = physics_of(car, build, tables)
        print("%-14s %-8s %5.2f  %5.1f kg  %4.2f-%4.2f        %4.2f-%4.2f  %4.1f-%4.1f  %5.1f    %5.1f  %5.1f"
              % (car["key"], build.name, p["weight"], p["total"], p["hz_min"], p["hz_max"], p["damping_min"],
                 p["damping_max"], p["sag_min"], p["sag_max"], p["top_speed"], p["spin"], p["torque"]))


# ---------------------------------------------------------------------------------------------

def write(path, text, written):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    written.append(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="only check the builds and the catalogue")
    parser.add_argument("--report", action="store_true", help="print the physics of every car")
    args = parser.parse_args()

    cars, tables = read_catalogue()
    problems = []
    for b in BUILDS.values():
        problems += check_build(b)
    for car in cars:
        if car["key"] not in CARS:
            problems.append("%s has no build: add it to CARS" % car["key"])
            continue
        problems += check_car(car, BUILDS[CARS[car["key"]][0]], tables)
    unknown = set(CARS) - {c["key"] for c in cars}
    if unknown:
        problems.append("CARS names cars the catalogue lacks: %s" % ", ".join(sorted(unknown)))
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    if args.report:
        report(cars, tables)
    if args.check:
        return 0

    written = []
    models = {name: json.dumps(model(b), indent=1) + "\n" for name, b in BUILDS.items()}
    for car in cars:
        key = car["key"]
        name, scheme = CARS[key]
        build = BUILDS[name]
        parts = parts_of(key, build, scheme)
        write(os.path.join(RES, "car_json", key + ".json"), models[name], written)
        write(os.path.join(RES, "car", key + "_1.ccbi"), race_scene(key, build, parts), written)
        write(os.path.join(RES, "car", key + ".ccbi"), menu_scene(key, build, parts), written)
        for p in parts:
            if p.picture == "wheel" and p.name != build.wheels[0].name:
                continue
            write(os.path.join(RES, "art", "car", "%s_%s.svg" % (key, p.picture)), part_svg(key, build, p), written)
        write(os.path.join(RES, "art", "ui", "car_icon", key + ".svg"), icon_svg(key, build, parts), written)
    print("wrote %d files for %d cars in %d builds" % (len(written), len(cars), len(BUILDS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
