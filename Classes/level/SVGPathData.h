#pragma once

#include "base/Geometry.h"

#include <string>
#include <vector>

/// One piece of a path in absolute file units: a straight piece or a cubic curve. Every
/// command of the path grammar comes down to these: H, V, Z and the straight forms are lines;
/// S, Q and T are cubic curves; an elliptical arc is a run of cubic curves of at most a
/// quarter turn each.
struct SVGPathPiece
{
    enum class Kind
    {
        Line,
        Cubic,
    };
    Kind kind = Kind::Line;
    char command = 0; ///< the letter that made it (also for a repeat without its own letter)
    eng::Vec2 from;   ///< where the piece starts: the current point before it
    eng::Vec2 c1, c2; ///< a cubic's control points
    eng::Vec2 to;     ///< where it ends: the current point after it
};

/// Something in a path's data that is not read as written.
struct SVGPathProblem
{
    bool error = false; ///< part of the drawn path is lost
    std::string message;
};

/// What a path's `d` text holds.
struct SVGPathData
{
    std::vector<SVGPathPiece> pieces;
    std::vector<SVGPathProblem> problems;
    /// A number is not finite, lies beyond ±kMaxLevelNumber, or relative moves carry a point
    /// beyond it: the whole path must be dropped. `rejectedText` says why.
    bool rejected = false;
    std::string rejectedText;
};

/// Reads path data as SVG writes it: absolute and relative M, L, H, V, C, S, Q, T, A and Z,
/// a command's numbers repeated without its letter (after M or m as lines), numbers packed
/// without separators ("-.5.5", "1e-3-2") and arc flags written as single digits ("00").
/// Reading stops at the first thing the grammar does not allow (an unknown letter, a command
/// short of numbers, a bad flag): the pieces before it stay, as a drawing program shows them.
SVGPathData readSVGPathData(const std::string& d);
