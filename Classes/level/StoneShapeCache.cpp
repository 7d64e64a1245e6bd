/*
 * Turns the XML property list of stone shapes into plain records and later copies a named record
 * onto a Box2D body as fixtures. Text goes through two stages: PlistReader builds a generic value
 * tree from expat's callbacks, then ShapeListReader checks that tree, divides lengths by ptm_ratio
 * and logs what it drops. Both stages work on locals, so a failed read leaves the cache untouched.
 * The results land in m_shapes for lookup by name and in m_names for file order; the two change
 * together and hold the same names. Shapes have to be loaded before addFixturesToBody can find
 * them.
 */
#include "level/StoneShapeCache.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "platform/FileUtils.h"

#include <box2d/box2d.h>
#include <expat.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace
{
/// Deeper documents are refused at reading: the shape list itself nests eight levels, and a
/// bounded depth keeps the value's recursive destruction and the readers off the stack's limit.
constexpr size_t kMaxPlistDepth = 64;

// Declared ahead because the two types contain each other: a value holds a vector of entries, and
// an entry holds a value.
struct PlistEntry;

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

    // Stays String for <string>, <date>, <data> and <key>, for which the reader sets no kind.
    Kind kind = Kind::String;
    // Character data as it stood in the file. Numbers stay text until number() converts them, so
    // log lines can quote the original.
    std::string text;
    bool flag = false;
    int line = 0; ///< where its element starts
    std::vector<PlistEntry> entries;
    std::vector<PlistValue> items;

    /// The first entry of `key` in a dictionary, or null.
    const PlistValue* member(std::string_view key) const;

    bool isNumber() const { return kind == Kind::Real || kind == Kind::Integer; }
    // A Bool counts as 1 or 0. Other kinds go through strtod, which gives 0 when the text does not
    // start with a number.
    double number() const
    {
        return kind == Kind::Bool ? (flag ? 1.0 : 0.0) : std::strtod(text.c_str(), nullptr);
    }
};

/// One key and its value in a dictionary.
struct PlistEntry
{
    std::string key;
    PlistValue value;
};

// A value that is no dictionary also answers null, so callers can look a key up without testing
// the kind first. The pointer leads into the tree and lasts as long as the tree does.
const PlistValue* PlistValue::member(std::string_view key) const
{
    if (kind != Kind::Dict)
    {
        return nullptr;
    }
    for (const PlistEntry& entry : entries)
    {
        if (entry.key == key)
        {
            return &entry.value;
        }
    }
    return nullptr;
}

/// Builds a `PlistValue` tree from the XML with expat.
class PlistReader
{
public:
    /// False (with `error()` saying why) when the text is not a well-formed property list.
    bool parse(const std::string& text)
    {
        XML_Parser parser = XML_ParserCreate(nullptr);
        // Kept in the member while parsing runs, because start() and fail() need the handle for
        // line numbers and for stopping.
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &PlistReader::onStart, &PlistReader::onEnd);
        XML_SetCharacterDataHandler(parser, &PlistReader::onText);
        // The whole text goes in as one final chunk, so an element left open at its end is an
        // error and not a wait for more data.
        const bool parsed =
            XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
        // When fail() stopped the parser, m_error already holds the precise reason; expat's own
        // message would only say that parsing was aborted.
        if (!parsed && m_error.empty())
        {
            m_error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                      std::to_string(XML_GetCurrentLineNumber(parser));
        }
        XML_ParserFree(parser);
        m_parser = nullptr;
        // A bare <plist></plist> is well-formed XML and parses, yet it leaves no root to read.
        if (parsed && !m_hasRoot)
        {
            m_error = "no value";
        }
        return parsed && m_hasRoot;
    }

    const PlistValue& root() const { return m_root; }
    const std::string& error() const { return m_error; }

private:
    // One element that is open at the moment. Its value fills up while children close, and end()
    // moves it into the frame below or into m_root.
    struct Frame
    {
        PlistValue value;
        bool isKey = false;
        // A separate flag, because an empty key is still a key and pendingKey alone could not tell
        // it from no key.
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
        // Expat may deliver one text in several pieces, hence the append. Text outside any frame,
        // such as the line breaks directly inside <plist>, has nowhere to go and is dropped.
        if (!reader->m_stack.empty())
        {
            reader->m_stack.back().value.text.append(text, static_cast<size_t>(length));
        }
    }

    void start(std::string_view name)
    {
        using Kind = PlistValue::Kind;
        // The wrapper gets no frame, so it does not count towards the depth and the value inside
        // it closes on an empty stack, which makes it the root.
        if (name == "plist")
        {
            return;
        }
        // With 64 frames open the 65th element stops the parser before its frame is made.
        if (m_stack.size() >= kMaxPlistDepth)
        {
            fail("nested deeper than " + std::to_string(kMaxPlistDepth) + " levels");
            return;
        }
        Frame frame;
        frame.value.line = static_cast<int>(XML_GetCurrentLineNumber(m_parser));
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
            // A key collects its text in a frame like any value; end() then turns it into the
            // parent's pending key.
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
        // Taken off the stack before it is placed, so that back() is the parent from here on.
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        if (done.value.kind == PlistValue::Kind::Dict || done.value.kind == PlistValue::Kind::Array)
        {
            done.value.text.clear(); // whitespace between the children
        }
        if (m_stack.empty())
        {
            // Just one value may stand at the top: a key there has no dictionary to belong to, and
            // a second value would replace the root.
            if (done.isKey || m_hasRoot)
            {
                fail("stray value at the top level");
                return;
            }
            m_root = std::move(done.value);
            m_hasRoot = true;
            return;
        }
        // Three placements are legal: a value in an array, a key in a dictionary without a pending
        // key, and a value after its key. For <key>radius</key><real>12</real> the first end
        // stores "radius" as pending, the second adds the entry and clears the flag. Two keys in a
        // row, a value without a key or an element inside a scalar reach the last branch.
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
            parent.value.entries.push_back({std::move(parent.pendingKey), std::move(done.value)});
            parent.hasPendingKey = false;
        }
        else
        {
            fail("misplaced <" + std::string(name) + ">");
        }
    }

    void fail(const std::string& why)
    {
        // The first reason stays. Expat can still deliver the end call of an empty element after a
        // stop, and that call may fail in turn.
        if (m_error.empty())
        {
            m_error = why + " at line " + std::to_string(XML_GetCurrentLineNumber(m_parser));
        }
        // XML_FALSE makes the stop final, so XML_Parse returns an error and parse() answers false.
        XML_StopParser(m_parser, XML_FALSE);
    }

    XML_Parser m_parser = nullptr;
    // Innermost open element last; empty before the root opens and after it closes.
    std::vector<Frame> m_stack;
    PlistValue m_root;
    bool m_hasRoot = false;
    std::string m_error;
};

/// Shape coordinates and radii beyond this many metres are refused: no stone is that large, and
/// Box2D's area and mass sums overflow long before a float's range ends.
constexpr double kMaxShapeExtent = 1000.0;

/// `value` lies in [low, high]; false for NaN.
bool within(double value, double low, double high)
{
    // Each comparison with NaN is false, so NaN fails without a test of its own.
    return value >= low && value <= high;
}

/// A point of the file, before it is scaled to metres.
struct PlistPoint
{
    double x = 0.0;
    double y = 0.0;
};

/// Parses "{ x,y }"; false when it is not two finite numbers.
bool parsePoint(const std::string& text, PlistPoint& point)
{
    const size_t open = text.find('{');
    // The closing brace is searched from the opening one onwards, so close - open - 1 cannot go
    // below zero. "{ 12.5,-8 }" leaves " 12.5,-8 ", which splits and trims to 12.5 and -8.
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
    double values[2] = {0.0, 0.0};
    for (size_t i = 0; i < 2; ++i)
    {
        const std::string number = GameUtil::trim(parts[i]);
        char* end = nullptr;
        values[i] = std::strtod(number.c_str(), &end);
        // strtod must use up the whole part: "12px" stops at the p and is refused. An empty part
        // ends on its terminator too and needs its own test, and isfinite catches "nan" and "inf",
        // which strtod accepts.
        if (number.empty() || *end != '\0' || !std::isfinite(values[i]))
        {
            return false;
        }
    }
    // Written on success alone, so the caller's point keeps its value when the text is bad.
    point = PlistPoint{values[0], values[1]};
    return true;
}

// The fallback serves an absent key; a key that is present gives its number() whatever its text.
double numberOr(const PlistValue& dict, std::string_view key, double fallback)
{
    const PlistValue* value = dict.member(key);
    return value ? value->number() : fallback;
}

/// Twice the signed area of the polygon.
float doubleArea(const std::vector<b2Vec2>& vertices)
{
    // Sums the cross products of neighbouring corners, the last one paired with the first. The
    // unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, twice its area of 1.
    // Clockwise order gives the same amount with a minus sign, so the caller takes the absolute
    // value.
    float sum = 0.0f;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        sum += b2Cross(vertices[i], vertices[(i + 1) % vertices.size()]);
    }
    return sum;
}

/// How many vertices stay apart once Box2D merges those closer than its welding distance; it
/// refuses a piece left with fewer than three.
size_t distinctVertexCount(const std::vector<b2Vec2>& vertices)
{
    constexpr float kWeld = 0.5f * b2_linearSlop;
    size_t count = 0;
    // A vertex counts when no earlier one lies within the welding distance: A, B, A, C gives 3.
    // Squared distances spare the square root.
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        bool distinct = true;
        for (size_t j = 0; j < i && distinct; ++j)
        {
            distinct = b2DistanceSquared(vertices[i], vertices[j]) >= kWeld * kWeld;
        }
        count += distinct ? 1 : 0;
    }
    return count;
}

/// The material numbers of a fixture: finite and not negative.
struct MaterialField
{
    const char* key;
    float ShapeFixture::*field;
};
// Pairs a file key with the member it fills, so one loop in readFixture checks the three numbers
// by the same rule.
constexpr MaterialField kMaterialFields[] = {
    {"density", &ShapeFixture::density},
    {"friction", &ShapeFixture::friction},
    {"restitution", &ShapeFixture::restitution},
};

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
        // Written as "not greater than zero" so that NaN is refused too. The ratio is a divisor
        // for the points and radii, so zero or infinity would spoil them all.
        if (!ratio || !ratio->isNumber() || !(ratio->number() > 0.0) || !std::isfinite(ratio->number()))
        {
            eng::log("%s: no positive metadata/ptm_ratio", m_fileName.c_str());
            return false;
        }
        // Has to be set before the bodies are read, because toMetres() and readCircle() divide by
        // it.
        m_ptmRatio = ratio->number();
        const PlistValue* list = root.member("bodies");
        if (!list || list->kind != PlistValue::Kind::Dict)
        {
            eng::log("%s: no \"bodies\" dictionary", m_fileName.c_str());
            return false;
        }
        // A refused body is skipped and the rest still count. The result stays true even if none
        // is left; addShapesFromText() handles that case.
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
        PlistPoint anchor{0.5, 0.5};
        const PlistValue* anchorText = value.member("anchorpoint");
        // The anchor is a fraction of the picture and not a length, so it is not divided by
        // ptm_ratio; the extent serves here just as a bound on its size.
        if (anchorText &&
            (!parsePoint(anchorText->text, anchor) || !within(anchor.x, -kMaxShapeExtent, kMaxShapeExtent) ||
             !within(anchor.y, -kMaxShapeExtent, kMaxShapeExtent)))
        {
            eng::log("%s:%d: body \"%s\" has a bad anchorpoint \"%s\", using the centre", m_fileName.c_str(),
                     anchorText->line, name.c_str(), anchorText->text.c_str());
            // A point that parsed but lies out of range has already overwritten the anchor, so the
            // centre is set again.
            anchor = PlistPoint{0.5, 0.5};
        }
        body.anchorPoint = eng::Vec2(static_cast<float>(anchor.x), static_cast<float>(anchor.y));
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
        // One bad fixture costs the body that fixture alone; the body goes when nothing remains,
        // which also covers a missing "fixtures" array.
        if (body.fixtures.empty())
        {
            eng::log("%s:%d: body \"%s\" has no usable fixture, left out", m_fileName.c_str(), value.line,
                     name.c_str());
            return false;
        }
        return true;
    }

    bool readFixture(const std::string& bodyName, const PlistValue& value, ShapeFixture& fixture)
    {
        for (const MaterialField& material : kMaterialFields)
        {
            const PlistValue* number = value.member(material.key);
            if (!number)
            {
                continue;
            }
            // The upper bound keeps the cast to float below from leaving the float's range. An
            // absent key was skipped above and keeps the default of ShapeFixture.
            if (!within(number->number(), 0.0, FLT_MAX))
            {
                logFixture(bodyName, *number, material.key,
                           "\"" + number->text + "\" is not a finite number of at least 0");
                return false;
            }
            fixture.*material.field = static_cast<float>(number->number());
        }
        if (!readFilter(bodyName, value, "filter_categoryBits", fixture.categoryBits) ||
            !readFilter(bodyName, value, "filter_maskBits", fixture.maskBits) ||
            !readFilter(bodyName, value, "filter_groupIndex", fixture.groupIndex))
        {
            return false;
        }
        const PlistValue* sensor = value.member("isSensor");
        // Takes a real <true/>; a number or a string here leaves the fixture solid.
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
        eng::log("%s:%d: body \"%s\": fixture_type \"%s\" unknown, fixture left out", m_fileName.c_str(),
                 value.line, bodyName.c_str(), typeName.c_str());
        return false;
    }

    /// Box2D keeps filter values in 16 bits: a value that does not fit as a whole number is
    /// refused rather than cut down to some other category. `out` keeps its default when the
    /// key is absent.
    template <typename Int>
    bool readFilter(const std::string& bodyName, const PlistValue& fixture, const char* key, Int& out)
    {
        const PlistValue* value = fixture.member(key);
        if (!value)
        {
            return true;
        }
        constexpr double low = std::numeric_limits<Int>::min();
        constexpr double high = std::numeric_limits<Int>::max();
        const double number = value->number();
        // The range is tested before the cast because converting a double that does not fit an
        // integer type is undefined. For the mask 65535 passes while 65536, -1 and 1.5 are
        // refused; for the signed group index -1 passes.
        if (!within(number, low, high) || number != std::trunc(number))
        {
            logFixture(bodyName, *value, key,
                       "\"" + value->text + "\" is not a whole number in " +
                           std::to_string(int{std::numeric_limits<Int>::min()}) + ".." +
                           std::to_string(int{std::numeric_limits<Int>::max()}));
            return false;
        }
        out = static_cast<Int>(number);
        return true;
    }

    bool readPolygons(const std::string& bodyName, const PlistValue* polygons, ShapeFixture& fixture)
    {
        if (!polygons || polygons->kind != PlistValue::Kind::Array)
        {
            eng::log("%s: body \"%s\": polygon fixture without polygons", m_fileName.c_str(),
                     bodyName.c_str());
            return false;
        }
        // A polygon entry that is no array has no items, so it counts zero vertices and is left
        // out below.
        for (const PlistValue& polygon : polygons->items)
        {
            std::vector<b2Vec2> vertices;
            bool valid = true;
            for (const PlistValue& pointText : polygon.items)
            {
                b2Vec2 point;
                // Once a point fails, valid stays false and later texts are not parsed. Points are
                // still pushed so that the log gives the file's vertex count; unset ones are not
                // read, because valid is tested first.
                valid = valid && toMetres(pointText.text, point);
                vertices.push_back(point);
            }
            // Box2D takes convex pieces of 3 to 8 distinct vertices that enclose an area.
            const size_t count = vertices.size();
            // The order matters: the count limits come before the pairwise comparison, which
            // therefore handles at most b2_maxPolygonVertices points. The area limit is doubled
            // because doubleArea() returns twice the area.
            if (!valid || count < 3 || count > b2_maxPolygonVertices || distinctVertexCount(vertices) < 3 ||
                std::fabs(doubleArea(vertices)) <= 2.0f * b2_epsilon)
            {
                eng::log("%s:%d: body \"%s\": a polygon of %zu vertices is not usable (points within %g m, "
                         "enclosing "
                         "an area), left out",
                         m_fileName.c_str(), polygon.line, bodyName.c_str(), count, kMaxShapeExtent);
                continue;
            }
            fixture.polygons.push_back(std::move(vertices));
        }
        // The fixture survives with the pieces that passed and fails when there are none.
        return !fixture.polygons.empty();
    }

    bool readCircle(const std::string& bodyName, const PlistValue* circle, ShapeFixture& fixture)
    {
        b2Vec2 center(0.0f, 0.0f);
        const PlistValue* position = circle ? circle->member("position") : nullptr;
        // A missing circle or radius becomes 0 and is refused by the test below. With a ptm_ratio
        // of 32, a radius of 16 becomes 0.5 m.
        const double radius = circle ? numberOr(*circle, "radius", 0.0) / m_ptmRatio : 0.0;
        // The negated comparison refuses NaN as well. Without a position the centre stays at the
        // body's origin.
        if (!(radius > 0.0) || radius > kMaxShapeExtent || (position && !toMetres(position->text, center)))
        {
            eng::log(
                "%s:%d: body \"%s\": a circle without a radius in (0, %g] m or with a bad position, left out",
                m_fileName.c_str(), circle ? circle->line : 0, bodyName.c_str(), kMaxShapeExtent);
            return false;
        }
        fixture.radius = static_cast<float>(radius);
        fixture.center = center;
        return true;
    }

    /// Parses "{ x,y }" into metres; false when it is not a point within kMaxShapeExtent.
    bool toMetres(const std::string& text, b2Vec2& point) const
    {
        PlistPoint raw;
        if (!parsePoint(text, raw))
        {
            return false;
        }
        const double x = raw.x / m_ptmRatio;
        const double y = raw.y / m_ptmRatio;
        // The limit applies after scaling, in metres. With a ptm_ratio of 32, "{ 16,-8 }" becomes
        // (0.5, -0.25). The test runs on doubles, before narrowing could round a value at the
        // edge.
        if (!within(x, -kMaxShapeExtent, kMaxShapeExtent) || !within(y, -kMaxShapeExtent, kMaxShapeExtent))
        {
            return false;
        }
        point.Set(static_cast<float>(x), static_cast<float>(y));
        return true;
    }

    void logFixture(const std::string& bodyName, const PlistValue& value, const char* key,
                    const std::string& why) const
    {
        eng::log("%s:%d: body \"%s\": %s %s, fixture left out", m_fileName.c_str(), value.line,
                 bodyName.c_str(), key, why.c_str());
    }

    std::string m_fileName;
    double m_ptmRatio = 1.0;
};
} // namespace

bool StoneShapeCache::addShapesWithFile(const std::string& fileName)
{
    const std::vector<uint8_t> bytes = eng::FileUtils::getInstance()->getFileData(fileName, "rb");
    // Empty bytes stand for both a missing and an empty file, so the log line names both.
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
    // Reading fills a local list; m_shapes and m_names are touched after both stages have
    // succeeded.
    if (!ShapeListReader(fileName).read(plist.root(), bodies))
    {
        return false;
    }
    for (ShapeBody& body : bodies)
    {
        // Copied before the body is moved into the map, since the name is still needed for the log
        // line or the name list.
        const std::string name = body.name;
        if (!m_shapes.emplace(name, std::move(body)).second)
        {
            eng::log("%s: body \"%s\" is known already, the first one stays", fileName.c_str(), name.c_str());
            // Skipping the push keeps each name in m_names once, so a repeated body does not gain
            // a second chance when stones choose.
            continue;
        }
        m_names.push_back(name);
    }
    // Moved-from records still count in this vector, so the test is about what the file yielded: a
    // file whose bodies are all known already returns true.
    if (bodies.empty())
    {
        eng::log("%s: no stone shapes", fileName.c_str());
        return false;
    }
    return true;
}

void StoneShapeCache::clear()
{
    // Both containers go together, or m_names would offer names that getShape() cannot find.
    // Pointers handed out by getShape() end here.
    m_shapes.clear();
    m_names.clear();
}

const ShapeBody* StoneShapeCache::getShape(const std::string& name) const
{
    const auto it = m_shapes.find(name);
    // The pointer leads into the map, whose elements stay in place when more files are added; it
    // is valid until clear().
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

// Adds to the fixtures the body already has, so a placeholder has to be removed by the caller.
// Box2D forbids creating fixtures during a world step, so this must not run from a contact
// callback.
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
            // Box2D clones the shape and copies the definition, so the local circle may go out of
            // scope right after the call.
            body->CreateFixture(&def);
            continue;
        }
        for (const std::vector<b2Vec2>& vertices : fixture.polygons)
        {
            b2PolygonShape polygon;
            // Set builds the convex hull of the points, so either winding in the file works. One
            // definition serves all pieces, and each piece becomes its own fixture with the same
            // material and filter.
            polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
            def.shape = &polygon;
            body->CreateFixture(&def);
        }
    }
    return true;
}
