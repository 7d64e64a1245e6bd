#include "level/StoneShapeCache.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "platform/FileUtils.h"

#include <box2d/box2d.h>
#include <expat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace
{
/// A value of an XML property list. Dictionaries keep their entries in file order.
struct PlistValue
{
    enum class Kind
    {
        Dict,
        Array,
        String,
        Real,
        Integer,
        Bool,
    };

    Kind kind = Kind::String;
    std::string text;
    bool flag = false;
    std::vector<std::pair<std::string, PlistValue>> entries;
    std::vector<PlistValue> items;

    /// The first entry of `key` in a dictionary, or null.
    const PlistValue* member(std::string_view key) const
    {
        if (kind != Kind::Dict)
        {
            return nullptr;
        }
        for (const auto& entry : entries)
        {
            if (entry.first == key)
            {
                return &entry.second;
            }
        }
        return nullptr;
    }

    bool isNumber() const { return kind == Kind::Real || kind == Kind::Integer; }
    double number() const { return kind == Kind::Bool ? (flag ? 1.0 : 0.0) : std::strtod(text.c_str(), nullptr); }
};

/// Builds a `PlistValue` tree from the XML with expat.
class PlistReader
{
public:
    /// False (with `error()` saying why) when the text is not a well-formed property list.
    bool parse(const std::string& text)
    {
        XML_Parser parser = XML_ParserCreate(nullptr);
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &PlistReader::onStart, &PlistReader::onEnd);
        XML_SetCharacterDataHandler(parser, &PlistReader::onText);
        const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
        if (!parsed && m_error.empty())
        {
            m_error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                      std::to_string(XML_GetCurrentLineNumber(parser));
        }
        XML_ParserFree(parser);
        m_parser = nullptr;
        if (parsed && !m_hasRoot)
        {
            m_error = "no value";
        }
        return parsed && m_hasRoot;
    }

    const PlistValue& root() const { return m_root; }
    const std::string& error() const { return m_error; }

private:
    struct Frame
    {
        PlistValue value;
        bool isKey = false;
        bool hasPendingKey = false;
        std::string pendingKey;
    };

    static void onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/)
    {
        static_cast<PlistReader*>(self)->start(name);
    }
    static void onEnd(void* self, const XML_Char* name) { static_cast<PlistReader*>(self)->end(name); }
    static void onText(void* self, const XML_Char* text, int length)
    {
        PlistReader* reader = static_cast<PlistReader*>(self);
        if (!reader->m_stack.empty())
        {
            reader->m_stack.back().value.text.append(text, static_cast<size_t>(length));
        }
    }

    void start(std::string_view name)
    {
        using Kind = PlistValue::Kind;
        if (name == "plist")
        {
            return;
        }
        Frame frame;
        if (name == "dict")
        {
            frame.value.kind = Kind::Dict;
        }
        else if (name == "array")
        {
            frame.value.kind = Kind::Array;
        }
        else if (name == "real")
        {
            frame.value.kind = Kind::Real;
        }
        else if (name == "integer")
        {
            frame.value.kind = Kind::Integer;
        }
        else if (name == "true" || name == "false")
        {
            frame.value.kind = Kind::Bool;
            frame.value.flag = name == "true";
        }
        else if (name == "key")
        {
            frame.isKey = true;
        }
        else if (name != "string" && name != "date" && name != "data")
        {
            fail("unknown element <" + std::string(name) + ">");
            return;
        }
        m_stack.push_back(std::move(frame));
    }

    void end(std::string_view name)
    {
        if (name == "plist" || m_stack.empty())
        {
            return;
        }
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        if (done.value.kind == PlistValue::Kind::Dict || done.value.kind == PlistValue::Kind::Array)
        {
            done.value.text.clear(); // whitespace between the children
        }
        if (m_stack.empty())
        {
            if (done.isKey || m_hasRoot)
            {
                fail("stray value at the top level");
                return;
            }
            m_root = std::move(done.value);
            m_hasRoot = true;
            return;
        }
        Frame& parent = m_stack.back();
        if (parent.value.kind == PlistValue::Kind::Array && !done.isKey)
        {
            parent.value.items.push_back(std::move(done.value));
        }
        else if (parent.value.kind == PlistValue::Kind::Dict && done.isKey && !parent.hasPendingKey)
        {
            parent.pendingKey = std::move(done.value.text);
            parent.hasPendingKey = true;
        }
        else if (parent.value.kind == PlistValue::Kind::Dict && !done.isKey && parent.hasPendingKey)
        {
            parent.value.entries.emplace_back(std::move(parent.pendingKey), std::move(done.value));
            parent.hasPendingKey = false;
        }
        else
        {
            fail("misplaced <" + std::string(name) + ">");
        }
    }

    void fail(const std::string& why)
    {
        if (m_error.empty())
        {
            m_error = why + " at line " + std::to_string(XML_GetCurrentLineNumber(m_parser));
        }
        XML_StopParser(m_parser, XML_FALSE);
    }

    XML_Parser m_parser = nullptr;
    std::vector<Frame> m_stack;
    PlistValue m_root;
    bool m_hasRoot = false;
    std::string m_error;
};

/// Parses "{ x,y }"; false when it is not two numbers.
bool parsePoint(const std::string& text, b2Vec2& point)
{
    const size_t open = text.find('{');
    const size_t close = text.find('}', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
    {
        return false;
    }
    const std::vector<std::string> parts = GameUtil::split(text.substr(open + 1, close - open - 1), ',');
    if (parts.size() != 2)
    {
        return false;
    }
    float values[2] = {0.0f, 0.0f};
    for (size_t i = 0; i < 2; ++i)
    {
        const std::string number = GameUtil::trim(parts[i]);
        char* end = nullptr;
        values[i] = static_cast<float>(std::strtod(number.c_str(), &end));
        if (number.empty() || *end != '\0')
        {
            return false;
        }
    }
    point.Set(values[0], values[1]);
    return true;
}

double numberOr(const PlistValue& dict, std::string_view key, double fallback)
{
    const PlistValue* value = dict.member(key);
    return value ? value->number() : fallback;
}

/// Twice the signed area of the polygon.
float doubleArea(const std::vector<b2Vec2>& vertices)
{
    float sum = 0.0f;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        sum += b2Cross(vertices[i], vertices[(i + 1) % vertices.size()]);
    }
    return sum;
}

/// Reads shape bodies from a parsed property list; logs what it leaves out.
class ShapeListReader
{
public:
    explicit ShapeListReader(const std::string& fileName) : m_fileName(fileName) {}

    /// The bodies in file order; false when the list has no bodies or no usable ptm_ratio.
    bool read(const PlistValue& root, std::vector<ShapeBody>& bodies)
    {
        const PlistValue* metadata = root.member("metadata");
        const PlistValue* ratio = metadata ? metadata->member("ptm_ratio") : nullptr;
        if (!ratio || !ratio->isNumber() || !(ratio->number() > 0.0))
        {
            eng::log("%s: no positive metadata/ptm_ratio", m_fileName.c_str());
            return false;
        }
        m_ptmRatio = ratio->number();
        const PlistValue* list = root.member("bodies");
        if (!list || list->kind != PlistValue::Kind::Dict)
        {
            eng::log("%s: no \"bodies\" dictionary", m_fileName.c_str());
            return false;
        }
        for (const auto& [name, value] : list->entries)
        {
            ShapeBody body;
            if (readBody(name, value, body))
            {
                bodies.push_back(std::move(body));
            }
        }
        return true;
    }

private:
    bool readBody(const std::string& name, const PlistValue& value, ShapeBody& body)
    {
        body.name = name;
        b2Vec2 anchor(0.5f, 0.5f);
        const PlistValue* anchorText = value.member("anchorpoint");
        if (anchorText && !parsePoint(anchorText->text, anchor))
        {
            eng::log("%s: body \"%s\" has a bad anchorpoint \"%s\", using the centre", m_fileName.c_str(), name.c_str(),
                     anchorText->text.c_str());
            anchor.Set(0.5f, 0.5f);
        }
        body.anchorPoint = eng::Vec2(anchor.x, anchor.y);
        const PlistValue* fixtures = value.member("fixtures");
        if (fixtures && fixtures->kind == PlistValue::Kind::Array)
        {
            for (const PlistValue& fixtureValue : fixtures->items)
            {
                ShapeFixture fixture;
                if (readFixture(name, fixtureValue, fixture))
                {
                    body.fixtures.push_back(std::move(fixture));
                }
            }
        }
        if (body.fixtures.empty())
        {
            eng::log("%s: body \"%s\" has no usable fixture, left out", m_fileName.c_str(), name.c_str());
            return false;
        }
        return true;
    }

    bool readFixture(const std::string& bodyName, const PlistValue& value, ShapeFixture& fixture)
    {
        fixture.density = static_cast<float>(numberOr(value, "density", 0.0));
        fixture.friction = static_cast<float>(numberOr(value, "friction", 0.0));
        fixture.restitution = static_cast<float>(numberOr(value, "restitution", 0.0));
        fixture.categoryBits = static_cast<uint16_t>(numberOr(value, "filter_categoryBits", 0x0001));
        fixture.maskBits = static_cast<uint16_t>(numberOr(value, "filter_maskBits", 0xFFFF));
        fixture.groupIndex = static_cast<int16_t>(numberOr(value, "filter_groupIndex", 0));
        const PlistValue* sensor = value.member("isSensor");
        fixture.isSensor = sensor && sensor->kind == PlistValue::Kind::Bool && sensor->flag;

        const PlistValue* type = value.member("fixture_type");
        const std::string typeName = type ? type->text : "";
        if (typeName == "POLYGON")
        {
            fixture.type = ShapeFixture::Type::Polygon;
            return readPolygons(bodyName, value.member("polygons"), fixture);
        }
        if (typeName == "CIRCLE")
        {
            fixture.type = ShapeFixture::Type::Circle;
            return readCircle(bodyName, value.member("circle"), fixture);
        }
        eng::log("%s: body \"%s\": fixture_type \"%s\" unknown, fixture left out", m_fileName.c_str(), bodyName.c_str(),
                 typeName.c_str());
        return false;
    }

    bool readPolygons(const std::string& bodyName, const PlistValue* polygons, ShapeFixture& fixture)
    {
        if (!polygons || polygons->kind != PlistValue::Kind::Array)
        {
            eng::log("%s: body \"%s\": polygon fixture without polygons", m_fileName.c_str(), bodyName.c_str());
            return false;
        }
        for (const PlistValue& polygon : polygons->items)
        {
            std::vector<b2Vec2> vertices;
            bool valid = true;
            for (const PlistValue& pointText : polygon.items)
            {
                b2Vec2 point;
                valid = valid && parsePoint(pointText.text, point);
                vertices.push_back(scaled(point));
            }
            // Box2D takes convex pieces of 3 to 8 vertices that enclose an area.
            const size_t count = vertices.size();
            if (!valid || count < 3 || count > b2_maxPolygonVertices ||
                std::fabs(doubleArea(vertices)) <= 2.0f * b2_epsilon)
            {
                eng::log("%s: body \"%s\": a polygon of %zu vertices is not usable, left out", m_fileName.c_str(),
                         bodyName.c_str(), count);
                continue;
            }
            fixture.polygons.push_back(std::move(vertices));
        }
        return !fixture.polygons.empty();
    }

    bool readCircle(const std::string& bodyName, const PlistValue* circle, ShapeFixture& fixture)
    {
        b2Vec2 center(0.0f, 0.0f);
        const PlistValue* position = circle ? circle->member("position") : nullptr;
        const double radius = circle ? numberOr(*circle, "radius", 0.0) : 0.0;
        if (!(radius > 0.0) || (position && !parsePoint(position->text, center)))
        {
            eng::log("%s: body \"%s\": a circle without a positive radius or with a bad position, left out",
                     m_fileName.c_str(), bodyName.c_str());
            return false;
        }
        fixture.radius = static_cast<float>(radius / m_ptmRatio);
        fixture.center = scaled(center);
        return true;
    }

    b2Vec2 scaled(const b2Vec2& point) const
    {
        return b2Vec2(static_cast<float>(point.x / m_ptmRatio), static_cast<float>(point.y / m_ptmRatio));
    }

    std::string m_fileName;
    double m_ptmRatio = 1.0;
};
} // namespace

bool StoneShapeCache::addShapesWithFile(const std::string& fileName)
{
    const std::vector<uint8_t> bytes = eng::FileUtils::getInstance()->getFileData(fileName, "rb");
    if (bytes.empty())
    {
        eng::log("%s: no stone shapes (file missing or empty)", fileName.c_str());
        return false;
    }
    return addShapesFromText(std::string(bytes.begin(), bytes.end()), fileName);
}

bool StoneShapeCache::addShapesFromText(const std::string& text, const std::string& fileName)
{
    PlistReader plist;
    if (!plist.parse(text))
    {
        eng::log("%s: not a property list: %s", fileName.c_str(), plist.error().c_str());
        return false;
    }
    std::vector<ShapeBody> bodies;
    if (!ShapeListReader(fileName).read(plist.root(), bodies))
    {
        return false;
    }
    for (ShapeBody& body : bodies)
    {
        const std::string name = body.name;
        if (!m_shapes.emplace(name, std::move(body)).second)
        {
            eng::log("%s: body \"%s\" is known already, the first one stays", fileName.c_str(), name.c_str());
            continue;
        }
        m_names.push_back(name);
    }
    if (bodies.empty())
    {
        eng::log("%s: no stone shapes", fileName.c_str());
        return false;
    }
    return true;
}

void StoneShapeCache::clear()
{
    m_shapes.clear();
    m_names.clear();
}

const ShapeBody* StoneShapeCache::getShape(const std::string& name) const
{
    const auto it = m_shapes.find(name);
    return it == m_shapes.end() ? nullptr : &it->second;
}

eng::Vec2 StoneShapeCache::anchorPointForShape(const std::string& name) const
{
    if (const ShapeBody* shape = getShape(name))
    {
        return shape->anchorPoint;
    }
    eng::log("StoneShapeCache: no shape \"%s\"", name.c_str());
    return eng::Vec2(0.5f, 0.5f);
}

bool StoneShapeCache::addFixturesToBody(b2Body* body, const std::string& name) const
{
    const ShapeBody* shape = getShape(name);
    if (!shape || !body)
    {
        eng::log("StoneShapeCache: cannot add shape \"%s\"%s", name.c_str(), body ? "" : " to no body");
        return false;
    }
    for (const ShapeFixture& fixture : shape->fixtures)
    {
        b2FixtureDef def;
        def.density = fixture.density;
        def.friction = fixture.friction;
        def.restitution = fixture.restitution;
        def.isSensor = fixture.isSensor;
        def.filter.categoryBits = fixture.categoryBits;
        def.filter.maskBits = fixture.maskBits;
        def.filter.groupIndex = fixture.groupIndex;
        if (fixture.type == ShapeFixture::Type::Circle)
        {
            b2CircleShape circle;
            circle.m_radius = fixture.radius;
            circle.m_p = fixture.center;
            def.shape = &circle;
            body->CreateFixture(&def);
            continue;
        }
        for (const std::vector<b2Vec2>& vertices : fixture.polygons)
        {
            b2PolygonShape polygon;
            polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
            def.shape = &polygon;
            body->CreateFixture(&def);
        }
    }
    return true;
}
