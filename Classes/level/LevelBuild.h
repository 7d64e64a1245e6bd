#pragma once

#include "level/SVGParser.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <string>
#include <vector>

/// Everything the level reader builds from one file, in the order it was built: bodies with
/// their fixtures, the objects handed to the receiver, the outline and stone lists. For
/// telling whether two files (a level before and after an editor saved it) build the same
/// level, and for fingerprinting what a file builds.
struct LevelBuild
{
    struct Fixture
    {
        int shape = 0;              ///< b2Shape::Type
        std::vector<b2Vec2> points; ///< edge ends, polygon corners, or the circle's centre
        float radius = 0.0f;
        float friction = 0.0f, restitution = 0.0f, density = 0.0f;
        bool sensor = false;
        uint16_t category = 0, mask = 0;
        int16_t group = 0;
    };
    struct Body
    {
        int type = 0;
        b2Vec2 position{0.0f, 0.0f};
        float angle = 0.0f;
        bool fixedRotation = false;
        std::vector<Fixture> fixtures;
    };
    struct Object
    {
        size_t body = 0; ///< index into `bodies`
        std::string gameData;
        std::string element;
        std::string id;
    };

    bool parsed = false;
    float width = 0.0f, height = 0.0f;
    b2Vec2 gravity{0.0f, 0.0f};
    std::vector<Body> bodies;
    std::vector<Object> objects;
    std::vector<eng::Vec2> terrain, terrain2, stones;
    std::vector<SVGIssue> issues;

    /// Reads a level file's plain bytes into a fresh world with the race scene's settings.
    static LevelBuild read(const std::vector<uint8_t>& bytes);

    /// Where two builds differ beyond `tolerance` (metres, radians and physics values alike),
    /// one line each, at most 40 and a count of the rest; "" when they agree. Object ids and
    /// element names are compared too; the reader's issues are not.
    static std::string differences(const LevelBuild& expected, const LevelBuild& actual, float tolerance);

    /// One line per value, floats written so that they read back exactly.
    std::string canonicalText() const;
    /// 64-bit FNV-1a of canonicalText(), as 16 hex digits.
    std::string digest() const;
};
