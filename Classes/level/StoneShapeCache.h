#pragma once

#include "base/Service.h"
#include "base/Geometry.h"

#include <box2d/b2_math.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class b2Body;

/// One fixture of a named shape, in metres (the file's points already divided by its
/// ptm_ratio).
struct ShapeFixture
{
    enum class Type
    {
        Polygon,
        Circle,
    };

    Type type = Type::Polygon;
    float density = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
    bool isSensor = false;
    /// Polygon: convex pieces of 3 to 8 vertices each that together make the shape.
    std::vector<std::vector<b2Vec2>> polygons;
    /// Circle: radius and centre, metres.
    float radius = 0.0f;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
};

/// One named body of the shape file: its fixtures and the picture's anchor point.
struct ShapeBody
{
    std::string name;
    eng::Vec2 anchorPoint = eng::Vec2(0.5f, 0.5f); ///< relative to the picture (0..1)
    std::vector<ShapeFixture> fixtures;
};

/// The stone shapes: the shape editor's property list ("stoneShapeDefs.plist", plain) read into
/// plain records, body names kept in file order; attaches a named shape's fixtures to a body.
class StoneShapeCache : public eng::Service<StoneShapeCache>
{
public:
    static constexpr const char* kFileName = "stoneShapeDefs.plist";

    /// Adds the bodies of the file (a resource name or a full path). False, with a log line
    /// naming the file, when it is missing or not a readable shape list; nothing is added then.
    bool addShapesWithFile(const std::string& fileName);
    /// The same for a property list already in memory; `fileName` names it in log lines.
    bool addShapesFromText(const std::string& text, const std::string& fileName);
    void clear();

    /// Body names in file order (stones choose from these).
    const std::vector<std::string>& getBodyNames() const { return m_names; }
    /// The body of `name`, or null.
    const ShapeBody* getShape(const std::string& name) const;
    /// The anchor point of `name`'s picture; (0.5, 0.5), with a log line, for an unknown name.
    eng::Vec2 anchorPointForShape(const std::string& name) const;

    /// Creates the fixtures of shape `name` on `body`. False, with a log line, when the name is
    /// unknown (the body is left as it was).
    bool addFixturesToBody(b2Body* body, const std::string& name) const;

private:
    friend class eng::Service<StoneShapeCache>;
    StoneShapeCache() = default;

    std::map<std::string, ShapeBody> m_shapes;
    std::vector<std::string> m_names;
};
