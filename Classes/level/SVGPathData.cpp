/*
 * Turns the text of a path into absolute line and cubic pieces in one forward pass. The loop in
 * read() takes a command letter or repeats the last one, readCommand() collects its numbers and
 * makes points of them, and the drawing methods append pieces; quadratics and arcs go through
 * cubic(). Each piece starts at the current point and moves it on, so pieces must be made in text
 * order. Bad grammar ends the pass and keeps the earlier pieces, while a number or point out of
 * range also marks the whole result as rejected.
 */
#include "level/SVGPathData.h"

#include "level/SVGParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{

constexpr double kPi = 3.14159265358979323846;

/// Points are carried in double so that a long run of relative moves does not gather the
/// rounding of every step; what is handed out is rounded to float once.
struct Point
{
    double x = 0.0, y = 0.0;

    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

eng::Vec2 toVec(const Point& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The cast matters where char is signed: isspace is undefined for negative values, which the bytes
// of non-ASCII text would give.
bool isSeparator(char ch)
{
    return ch == ',' || std::isspace(static_cast<unsigned char>(ch));
}

/// Parameters per command, by upper-case letter.
int parameterCount(char upper)
{
    switch (upper)
    {
    case 'M':
    case 'L':
    case 'T':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    case 'S':
    case 'Q':
        return 4;
    case 'A':
        return 7;
    default:
        return 0;
    }
}

// Serves one path: it keeps a reference to the text and a cursor into it, so the string must
// outlive the reader, and read() moves the result out.
class PathReader
{
public:
    explicit PathReader(const std::string& d) : m_text(d), m_cursor(d.c_str()) {}

    // "M0 0 10 0l5 5" gives a move to (0, 0), a line to (10, 0) from the repeated numbers and a
    // relative line to (15, 5).
    SVGPathData read()
    {
        char command = 0;
        bool first = true;
        while (!m_result.rejected && !m_stopped)
        {
            skipSeparators();
            const char ch = *m_cursor;
            if (ch == 0)
                break;
            if (parameterCount(upper(ch)) > 0 || upper(ch) == 'Z')
            {
                command = ch;
                ++m_cursor;
            }
            else if (startsNumber(ch) && command && upper(command) != 'Z')
            {
                // A repeat without its own letter; after a move the repeats are lines.
                if (command == 'M')
                    command = 'L';
                else if (command == 'm')
                    command = 'l';
            }
            else
            {
                stop(std::string(startsNumber(ch) ? "numbers without a command" : "unexpected character"));
                break;
            }
            if (first && upper(command) != 'M')
                problem(false, std::string("path data starts with '") + command +
                                   "' instead of a move: it is drawn from (0, 0)");
            first = false;
            if (!readCommand(command))
                break;
            // Set only once the command is done, so that S and T still see the one before them
            // while they are read.
            m_previous = command;
        }
        return std::move(m_result);
    }

private:
    static char upper(char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); }

    static bool startsNumber(char ch)
    {
        return std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+' || ch == '.';
    }

    void skipSeparators()
    {
        while (isSeparator(*m_cursor))
            ++m_cursor;
    }

    void problem(bool error, const std::string& message) { m_result.problems.push_back({error, message}); }

    /// The grammar ends here: what follows is not read.
    void stop(const std::string& what)
    {
        std::string context(m_cursor, std::min<size_t>(std::strlen(m_cursor), 16));
        if (std::strlen(m_cursor) > 16)
            context += "…";
        problem(true, "path data: " + what + " at \"" + context + "\" (column " +
                          std::to_string(m_cursor - m_text.c_str() + 1) +
                          "): the rest of the path is not read");
        m_stopped = true;
    }

    /// Reads a command's numbers; false (with the reason told) when they are not all there.
    bool readNumbers(char command, double* values, int count)
    {
        const bool arc = upper(command) == 'A';
        for (int i = 0; i < count; ++i)
        {
            // Flags are read as single digits because they may be packed: in "a5 5 0 0110 0" they
            // are 0 and 1 and the end offset is (10, 0), where a number reader would take 0110
            // whole.
            if (arc && (i == 3 || i == 4))
            {
                skipSeparators();
                if (*m_cursor != '0' && *m_cursor != '1')
                {
                    stop(std::string("arc flag of '") + command + "' is not 0 or 1");
                    return false;
                }
                values[i] = *m_cursor++ == '1' ? 1.0 : 0.0;
                continue;
            }
            const char* from = m_cursor;
            NumberRead status = NumberRead::None;
            values[i] = read_next_float(m_cursor, &status);
            if (status == NumberRead::Rejected)
            {
                while (from < m_cursor && isSeparator(*from))
                    ++from;
                m_result.rejected = true;
                m_result.rejectedText = "path data " + rejectedNumberText(std::string(from, m_cursor));
                return false;
            }
            if (status == NumberRead::None)
            {
                // A command short of numbers draws nothing, since its piece is made only after the
                // last number: "L 10" leaves no line.
                stop(std::string("'") + command + "' needs " +
                     std::to_string(parameterCount(upper(command))) + " numbers");
                return false;
            }
        }
        return true;
    }

    /// False when reading ends with this command.
    bool readCommand(char command)
    {
        const char kind = upper(command);
        const bool relative = command != kind;
        // Absolute commands add (0, 0), so both forms share the code below. The pairs of a
        // relative command count from the point before it: at (10, 10), "c1 0 2 0 3 0" has
        // controls (11, 10) and (12, 10) and ends at (13, 10).
        const Point origin = relative ? m_current : Point();
        double v[7] = {};
        if (!readNumbers(command, v, parameterCount(kind)))
            return false;
        auto at = [&](int i) { return origin + Point{v[i], v[i + 1]}; };
        switch (kind)
        {
        case 'M':
            m_current = m_start = at(0);
            m_lastControl = m_current;
            break;
        case 'L':
            line(command, at(0));
            break;
        case 'H':
            // The kept y comes from the current point, as origin is (0, 0) for an absolute H.
            line(command, {origin.x + v[0], m_current.y});
            break;
        case 'V':
            line(command, {m_current.x, origin.y + v[0]});
            break;
        case 'Z':
            line(command, m_start);
            break;
        case 'C':
            cubic(command, at(0), at(2), at(4));
            break;
        case 'S':
        {
            const char before = upper(m_previous);
            // The control point before is mirrored through the current point: (8, 3) about (10, 0)
            // gives (12, -3). After other commands there is nothing to mirror and the current
            // point serves.
            const Point c1 = before == 'C' || before == 'S' ? m_current * 2.0 - m_lastControl : m_current;
            cubic(command, c1, at(0), at(2));
            break;
        }
        case 'Q':
            quadratic(command, at(0), at(2));
            break;
        case 'T':
        {
            const char before = upper(m_previous);
            const Point q = before == 'Q' || before == 'T' ? m_current * 2.0 - m_lastControl : m_current;
            quadratic(command, q, at(0));
            break;
        }
        case 'A':
            arc(command, v[0], v[1], v[2], v[3] != 0.0, v[4] != 0.0, at(5));
            break;
        default:
            break;
        }
        return !m_result.rejected;
    }

    /// Relative moves, and an arc's large radius, can carry a point past what any single
    /// number may hold.
    bool within(const Point& p)
    {
        // Written so that a NaN fails the comparison and counts as out of range.
        const double bound = static_cast<double>(kMaxLevelNumber);
        if (std::fabs(p.x) <= bound && std::fabs(p.y) <= bound)
            return true;
        if (!m_result.rejected)
        {
            m_result.rejected = true;
            m_result.rejectedText = "path data: relative moves or an arc carry the path beyond ±" +
                                    std::to_string(static_cast<long>(kMaxLevelNumber));
        }
        return false;
    }

    void line(char command, const Point& to)
    {
        if (!within(to))
            return;
        SVGPathPiece piece;
        piece.kind = SVGPathPiece::Kind::Line;
        piece.command = command;
        piece.from = toVec(m_current);
        piece.to = toVec(to);
        m_result.pieces.push_back(piece);
        m_current = m_lastControl = to;
    }

    void cubic(char command, const Point& c1, const Point& c2, const Point& to)
    {
        if (!within(c1) || !within(c2) || !within(to))
            return;
        SVGPathPiece piece;
        piece.kind = SVGPathPiece::Kind::Cubic;
        piece.command = command;
        piece.from = toVec(m_current);
        piece.c1 = toVec(c1);
        piece.c2 = toVec(c2);
        piece.to = toVec(to);
        m_result.pieces.push_back(piece);
        m_current = to;
        m_lastControl = c2;
    }

    /// A quadratic curve is the cubic with its control points two thirds of the way to
    /// the quadratic's one.
    void quadratic(char command, const Point& q, const Point& to)
    {
        const Point from = m_current;
        // From (0, 0) over (3, 3) to (6, 0) the control points are (2, 2) and (4, 2).
        cubic(command, from + (q - from) * (2.0 / 3.0), to + (q - to) * (2.0 / 3.0), to);
        // Replaces the cubic control point that cubic() has just stored, so that a following T
        // mirrors the quadratic's own: (3, 3) about (6, 0) gives (9, -3).
        m_lastControl = q;
    }

    /// An elliptical arc as cubic curves of at most a quarter turn, each with the control
    /// length 4/3·tan(θ/4) that keeps it on the ellipse at both ends and in the middle.
    void arc(char command, double rx, double ry, double degrees, bool large, bool sweep, const Point& to)
    {
        const Point from = m_current;
        if (from == to)
            return; // an arc onto its own start draws nothing
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0.0 || ry == 0.0)
        {
            line(command, to);
            return;
        }
        const double phi = degrees * kPi / 180.0;
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        // The end points in the ellipse's own axes, about their midpoint.
        const double dx = (from.x - to.x) / 2.0;
        const double dy = (from.y - to.y) / 2.0;
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        // Radii too small to reach from one end to the other grow until they just do.
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Lambda is the square of the factor the radii lack: from (0, 0) to (10, 0) with radius 3
        // it is 25/9, and both radii grow by 5/3 to 5.
        if (lambda > 1.0)
        {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After the radii have grown the numerator is zero but for rounding, which max keeps from
        // going negative under the root.
        double factor = denominator > 0.0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
        // Two ellipses of this size can pass through both ends, with centres on either side of the
        // chord; the flags choose the sign. From (10, 0) to (0, 10) with radius 10, large 0 and
        // sweep 1 the factor stays 1 and the centre is (0, 0).
        if (large == sweep)
            factor = -factor;
        const double cx1 = factor * rx * y1 / ry;
        const double cy1 = -factor * ry * x1 / rx;
        const Point centre{cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2.0,
                           sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2.0};
        // Dividing by the radii maps the ellipse to a unit circle, so these are the angles
        // pointAt() takes, not the ones seen from the centre.
        const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
        double turn = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
        // The difference of two atan2 values can have the wrong sign for the wanted direction:
        // 170° to −170° is −340°, which with sweep becomes 20°.
        if (sweep && turn < 0.0)
            turn += 2.0 * kPi;
        else if (!sweep && turn > 0.0)
            turn -= 2.0 * kPi;

        auto pointAt = [&](double t)
        {
            const double ex = rx * std::cos(t);
            const double ey = ry * std::sin(t);
            return centre + Point{cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey};
        };
        auto tangentAt = [&](double t)
        {
            const double ex = -rx * std::sin(t);
            const double ey = ry * std::cos(t);
            return Point{cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey};
        };
        // The small allowance keeps a quarter turn that rounding made a little longer from being
        // cut in two; a half turn gives 2 pieces.
        const int count = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) / (kPi / 2.0) - 1e-9)));
        const double step = turn / count;
        // Takes the sign of step, so the tangents, which point towards growing angles, are turned
        // round when the arc runs the other way. A quarter turn gives about 0.552.
        const double handle = 4.0 / 3.0 * std::tan(step / 4.0);
        for (int i = 0; i < count && !m_result.rejected; ++i)
        {
            const double t1 = start + step * i;
            const double t2 = i + 1 == count ? start + turn : t1 + step;
            // The last piece ends on the written end point, free of the angles' rounding.
            const Point end = i + 1 == count ? to : pointAt(t2);
            cubic(command, m_current + tangentAt(t1) * handle, end - tangentAt(t2) * handle, end);
        }
    }

    const std::string& m_text;
    const char* m_cursor;
    SVGPathData m_result;
    bool m_stopped = false;
    Point m_current;
    Point m_start;
    /// The last control point of the piece before (its end for a line), for S and T.
    Point m_lastControl;
    char m_previous = 0;
};

} // namespace

SVGPathData readSVGPathData(const std::string& d)
{
    return PathReader(d).read();
}
