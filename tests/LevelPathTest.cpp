/*
 * Checks the SVG path reader on its own and then through whole levels. The first tests feed short
 * path strings to readSVGPathData and compare the pieces and problems that come back, with arcs
 * measured against their ellipse instead of fixed control points. The later ones pass level files
 * to LevelBuild::read and compare either a recorded digest or two builds with each other. A fault
 * in one command therefore shows up in the small tables, while the level tests show whether the
 * built result moved.
 */
#include "level/LevelBuild.h"
#include "level/SVGParser.h"
#include "level/SVGPathData.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    const std::string text = testsupport::readText(path);
    // The range constructor converts each char to uint8_t modulo 256, so bytes above 0x7F keep
    // their bits where char is signed: -61 becomes 195.
    return {text.begin(), text.end()};
}

using Kind = SVGPathPiece::Kind;

/// A piece as the tables write it: a line gives only its end points.
struct Piece
{
    Kind kind;
    // The letter as written, with its case. Repeats after a move carry the line letter of the same
    // case: "m 10,20 5,0" gives 'l', "M 0,0 10,0" gives 'L'.
    char command;
    // Absolute positions even for relative commands: "m 10,20 5,0" ends at (15,20).
    eng::Vec2 from, c1, c2, to;
};

Piece line(char command, eng::Vec2 from, eng::Vec2 to)
{
    return {Kind::Line, command, from, {}, {}, to};
}

Piece cubic(char command, eng::Vec2 from, eng::Vec2 c1, eng::Vec2 c2, eng::Vec2 to)
{
    return {Kind::Cubic, command, from, c1, c2, to};
}

// The arguments what and i only name the point and the piece in the failure message. The tolerance
// leaves room for float rounding in thirds such as 10 - 10/3.
void expectNear(const eng::Vec2& actual, const eng::Vec2& expected, const char* what, size_t i)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what << " of piece " << i;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what << " of piece " << i;
}

void expectPieces(const SVGPathData& data, const std::vector<Piece>& expected)
{
    // Stops this helper before the loop could index past the shorter list. It returns only from
    // here, so the calling test goes on with its next case.
    ASSERT_EQ(data.pieces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const SVGPathPiece& p = data.pieces[i];
        EXPECT_EQ(p.kind, expected[i].kind) << i;
        EXPECT_EQ(p.command, expected[i].command) << i;
        expectNear(p.from, expected[i].from, "start", i);
        expectNear(p.to, expected[i].to, "end", i);
        // A line's control points are left out of the comparison because the tables do not give
        // them.
        if (p.kind == Kind::Cubic)
        {
            expectNear(p.c1, expected[i].c1, "first control", i);
            expectNear(p.c2, expected[i].c2, "second control", i);
        }
    }
}

// Joins all problems into one text with their severity, so comparing it with "" also fails on a
// mere warning and prints what was reported.
std::string problemsOf(const SVGPathData& data)
{
    std::string text;
    for (const SVGPathProblem& problem : data.problems)
        text += (problem.error ? "error: " : "warning: ") + problem.message + "\n";
    return text;
}

} // namespace

TEST(SVGPathDataTest, EveryCommandBecomesLinesOrCubicCurves)
{
    // A smooth curve mirrors the last control point about the current point: after a control at
    // (10,10) and an end at (10,0), 'S' starts with 2*(10,0) - (10,10) = (10,-10). Without a curve
    // of the matching sort before it, the control falls on the current point. After a close the
    // current point is the subpath's start, so "m 5,5" from (1,1) leads to (6,6).
    const struct
    {
        const char* name;
        const char* d;
        // A quadratic becomes a cubic by moving each end two thirds of the way to its control
        // point. For "M0,0 Q 3,3 6,0" that gives (2,2) and (4,2). The 't' that follows mirrors the
        // quadratic control (3,3), not the cubic one, to (9,-3), which gives (8,-2) and (10,-2).
        std::vector<Piece> pieces;
    } cases[] = {
        {"numbers after a move are lines",
         "M 0,0 10,0 10,10",
         {line('L', {0, 0}, {10, 0}), line('L', {10, 0}, {10, 10})}},
        {"relative move and its repeats",
         "m 10,20 5,0 0,5",
         {line('l', {10, 20}, {15, 20}), line('l', {15, 20}, {15, 25})}},
        {"a move after a close starts from the closed point",
         "m 1,1 l 10,0 z m 5,5 l 1,0",
         {line('l', {1, 1}, {11, 1}), line('z', {11, 1}, {1, 1}), line('l', {6, 6}, {7, 6})}},
        {"horizontal and vertical",
         "M 1,2 H 5 h 2 V 7 v -1",
         {line('H', {1, 2}, {5, 2}), line('h', {5, 2}, {7, 2}), line('V', {7, 2}, {7, 7}),
          line('v', {7, 7}, {7, 6})}},
        {"curves repeat without their letter",
         "M0,0 C1,1 2,2 3,3 4,4 5,5 6,6",
         {cubic('C', {0, 0}, {1, 1}, {2, 2}, {3, 3}), cubic('C', {3, 3}, {4, 4}, {5, 5}, {6, 6})}},
        {"relative curves count from each one's start",
         "m 10,0 c 1,0 2,0 3,0 1,1 2,1 3,1",
         {cubic('c', {10, 0}, {11, 0}, {12, 0}, {13, 0}), cubic('c', {13, 0}, {14, 1}, {15, 1}, {16, 1})}},
        {"smooth curve mirrors the control before it",
         "M0,0 C 0,10 10,10 10,0 S 20,-10 20,0",
         {cubic('C', {0, 0}, {0, 10}, {10, 10}, {10, 0}),
          cubic('S', {10, 0}, {10, -10}, {20, -10}, {20, 0})}},
        {"smooth curve after a line starts at the current point",
         "M0,0 L 5,0 s 5,5 5,0",
         {line('L', {0, 0}, {5, 0}), cubic('s', {5, 0}, {5, 0}, {10, 5}, {10, 0})}},
        {"quadratic curve as a cubic one", "M0,0 Q 3,3 6,0", {cubic('Q', {0, 0}, {2, 2}, {4, 2}, {6, 0})}},
        {"smooth quadratic mirrors the control before it",
         "M0,0 Q 3,3 6,0 t 6,0",
         {cubic('Q', {0, 0}, {2, 2}, {4, 2}, {6, 0}), cubic('t', {6, 0}, {8, -2}, {10, -2}, {12, 0})}},
        {"smooth quadratic after a cubic has its control on the current point",
         "M0,0 C 0,5 5,5 5,0 T 10,0",
         {cubic('C', {0, 0}, {0, 5}, {5, 5}, {5, 0}),
          cubic('T', {5, 0}, {5, 0}, {10 - 10 / 3.0f, 0}, {10, 0})}},
        {"numbers packed without separators",
         "M-.5.5L1e1-2l-1-1",
         {line('L', {-0.5f, 0.5f}, {10, -2}), line('l', {10, -2}, {9, -3})}},
        {"close draws back to the start",
         "M0,0 L 10,0 L10,10 Z",
         {line('L', {0, 0}, {10, 0}), line('L', {10, 0}, {10, 10}), line('Z', {10, 10}, {0, 0})}},
        {"arc onto its own start draws nothing", "M 5,5 A 3 3 0 0 1 5,5 L 6,5", {line('L', {5, 5}, {6, 5})}},
        {"arc without a radius is a line", "M 0,0 a 0 3 0 0 1 4,0", {line('a', {0, 0}, {4, 0})}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGPathData data = readSVGPathData(c.d);
        EXPECT_FALSE(data.rejected);
        // No case in this table may raise even a warning, not even the arcs that turn into a line
        // or into nothing.
        EXPECT_EQ(problemsOf(data), "");
        expectPieces(data, c.pieces);
    }
}

TEST(SVGPathDataTest, ArcsFollowTheirEllipse)
{
    // Point of the cubic at t.
    auto at = [](const SVGPathPiece& p, float t)
    {
        // The Bernstein weights add up to 1, so t = 0 gives exactly from and t = 1 gives to.
        const float u = 1.0f - t;
        return p.from * (u * u * u) + p.c1 * (3 * u * u * t) + p.c2 * (3 * u * t * t) + p.to * (t * t * t);
    };
    const struct
    {
        const char* name;
        const char* d;
        eng::Vec2 centre;
        float rx, ry, degrees; ///< the ellipse's radii and turn
        // One cubic for each quarter turn at most: a half circle takes 2, three quarters take 3.
        size_t pieces;
        float side; ///< sign of y − centre.y every point must have (0: any)
    } cases[] = {
        // From (0,0) to (20,0) with radius 10: the two flags choose one half or the other.
        {"sweep 1 goes through negative y", "M 0,0 A 10 10 0 0 1 20,0", {10, 0}, 10, 10, 0, 2, -1},
        {"sweep 0 goes through positive y", "M 0,0 A 10 10 0 0 0 20,0", {10, 0}, 10, 10, 0, 2, 1},
        {"flags packed with the numbers", "M 0,0 a10 10 0 0020,0", {10, 0}, 10, 10, 0, 2, 1},
        {"flags right after a number", "M0,0a10,10,0,1,1,20,0", {10, 0}, 10, 10, 0, 2, -1},
        {"radii too small grow to reach", "M 0,0 A 1 1 0 0 1 20,0", {10, 0}, 10, 10, 0, 2, -1},
        {"large arc of three quarters", "M 10,0 A 10 10 0 1 0 0,10", {0, 0}, 10, 10, 0, 3, 0},
        {"small arc of a quarter", "M 10,0 A 10 10 0 0 1 0,10", {0, 0}, 10, 10, 0, 1, 0},
        {"turned ellipse", "M 0,0 A 20 10 90 0 1 0,40", {0, 20}, 20, 10, 90, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGPathData data = readSVGPathData(c.d);
        EXPECT_EQ(problemsOf(data), "");
        // Ends the whole test on a wrong count, and as every case expects at least one piece, it
        // also keeps data.pieces.back() below valid.
        ASSERT_EQ(data.pieces.size(), c.pieces);
        const float r = c.degrees * 3.14159265f / 180.0f;
        for (size_t i = 0; i < data.pieces.size(); ++i)
        {
            const SVGPathPiece& piece = data.pieces[i];
            EXPECT_EQ(piece.kind, Kind::Cubic);
            if (i > 0)
            {
                // Compared exactly, not within a tolerance: neighbouring pieces must share the
                // very same point, so that no gap opens in the outline.
                EXPECT_EQ(piece.from, data.pieces[i - 1].to);
            }
            for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            {
                // Back into the ellipse's own axes: there it is the unit circle.
                const eng::Vec2 d = at(piece, t) - c.centre;
                // Turns the offset back by the ellipse's angle and divides by the radii. For the
                // turned ellipse the start (0,0) lies at (0,-20) from the centre; at 90 degrees
                // this gives ex = -20/20 = -1 and ey = 0, so the sum of squares is 1.
                const float ex = (std::cos(r) * d.x + std::sin(r) * d.y) / c.rx;
                const float ey = (-std::sin(r) * d.x + std::cos(r) * d.y) / c.ry;
                // A cubic over a quarter circle strays from the radius by about 0.03 percent,
                // roughly 0.0005 once squared, so 1e-3 accepts that but not a curve stretched over
                // a half turn.
                EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-3f) << i << " at " << t;
                // The ends of a piece are left out because the half circles start and finish on
                // the centre's own height, where d.y is 0 and has no side.
                if (c.side != 0.0f && t > 0.0f && t < 1.0f)
                {
                    EXPECT_GT(d.y * c.side, 0.0f) << i << " at " << t;
                }
            }
        }
        // The end is the written end point itself.
        const SVGPathData again = readSVGPathData(std::string(c.d) + " L 0,0");
        // Calling back() on an empty vector is undefined, so the test stops here first.
        ASSERT_FALSE(again.pieces.empty());
        // The added line starts at the reader's current point, which makes that point visible; it
        // must equal the arc's last point exactly.
        EXPECT_EQ(again.pieces.back().from, data.pieces.back().to);
    }
}

TEST(SVGPathDataTest, ReadingStopsWhereTheGrammarEnds)
{
    // Pieces read before the fault stay: "M 0,0 L 5,5 Z 1,1" keeps the line and the closing line.
    // Columns count from 1, which puts the X of the first case at 14. In the last case the two
    // relative steps add up to x = 1800000, and the path is expected to be rejected although each
    // number is finite.
    const struct
    {
        const char* d;
        size_t pieces;       ///< kept before the fault
        const char* problem; ///< "" when the path is rejected as a whole
    } cases[] = {
        {"M 0,0 L 10,0 X 5,5", 1, "unexpected character at \"X 5,5\" (column 14)"},
        {"M 0,0 L 10,0 L 10", 1, "'L' needs 2 numbers"},
        {"M 0,0 L 0x10,5", 0, "'L' needs 2 numbers"}, // hexadecimal is not a number
        {"M 0 0 A 5 5 0 2 0 10 0", 0, "arc flag of 'A' is not 0 or 1"},
        {"M 0,0 L 5,5 Z 1,1", 2, "numbers without a command"},
        {"10,10 L 5,5", 0, "numbers without a command"},
        {"M 0,0 L 1,1 L nan,0", 0, ""},
        {"m 900000,0 l 900000,0", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.d);
        const SVGPathData data = readSVGPathData(c.d);
        // For a rejected path only the flag is checked; its piece count in the table is not
        // compared.
        if (!*c.problem)
        {
            EXPECT_TRUE(data.rejected);
            continue;
        }
        EXPECT_FALSE(data.rejected);
        EXPECT_EQ(data.pieces.size(), c.pieces);
        // Exactly one problem, because reading stops at the first fault instead of reporting what
        // follows from it. The assertion also guards problems[0].
        ASSERT_EQ(data.problems.size(), 1u) << problemsOf(data);
        EXPECT_TRUE(data.problems[0].error);
        EXPECT_NE(data.problems[0].message.find(c.problem), std::string::npos) << data.problems[0].message;
    }
    // A missing first move is only a warning, and the line is still kept.
    const SVGPathData noMove = readSVGPathData("L 5,5");
    EXPECT_EQ(noMove.pieces.size(), 1u);
    EXPECT_NE(problemsOf(noMove).find("warning: path data starts with 'L'"), std::string::npos);
}

// What the reader builds from every level the game ships, recorded from the reader that
// only followed the absolute commands. A change to the path reader must leave them alone;
// a level file changed on purpose needs its new digest here.
TEST(ShippedLevelTest, EveryShippedLevelBuildsWhatItBuiltBefore)
{
    // Keys are paths below gameLevel with forward slashes, as generic_string() yields on every
    // platform.
    const std::map<std::string, std::string> kDigests = {
        {"challengeMode_svg/challenge1.svg", "f9a85f7613b748cc"},
        {"challengeMode_svg/challenge2.svg", "67016702d0e3fac2"},
        {"challengeMode_svg/challenge3.svg", "fb494815c64e959a"},
        {"challengeMode_svg/challenge4.svg", "77b6ea40fa0fe7b8"},
        {"challengeMode_svg/challenge5.svg", "06fea62a40e85666"},
        {"challengeMode_svg/challenge6.svg", "1fe27695d194f97c"},
        {"challengeMode_svg/challenge7.svg", "be58b5be11394486"},
        {"challengeMode_svg/challenge8.svg", "e75e2b7a7926d583"},
        {"endlessMode_svg/endless1.svg", "97643e45e8fd840f"},
        {"endlessMode_svg/endless2.svg", "b86569af8d88d9c8"},
        {"endlessMode_svg/endless3.svg", "ebeace0508af2349"},
        {"endlessMode_svg/endless4.svg", "2057b40588352c62"},
        {"endlessMode_svg/endless5.svg", "424f042ad54cea9b"},
        {"eventMode_svg/eventMap10.svg", "55859775056cbe85"},
        {"eventMode_svg/eventMap11.svg", "ce2a12c54899f8bc"},
        {"eventMode_svg/eventMap12.svg", "76459a4d128a1355"},
        {"pvpMode_svg/pvpMap1.svg", "a55cd7d68e6f2de0"},
        {"pvpMode_svg/pvpMap2.svg", "01b651e754400aa8"},
        {"pvpMode_svg/pvpMap3.svg", "1d030fab9c3c8d76"},
        {"pvpMode_svg/pvpMap4.svg", "d786ac6e310a1aeb"},
        {"pvpMode_svg/pvpMap5.svg", "5f6fd3649c9f4e6d"},
    };
    const fs::path levels = fs::path(SB_SOURCE_RESOURCES) / "gameLevel";
    size_t seen = 0;
    // The iterator throws when the folder is missing, so the test fails then instead of passing
    // over nothing.
    for (const auto& entry : fs::recursive_directory_iterator(levels))
    {
        if (entry.path().extension() != ".svg")
            continue;
        const std::string name = fs::relative(entry.path(), levels).generic_string();
        const LevelBuild build = LevelBuild::read(fileBytes(entry.path()));
        const auto found = kDigests.find(name);
        // Counted before the lookup, so levels without a digest count too. These fail on their own
        // just below, and with none of them a total that is too low means a recorded file has
        // gone.
        ++seen;
        if (found == kDigests.end())
        {
            // The message is written as a ready table entry to paste into kDigests. The continue
            // after it matters, as found is the end iterator here and must not be dereferenced.
            ADD_FAILURE() << "no recorded digest for " << name << ": {\"" << name << "\", \""
                          << build.digest() << "\"},";
            continue;
        }
        EXPECT_EQ(build.digest(), found->second) << name;
    }
    EXPECT_EQ(seen, kDigests.size()) << "a recorded level is gone";
}

// One of the game's levels before and after a vector editor opened and saved it: the save
// rewrites every path with relative commands and repeats, rounds the numbers and adds its
// own attributes and elements. It must build the same level.
TEST(EditorSavedLevelTest, ASavedLevelBuildsWhatTheOriginalBuilt)
{
    const fs::path folder = fs::path(SB_SHARED_DIR) / "fixtures" / "inkscape";
    const fs::path before = folder / "level-before-inkscape.svg";
    const fs::path after = folder / "level-saved-by-inkscape.svg";
    // Both files are needed for a comparison; the skip leaves the test at once and shows it as
    // skipped, not passed.
    if (!fs::exists(before) || !fs::exists(after))
        GTEST_SKIP() << "the editor's fixture pair is not at " << folder
                     << " (it is not part of the repository)";

    const LevelBuild original = LevelBuild::read(fileBytes(before));
    const LevelBuild saved = LevelBuild::read(fileBytes(after));
    ASSERT_TRUE(original.parsed && saved.parsed);
    // Two empty builds would compare as equal, so terrain and objects must be there before the
    // comparison means anything.
    ASSERT_FALSE(original.terrain.empty());
    ASSERT_FALSE(original.objects.empty());
    // The save rounds every number to two decimals or eight digits, a hundredth of a unit
    // (1.25e-4 m) here and there: half a millimetre leaves room for that and no more.
    EXPECT_EQ(LevelBuild::differences(original, saved, 5e-4f), "");
    // Reported even when the geometry matches: the elements and attributes the editor adds must
    // not raise issues. Those of the original level are not looked at.
    for (const SVGIssue& issue : saved.issues)
        ADD_FAILURE() << "line " << issue.line << ": " << issue.message;
}
