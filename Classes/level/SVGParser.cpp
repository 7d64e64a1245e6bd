/*
 * Turns an SVG level into Box2D bodies while expat is still reading it: an opening tag pushes a
 * group transform or builds a shape at once, with no second pass over the document. Control runs
 * from the init calls through parseBytes and startElement to the build methods, whose fixtures go
 * through addFixture. They share the current element's transform, physics and game data texts, the
 * transform stack and the physics layer flag. The page height must be known before the first
 * shape, because it flips the y axis. Problems go to the delegate, and attribute numbers pass
 * through read_next_float.
 */
#include "level/SVGParser.h"

#include "level/SVGPathData.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "world/Box2dCompat.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

// Skin in world units around rects and edges; a circle uses its own radius instead.
constexpr float kShapeRadius = 0.01f;
constexpr uint16 kCategoryBits = 0x0001;
// The mask accepts every category, so between fixtures of different groups it is the other
// fixture's mask that decides whether they collide. Box2D looks at the group first: two fixtures
// with the same negative group never collide, whatever these bits say.
constexpr uint16 kMaskBits = 0xFFFF;
/// Straight pieces share group −1 so the edges of one outline never collide with each other.
constexpr int16 kEdgeGroup = -1;
constexpr float kPi = 3.14159265358979f;

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

/// An attribute's number, through the one number reader.
float readNumber(const std::string& text, NumberRead* status = nullptr)
{
    // The reader moves this local cursor, so where it stopped is lost here. Callers that care
    // about leftover text ask textAfterNumber as well.
    const char* cursor = text.c_str();
    return read_next_float(cursor, status);
}

/// "±1000000", for messages.
std::string numberBound()
{
    return "±" + std::to_string(static_cast<long>(kMaxLevelNumber));
}

/// The text between two cursors without the separators the number reader skipped.
std::string writtenNumber(const char* from, const char* to)
{
    // This must skip the same characters as read_next_float, otherwise a message would quote the
    // separator along with the number.
    while (from < to && (*from == ',' || std::isspace(static_cast<unsigned char>(*from))))
        ++from;
    return std::string(from, to);
}

/// What follows the leading number of an attribute ("px" of "10px", "x10" of "0x10").
std::string textAfterNumber(const std::string& text)
{
    // Without a leading number the cursor stops at the first character that is not a separator, so
    // "abc" comes back whole. Callers take a result of nothing but white space as a clean number.
    const char* cursor = text.c_str();
    read_next_float(cursor);
    return cursor;
}

/// Key and the text after the first "=" ("" without one).
std::pair<std::string, std::string> keyValue(const std::string& piece)
{
    const size_t equals = piece.find('=');
    if (equals == std::string::npos)
        return {piece, ""};
    // Only the first "=" splits, so "a=b=c" gives "a" and "b=c". Nothing is trimmed: " density=1"
    // has the key " density", which matches no known key.
    return {piece.substr(0, equals), piece.substr(equals + 1)};
}

std::string lowerCase(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

std::vector<std::string> transformArguments(const std::string& inside)
{
    std::vector<std::string> pieces;
    // One comma anywhere makes commas the only separators: "1,2 3" gives "1" and "2 3", and the
    // caller then reads the second piece as 2. Empty pieces are kept, so "1,,2" has three
    // arguments with a 0 in the middle.
    if (inside.find(',') != std::string::npos)
    {
        split(inside, ",", pieces);
        return pieces;
    }
    // No comma: the numbers are separated by white space, as SVG allows.
    size_t at = 0;
    while (at < inside.size())
    {
        while (at < inside.size() && std::isspace(static_cast<unsigned char>(inside[at])))
            ++at;
        size_t end = at;
        while (end < inside.size() && !std::isspace(static_cast<unsigned char>(inside[end])))
            ++end;
        // After trailing white space both cursors stand at the end, and this test keeps an empty
        // piece from counting as an argument.
        if (end > at)
            pieces.push_back(inside.substr(at, end - at));
        at = end;
    }
    return pieces;
}

/// Elements that draw something a level designer might expect in the physics.
bool isDrawnButIgnored(const std::string& name)
{
    return name == "text" || name == "image" || name == "foreignObject";
}

bool isUnsupportedShape(const std::string& name)
{
    return name == "line" || name == "polyline" || name == "polygon";
}

/// Shapes the reader builds.
bool isBuiltShape(const std::string& name)
{
    return name == "rect" || name == "path" || name == "circle" || name == "ellipse";
}

// expat hands its events to the parser through these.
void XMLCALL onStartElement(void* user, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<SVGParser*>(user)->startElement(name, attributes);
}

void XMLCALL onEndElement(void* user, const XML_Char* name)
{
    static_cast<SVGParser*>(user)->endElement(name);
}

void XMLCALL onText(void* user, const XML_Char* text, int length)
{
    static_cast<SVGParser*>(user)->textHandler(text, length);
}

} // namespace

// ---- transforms ----

SVGParser::Transform SVGParser::Transform::after(const Transform& inner) const
{
    // The result sends a point through inner first and then through this one, so the order
    // matters. Moving by 10 after scaling by 2 takes x = 3 to 16; scaling by 2 after moving by 10
    // takes it to 26.
    Transform r;
    r.a = a * inner.a + c * inner.b;
    r.b = b * inner.a + d * inner.b;
    r.c = a * inner.c + c * inner.d;
    r.d = b * inner.c + d * inner.d;
    r.tx = a * inner.tx + c * inner.ty + tx;
    r.ty = b * inner.tx + d * inner.ty + ty;
    // A rejection sticks through every composition, so one bad group transform spoils all shapes
    // nested in it at any depth.
    r.rejected = rejected || inner.rejected;
    return r;
}

float SVGParser::Transform::angle() const
{
    // The sign is turned for the world's upward y axis: rotate(30) sets c = -sin 30 and a = cos
    // 30, which gives -30 degrees here. The result can go straight into a body definition.
    return std::atan2(c, a);
}

bool SVGParser::Transform::usable() const
{
    // Each number may be within bounds and the product of nested groups still beyond them, so the
    // check has to run on the composed map and not only on the numbers as they are read.
    const float entries[] = {a, b, c, d, tx, ty};
    return !rejected && std::all_of(std::begin(entries), std::end(entries),
                                    [](float value)
                                    { return std::isfinite(value) && std::fabs(value) <= kMaxLevelNumber; });
}

SVGParser::Transform SVGParser::parseTransform(const std::string& text, std::string* problem)
{
    // The reference always has something to write to, so the steps below need no null test. It
    // keeps the first problem found, since later ones test why.empty(); only a rejected number
    // overwrites it, because that one costs the shape.
    std::string dummy;
    std::string& why = problem ? *problem : dummy;
    why.clear();
    Transform m;
    if (text.empty())
        return m;

    // The names are tried in this order; the first that starts the text counts.
    static const char* const kNames[] = {"translate", "scale", "rotate", "matrix", "skewX", "skewY"};
    const char* name = nullptr;
    for (const char* candidate : kNames)
    {
        // The name must be the very first thing in the text: " scale(2)" with a leading space
        // matches nothing and ends as no transform.
        if (startsWith(text, candidate))
        {
            name = candidate;
            break;
        }
    }
    // The search for the parenthesis starts behind the name, and what lies between is skipped, so
    // "translate (5)" is read too.
    const size_t open = name ? text.find('(', std::strlen(name)) : std::string::npos;
    // The last test protects the length computed below: for "scale(" the size is 6 and open is 5,
    // so size - open - 2 would wrap around below zero.
    if (!name || open == std::string::npos || open + 1 >= text.size())
    {
        why = "transform \"" + text + "\" is not read (no transform function at its start): no transform";
        return m;
    }
    // The arguments run to the last character, taken as the closing parenthesis.
    const std::string inside = text.substr(open + 1, text.size() - open - 2);
    if (inside.find_first_of("()") != std::string::npos)
        why = "transform \"" + text + "\" holds several functions: only the first is read";

    std::vector<float> args;
    for (const std::string& piece : transformArguments(inside))
    {
        NumberRead status = NumberRead::None;
        args.push_back(readNumber(piece, &status));
        // The map goes back as the identity with the rejected flag set. It looks like a valid
        // transform apart from that flag, so a caller must look at rejected or usable() before
        // building with it.
        if (status == NumberRead::Rejected)
        {
            why = "transform \"" + text + "\": " + rejectedNumberText(piece);
            m.rejected = true;
            return m;
        }
        if (status == NumberRead::None && why.empty())
            why = "transform \"" + text + "\" has an argument that is not a number (read as 0)";
        else if (why.empty() && textAfterNumber(piece).find_first_not_of(" \t\r\n") != std::string::npos)
            why = "transform \"" + text + "\": argument \"" + piece + "\" is read as its leading number";
    }
    auto arg = [&](size_t i, float fallback) { return i < args.size() ? args[i] : fallback; };
    const std::string_view fn = name;
    // The limit for rotate is 3 although only the angle is used: a rotation centre is valid SVG
    // and gets its own message below instead of the one about too many numbers.
    const size_t maxArgs = fn == "matrix"                       ? 6
                           : fn == "rotate"                     ? 3
                           : fn == "translate" || fn == "scale" ? 2
                                                                : 1;
    // "scale()" gives no arguments at all, and the branches below read args[0] without asking. A
    // matrix is all or nothing: five numbers give the identity, not a partly filled map.
    if (args.empty() || (fn == "matrix" && args.size() < 6))
    {
        if (why.empty())
            why = "transform \"" + text + "\" has too few numbers: no transform";
        return m;
    }
    if (args.size() > maxArgs && why.empty())
        why = "transform \"" + text + "\" has more numbers than " + std::string(fn) +
              " takes; the rest are ignored";

    // Each of the short branches writes only the entries its function changes and leaves the
    // others as the identity had them.
    if (fn == "translate")
    {
        // One number moves along x only, as in SVG.
        m.tx = args[0];
        m.ty = arg(1, 0.0f);
    }
    else if (fn == "scale")
    {
        // One number scales both axes, as in SVG.
        m.a = args[0];
        m.d = arg(1, args[0]);
    }
    else if (fn == "rotate")
    {
        if (args.size() > 1 && why.empty())
            why = "transform \"" + text +
                  "\": the rotation centre is ignored (the shape turns about the origin)";
        // For rotate(90) this gives a = 0, b = 1, c = -1, d = 0, which takes (1, 0) to (0, 1): a
        // clockwise turn on a page whose y axis points down.
        const float r = args[0] * kPi / 180.0f;
        m.a = std::cos(r);
        m.b = std::sin(r);
        m.c = -std::sin(r);
        m.d = std::cos(r);
    }
    else if (fn == "matrix")
    {
        // The numbers go in by position, in SVG's own order of two columns followed by the
        // translation.
        m = {args[0], args[1], args[2], args[3], args[4], args[5]};
    }
    else if (fn == "skewX")
    {
        // skewX(45) gives c = 1, so x grows by the whole of y. Close to 90 degrees the tangent
        // passes the level bound and usable() turns the shape down.
        m.c = std::tan(args[0] * kPi / 180.0f);
    }
    else
    {
        m.b = std::tan(args[0] * kPi / 180.0f);
    }
    return m;
}

// ---- creation ----

SVGParser* SVGParser::parserWithSVGFilename(const std::string& fileName, b2World* world,
                                            const SVGParserSettings& settings, SVGParserDelegate* delegate,
                                            bool encrypted)
{
    // The whole file is read inside the init call, so the delegate has had all its calls before
    // the caller gets the parser. The init result is dropped here: a failed read still returns a
    // parser, perhaps with part of the level built. It is autoreleased, so a caller that keeps it
    // must retain it.
    auto* parser = new SVGParser();
    parser->initWithSVGFilename(fileName, world, settings, delegate, encrypted);
    parser->autorelease();
    return parser;
}

SVGParser* SVGParser::parserWithSVGData(const std::vector<uint8_t>& bytes, b2World* world,
                                        const SVGParserSettings& settings, SVGParserDelegate* delegate)
{
    auto* parser = new SVGParser();
    parser->initWithSVGData(bytes, world, settings, delegate);
    parser->autorelease();
    return parser;
}

SVGParser::~SVGParser() = default;

void SVGParser::reset(b2World* world, const SVGParserSettings& settings, SVGParserDelegate* delegate)
{
    m_pWorld = world;
    m_pDelegate = delegate;
    m_settings = settings;
    // The stack starts with one identity that endElement never pops, so a shape outside all groups
    // still has a transform to compose with.
    m_transforms.assign(1, Transform());
    m_physicsLayer = false;
    m_terrainPoints.clear();
    m_terrain2Points.clear();
    m_stonePositions.clear();
    m_svgSize = eng::Size();
    m_transform.clear();
    m_physics.clear();
    m_gameData.clear();
    m_elementName.clear();
    m_elementId.clear();
    m_elementLine = 0;
}

bool SVGParser::initWithSVGFilename(const std::string& fileName, b2World* world,
                                    const SVGParserSettings& settings, SVGParserDelegate* delegate,
                                    bool encrypted)
{
    reset(world, settings, delegate);
    m_fileName = fileName;
    const std::vector<uint8_t> bytes = GameUtil::readDataFile(fileName, encrypted);
    if (bytes.empty())
    {
        eng::log("SVGParser: cannot read level file %s", fileName.c_str());
        report(true, "the file is missing or empty");
        return false;
    }
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool SVGParser::initWithSVGData(const std::vector<uint8_t>& bytes, b2World* world,
                                const SVGParserSettings& settings, SVGParserDelegate* delegate)
{
    reset(world, settings, delegate);
    m_fileName = "level data";
    if (bytes.empty())
    {
        eng::log("SVGParser: empty level file");
        report(true, "the file is empty");
        return false;
    }
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool SVGParser::parseBytes(const char* bytes, size_t length)
{
    // A world in the middle of a step makes no bodies.
    if (!m_pWorld || m_pWorld->IsLocked() || m_settings.scale <= 0.0f)
    {
        // Every coordinate is divided by the scale, so 0 would send bodies to infinity and a
        // negative scale would mirror the level. This failure shows in the log and the return
        // value only; the delegate is not told.
        eng::log("SVGParser: no usable world or a scale of %.2f: nothing read",
                 static_cast<double>(m_settings.scale));
        return false;
    }
    // Naming the encoding here makes expat ignore the one declared in the document.
    XML_Parser xml = XML_ParserCreate("UTF-8");
    if (!xml)
        return false;
    m_pXml = xml;
    XML_SetUserData(xml, this);
    XML_SetElementHandler(xml, &onStartElement, &onEndElement);
    XML_SetCharacterDataHandler(xml, &onText);
    bool parsed = true;
    // expat takes an int length, so a huge buffer goes in pieces.
    constexpr size_t kChunk = 1u << 30;
    // Only the last piece may be flagged as final, or expat would report an unfinished document. A
    // length of 1.5 GiB gives a piece of 1 GiB that is not last and one of 0.5 GiB that is. A
    // length of 0 would skip the loop and count as parsed, which is why both init methods turn
    // empty input away first.
    for (size_t done = 0; parsed && done < length; done += kChunk)
    {
        const size_t piece = std::min(kChunk, length - done);
        const bool last = done + piece == length;
        // The element handlers run inside this call, so bodies appear in the world and delegate
        // calls happen before it returns.
        parsed = XML_Parse(xml, bytes + done, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) ==
                 XML_STATUS_OK;
    }
    if (!parsed)
    {
        const int line = static_cast<int>(XML_GetCurrentLineNumber(xml));
        const std::string what = XML_ErrorString(XML_GetErrorCode(xml));
        eng::log("SVGParser: %s at line %d", what.c_str(), line);
        // The position of the XML error replaces that of the last opened element, which may lie
        // far above it. Bodies built before the error stay in the world, so false does not mean
        // that nothing was made.
        m_elementLine = line;
        m_elementName.clear();
        m_elementId.clear();
        report(true, "not a readable XML document: " + what + " (the rest of the file is lost)");
    }
    XML_ParserFree(xml);
    m_pXml = nullptr;
    return parsed;
}

void SVGParser::report(bool error, const std::string& message)
{
    // The issue takes its place from the current element's members, so it has to be raised while
    // that element is being handled.
    if (!m_pDelegate)
        return;
    SVGIssue issue;
    issue.error = error;
    issue.line = m_elementLine;
    issue.element = m_elementName;
    issue.id = m_elementId;
    issue.message = message;
    m_pDelegate->svgIssue(issue);
}

void SVGParser::reportRejected(const std::string& message)
{
    // Unlike report, this also writes to the log, so a loss leaves a trace when no delegate is
    // listening.
    const std::string place = m_elementId.empty() ? m_elementName : m_elementName + "#" + m_elementId;
    eng::log("SVGParser: %s:%d: %s: %s", m_fileName.c_str(), m_elementLine, place.c_str(), message.c_str());
    report(true, message);
}

bool SVGParser::readShapeNumbers(const Attributes& attributes, std::initializer_list<const char*> names,
                                 float* values)
{
    // The caller's array needs room for one float per name, in the same order. A missing attribute
    // reads as 0 without any message, "10px" as 10 with a note, and "abc" as 0 with an error. A
    // rejected number stops the loop and leaves the rest of the array unwritten, so the values
    // must not be used after false.
    for (const char* name : names)
    {
        const std::string text = valueForKey(name, attributes);
        NumberRead status = NumberRead::None;
        *values++ = readNumber(text, &status);
        if (status == NumberRead::Rejected)
        {
            reportRejected(std::string(name) + " " + rejectedNumberText(text) + ": the shape is skipped");
            return false;
        }
        const std::string rest = textAfterNumber(text);
        if (rest.find_first_not_of(" \t\r\n") != std::string::npos)
            report(status == NumberRead::None, std::string(name) + " \"" + text + "\" is read as " +
                                                   (status == NumberRead::None ? "0" : "its leading number") +
                                                   " (a level number is a plain decimal)");
    }
    return true;
}

// ---- SAX events ----

void SVGParser::startElement(const char* name, const char** attributes)
{
    // expat passes names and values in turn, ended by a null, and its strings last only for this
    // call, so they are copied into the map.
    Attributes attrs;
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        attrs[attributes[i]] = attributes[i + 1];
    m_elementName = name;
    m_elementId = valueForKey("id", attrs);
    m_elementLine = m_pXml ? static_cast<int>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(m_pXml))) : 0;

    // The root is handled before the three texts are taken over, so a transform or a physics text
    // on the svg element itself has no effect.
    if (m_elementName == "svg")
    {
        readRoot(attrs);
        return;
    }
    // These must be stored before the calls below: readGroup, readShape and addFixture take the
    // texts from the members and not from attrs. Every element overwrites them, so a child does
    // not inherit its parent's text.
    setTransformAttribs(valueForKey("transform", attrs));
    setPhysicsAttribs(valueForKey("physics", attrs));
    setGameAttribs(valueForKey("game_data", attrs));
    if (m_elementName == "g")
        readGroup(attrs);
    else
        readShape(m_elementName, attrs);
}

void SVGParser::endElement(const char* name)
{
    // Clearing is harmless for an outer element that is still open, since each element is dealt
    // with completely when it starts. The pop matches the one push that readGroup makes per group.
    // The physics layer flag is not restored here; it holds until the next group with a label.
    m_transform.clear();
    m_physics.clear();
    m_gameData.clear();
    if (std::strcmp(name, "g") == 0 && m_transforms.size() > 1)
        m_transforms.pop_back();
}

// Everything the level needs stands in attributes, so text between tags is dropped.
void SVGParser::textHandler(const char* text, int length)
{
    (void)text;
    (void)length;
}

void SVGParser::readRoot(const Attributes& attributes)
{
    const std::string width = valueForKey("width", attributes);
    const std::string height = valueForKey("height", attributes);
    NumberRead widthRead = NumberRead::None;
    NumberRead heightRead = NumberRead::None;
    // toWorld subtracts from this height, so it must be set before any shape is read. A rejected
    // number comes back as 0, so the stored size is finite in every case.
    setSvgSize(eng::Size(readNumber(width, &widthRead), readNumber(height, &heightRead)));
    if (widthRead == NumberRead::Rejected)
        reportRejected("page width " + rejectedNumberText(width) + ": taken as 0");
    if (heightRead == NumberRead::Rejected)
        reportRejected("page height " + rejectedNumberText(height) + ": taken as 0");
    if (m_svgSize.height <= 0.0f)
        report(true, "the page has no height: the level is flipped about y = 0");
    for (const std::string* size : {&width, &height})
    {
        const std::string unit = textAfterNumber(*size);
        if (!unit.empty() && unit != "px")
            report(false,
                   "page size \"" + *size + "\": the unit is ignored, the number is taken in file units");
    }
    const std::string viewBox = valueForKey("viewBox", attributes);
    if (!viewBox.empty())
    {
        const char* cursor = viewBox.c_str();
        float box[4];
        std::string rejected;
        // The four reads share one cursor. Where a number is missing the cursor stays and the
        // value becomes 0, so "0 0 100" gives a height of 0 and is told as different from a page
        // that has one. The loop goes on after a rejected number, but the first one is kept for
        // the message.
        for (float& value : box)
        {
            const char* from = cursor;
            NumberRead status = NumberRead::None;
            value = read_next_float(cursor, &status);
            if (status == NumberRead::Rejected && rejected.empty())
                rejected = writtenNumber(from, cursor);
        }
        if (!rejected.empty())
            reportRejected("viewBox number " + rejectedNumberText(rejected) +
                           ": the reader ignores the viewBox");
        else if (box[0] != 0.0f || box[1] != 0.0f || box[2] != m_svgSize.width || box[3] != m_svgSize.height)
            report(false, "viewBox \"" + viewBox + "\" differs from the page size: the reader ignores it");
    }
    const std::string config = valueForKey("game_config", attributes);
    if (!config.empty())
        readGameConfig(config);
}

void SVGParser::readGameConfig(const std::string& text)
{
    // Starting from the defaults lets a text set just one component: "gravity_y=-5" leaves x at
    // its default. The world's gravity is set once at the end, and a level without game_config
    // leaves it alone.
    b2Vec2 gravity = m_settings.defaultGravity;
    std::vector<std::string> pieces;
    split(text, ",", pieces);
    for (const std::string& piece : pieces)
    {
        const auto [key, value] = keyValue(piece);
        float* target = key == "gravity_x" ? &gravity.x : key == "gravity_y" ? &gravity.y : nullptr;
        if (!target)
        {
            if (!piece.empty())
                report(false, "game_config key \"" + key + "\" is not known and is ignored");
            continue;
        }
        NumberRead status = NumberRead::None;
        const float number = readNumber(value, &status);
        if (status == NumberRead::Rejected)
        {
            // Leaving before the assignment is what keeps the default; the number returned for a
            // rejected text is 0.
            reportRejected("game_config " + key + " " + rejectedNumberText(value) + ": the default is kept");
            continue;
        }
        *target = number;
        if (status == NumberRead::None)
            report(false, "game_config " + key + " \"" + value + "\" is not a number (read as 0)");
    }
    m_pWorld->SetGravity(gravity);
}

void SVGParser::readGroup(const Attributes& attributes)
{
    std::string problem;
    const Transform own = parseTransform(m_transform, &problem);
    if (own.rejected)
        reportRejected(problem + ": nothing in the group is built");
    else if (!problem.empty())
        report(true, problem);
    // The push happens even for a rejected or unreadable transform. endElement pops once for every
    // closing group, so a skipped push would make it remove the parent's entry and misplace all
    // that follows.
    m_transforms.push_back(currentTransform().after(own));

    const std::string label = valueForKey("inkscape:label", attributes);
    if (!label.empty())
    {
        // A group without a label leaves the flag alone, so unnamed groups inside a physics layer
        // still belong to it. The group's own entry is already on the stack here: a size of 2
        // means a top-level group, more means a nested one.
        const bool physics = startsWith(label, "physics:");
        // Naming a group inside a layer is easily done in an editor; here it silently drops
        // the rest of the layer and what follows it.
        if (m_physicsLayer && !physics && m_transforms.size() > 2)
            report(false,
                   "group \"" + label +
                       "\" inside a physics layer switches the physics off for everything after it, also "
                       "after the group ends (leave it unnamed or name it physics:…)");
        m_physicsLayer = physics;
    }
    if (!m_gameData.empty())
        report(true, "game data on a group is not read");
    if (!m_physics.empty())
        report(false, "a physics text on a group is not read");
}

void SVGParser::readShape(const std::string& name, const Attributes& attributes)
{
    // Messages are limited to elements that draw shapes; others, such as an editor's metadata, may
    // carry a transform without anyone being told.
    const bool known = isBuiltShape(name) || isUnsupportedShape(name) || name == "use";
    if (!m_physicsLayer)
    {
        // Plain shapes outside the physics layers are decoration and pass in silence. Game data on
        // one shows that an object was meant, so the loss is told.
        if (known && !m_gameData.empty())
            report(true, "shape with game data outside a physics layer: nothing is built");
        return;
    }
    std::string problem;
    const Transform own = parseTransform(m_transform, &problem);
    // The shape's own transform works first, then its groups from the innermost outwards.
    const Transform m = currentTransform().after(own);
    if (own.rejected && known)
        reportRejected(problem + ": the shape is skipped");
    else if (!problem.empty() && known)
        report(true, problem);
    // This gate keeps infinite or huge coordinates away from Box2D, so the build methods may take
    // the map as finite and bounded.
    if (isBuiltShape(name) && !m.usable())
    {
        // A rejected group has told its own message.
        if (!m.rejected)
            reportRejected("the transforms of the shape and its groups together reach beyond " +
                           numberBound() + ": the shape is skipped");
        return;
    }

    b2Body* body = nullptr;
    if (name == "rect")
        body = buildRect(attributes, m);
    else if (name == "path")
        body = buildPath(attributes, m);
    else if (name == "circle")
        body = buildEllipse(attributes, m, {"cx", "cy", "r"});
    else if (name == "ellipse")
        body = buildEllipse(attributes, m, {"cx", "cy", "rx", "ry"});
    else if (name == "use")
    {
        // A clone draws a copy of another shape; the reader keeps no shapes to copy.
        eng::log("SVGParser: use not supported yet");
        report(true,
               "a clone (use) is not read: nothing is built for it (unlink the clone to make it a shape "
               "of its own)");
    }
    else if (isUnsupportedShape(name))
    {
        eng::log("SVGParser: %s not supported yet", name.c_str());
        report(true, name + " is not supported: nothing is built (draw it as a path or rect)");
    }
    else if (isDrawnButIgnored(name))
        report(false, name + " in a physics layer is ignored");

    // The delegate gets a body that already has its place, fixtures and type. A shape without game
    // data stays in the world unannounced, and a null body means the shape was skipped. Game data
    // on a body without fixtures is still passed on, so a stone marker reaches the delegate.
    if (body && !m_gameData.empty() && m_pDelegate)
    {
        BodyAttr attr;
        attr.body = body;
        attr.gameData = m_gameData;
        attr.line = m_elementLine;
        attr.id = m_elementId;
        // Editors store an arc as a path with a marker attribute; the delegate sees the name of
        // the shape that was really built.
        attr.element = name == "path" && valueForKey("sodipodi:type", attributes) == "arc" ? "arc" : name;
        m_pDelegate->physicsCallback(attr);
    }
}

// ---- shapes ----

b2Body* SVGParser::createStaticBody(const eng::Vec2& worldPosition, float angle)
{
    // Every body starts static because its type is known only after addFixture has read the
    // physics text. A body that gets no fixture therefore stays static.
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(worldPosition.x, worldPosition.y);
    def.angle = angle;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;
    def.bullet = false;
    def.fixedRotation = false;
    def.gravityScale = 1.0f;
    return m_pWorld->CreateBody(&def);
}

eng::Vec2 SVGParser::toWorld(const eng::Vec2& filePoint) const
{
    // The file's y axis points down and the world's up. With a page height of 640 and a scale of
    // 32 the point (64, 480) becomes (2, 5).
    return {filePoint.x / m_settings.scale, (m_svgSize.height - filePoint.y) / m_settings.scale};
}

eng::Vec2 SVGParser::toBodyRelative(const eng::Vec2& filePoint) const
{
    // The page height is left out because the body's position already contains it. For a body
    // moved by ty the two add up to (height - ty - y) / scale, the same as toWorld gives for the
    // moved point; adding the height here would count it twice.
    return {filePoint.x / m_settings.scale, -filePoint.y / m_settings.scale};
}

namespace
{
/// Whether the map only turns and moves (no scale, skew or mirror).
bool isRigid(const SVGParser::Transform& m)
{
    constexpr float kTolerance = 1e-3f;
    // The tests ask for two columns of length 1 at right angles, and a positive determinant to
    // rule out mirrors. The lengths are compared squared, so a scale of 1.0004 gives about 1.0008
    // and passes, while 1.001 gives about 1.002 and fails. scale(-1,1) has unit columns but a
    // determinant of -1.
    return std::fabs(m.a * m.a + m.b * m.b - 1.0f) < kTolerance &&
           std::fabs(m.c * m.c + m.d * m.d - 1.0f) < kTolerance &&
           std::fabs(m.a * m.c + m.b * m.d) < kTolerance && m.a * m.d - m.b * m.c > 0.0f;
}
} // namespace

b2Body* SVGParser::buildRect(const Attributes& attributes, const Transform& m)
{
    float numbers[4];
    if (!readShapeNumbers(attributes, {"x", "y", "width", "height"}, numbers))
        return nullptr;
    const float x = numbers[0];
    const float y = numbers[1];
    const float w = numbers[2] / m_settings.scale;
    const float h = numbers[3] / m_settings.scale;
    if (!isRigid(m))
        report(false, "the transform scales, skews or mirrors: the rect keeps its drawn size and is only "
                      "moved and turned");

    // Only the corner (x, y) goes through the transform; the body then turns about that corner,
    // which for a rigid map puts the whole rect where it was drawn.
    b2Body* body = createStaticBody(toWorld(m.apply({x, y})), m.angle());
    if (w <= b2_linearSlop || h <= b2_linearSlop)
    {
        // Box2D cannot make a polygon this thin; it would put a 2 m box in its place.
        report(true, "the rect is too small for a solid (width and height must exceed " +
                         std::to_string(b2_linearSlop * m_settings.scale) + " units): body without fixture");
        // The body is returned and not destroyed, so its game data still reach the delegate. Its
        // physics text is never read, since that happens in addFixture.
        return body;
    }
    // The body's origin is the rect's top left corner in the file, so the solid hangs below it in
    // the world. A rect of 64 by 32 units at a scale of 32 has corners (0, -1), (2, -1), (2, 0)
    // and (0, 0).
    const b2Vec2 corners[4] = {{0.0f, -h}, {w, -h}, {w, 0.0f}, {0.0f, 0.0f}};
    b2PolygonShape polygon;
    polygon.Set(corners, 4);
    polygon.m_radius = kShapeRadius;
    b2FixtureDef def;
    // Box2D copies the shape when the fixture is made, so a pointer to this local is enough; the
    // same holds for circles and edges.
    def.shape = &polygon;
    def.filter.categoryBits = kCategoryBits;
    def.filter.maskBits = kMaskBits;
    def.filter.groupIndex = 0;
    addFixture(body, def);
    return body;
}

b2Body* SVGParser::buildPath(const Attributes& attributes, const Transform& m)
{
    if (valueForKey("sodipodi:type", attributes) == "arc")
        return buildEllipse(attributes, m, {"sodipodi:cx", "sodipodi:cy", "sodipodi:rx", "sodipodi:ry"});

    PointList* outline = nullptr;
    // "terrain2" must be tried first because it also contains "terrain". The search looks through
    // the whole game data text and minds the case, so "autoTerrain" matches neither and its path
    // is built from edges.
    if (contains(m_gameData, "terrain2"))
        outline = &m_terrain2Points;
    else if (contains(m_gameData, "terrain"))
        outline = &m_terrainPoints;
    if (!isRigid(m))
        report(false, "the transform scales, skews or mirrors: the path keeps its drawn coordinates and is "
                      "only moved and turned");

    // Several paths can add to the same outline, so a failed one cuts the list back to the length
    // it found and leaves the earlier points alone.
    const size_t outlineSize = outline ? outline->size() : 0;
    // The path's points stay in their drawn coordinates relative to the body, so the body takes
    // only the translation and the angle. Turning about the body's origin is then the same as
    // turning about the file origin before the move.
    b2Body* body = createStaticBody(toWorld({m.tx, m.ty}), m.angle());
    if (!readPathData(valueForKey("d", attributes), body, outline))
    {
        if (outline)
            outline->resize(outlineSize);
        // Returning null after this keeps readShape from handing a destroyed body to the delegate.
        m_pWorld->DestroyBody(body);
        return nullptr;
    }
    return body;
}

b2Body* SVGParser::buildEllipse(const Attributes& attributes, const Transform& m,
                                std::initializer_list<const char*> names)
{
    float numbers[4];
    if (!readShapeNumbers(attributes, names, numbers))
        return nullptr;
    // With three names the fourth number has not been written yet, so this must come before the
    // first use of ry.
    if (names.size() == 3)
        numbers[3] = numbers[2]; // a circle's one radius
    const float cx = numbers[0];
    const float cy = numbers[1];
    const float rx = numbers[2];
    const float ry = numbers[3];
    const eng::Vec2 centre = toWorld(m.apply({cx, cy}));
    b2Body* body = createStaticBody(centre, m.angle());
    // A stone is only a marker here: its centre is recorded in world units, while its radius and
    // physics text are not read and no fixture is made.
    if (contains(m_gameData, "stone"))
    {
        m_stonePositions.push_back(centre);
        return body;
    }
    // The lengths of the map's axes scale the radii, so a turned or mirrored circle keeps
    // its size (for plain scales these are a and d themselves).
    const float scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    const float scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    // A radius of 32 under scale(2,1) at a level scale of 32 gives (64 + 32) * 0.5 / 32 = 1.5. A
    // pure rotation has scaleX and scaleY of 1 and leaves the size alone.
    const float radius = (rx * scaleX + ry * scaleY) * 0.5f / m_settings.scale;
    // The tolerance is one percent of the larger radius: 100 and 99.5 pass as a circle, 100 and 98
    // are told.
    if (std::fabs(rx - ry) > 0.01f * std::max(std::fabs(rx), std::fabs(ry)))
        report(false, "an ellipse becomes a circle of the mean radius");
    if (radius <= b2_linearSlop)
    {
        report(true, "the circle has no radius: body without fixture");
        return body;
    }
    if (radius > kMaxLevelNumber / m_settings.scale)
    {
        // A scaled group can make the radius as large as two bounded numbers multiplied,
        // and the mass of such a disc is beyond float range.
        reportRejected("the circle's radius reaches beyond " + numberBound() +
                       " units: body without fixture");
        return body;
    }
    b2CircleShape circle;
    // The body already stands at the centre, so the circle has no offset of its own.
    circle.m_p.SetZero();
    circle.m_radius = radius;
    b2FixtureDef def;
    def.shape = &circle;
    def.filter.categoryBits = kCategoryBits;
    def.filter.maskBits = kMaskBits;
    def.filter.groupIndex = 0;
    addFixture(body, def);
    return body;
}

bool SVGParser::readPathData(const std::string& d, b2Body* body, PointList* outline)
{
    // The whole text is read before anything is built, so a rejected number near its end cannot
    // leave half a path of fixtures or outline points behind.
    const SVGPathData data = readSVGPathData(d);
    if (data.rejected)
    {
        reportRejected(data.rejectedText + ": the path is skipped");
        return false;
    }
    for (const SVGPathProblem& problem : data.problems)
    {
        if (problem.error)
        {
            const std::string place = m_elementId.empty() ? m_elementName : m_elementName + "#" + m_elementId;
            eng::log("SVGParser: %s:%d: %s: %s", m_fileName.c_str(), m_elementLine, place.c_str(),
                     problem.message.c_str());
        }
        report(problem.error, problem.message);
    }
    // One message per path is enough; a closed outline with many straight pieces would otherwise
    // repeat it for each.
    bool reportedStraightOnOutline = false;
    for (const SVGPathPiece& piece : data.pieces)
    {
        if (piece.kind == SVGPathPiece::Kind::Line)
        {
            if (outline && !reportedStraightOnOutline)
            {
                reportedStraightOnOutline = true;
                report(false,
                       std::string("'") + piece.command +
                           "' on a ground outline makes a bare edge on the ground's body, not a point of "
                           "the drawn ground");
            }
            addEdge(body, toBodyRelative(piece.from), toBodyRelative(piece.to));
            continue;
        }
        // Every curve, whatever its command, is sampled as a cubic one.
        const std::vector<eng::Vec2> samples =
            calculate_bezier(piece.from, piece.c1, piece.c2, piece.to, m_settings.curveSamples);
        // Each curve leaves out its last sample on an outline, because the next curve begins with
        // that same point. With 4 samples the outline gains the first 3, while a plain path gains
        // 3 edges that do reach the end. Writing i + 1 on the left keeps an empty list from
        // wrapping below zero.
        for (size_t i = 0; i + 1 < samples.size(); ++i)
        {
            if (outline)
                outline->push_back(toBodyRelative(samples[i]));
            else
                addEdge(body, toBodyRelative(samples[i]), toBodyRelative(samples[i + 1]));
        }
    }
    return true;
}

void SVGParser::addEdge(b2Body* body, const eng::Vec2& from, const eng::Vec2& to)
{
    // The comparison below is between squared lengths, so its limit of 1e-12 stands for a distance
    // of 1e-6 world units.
    const b2Vec2 v1(from.x, from.y);
    const b2Vec2 v2(to.x, to.y);
    // A piece of no length (a Z back onto its start, a curve with coinciding samples) has no
    // direction to collide with.
    if (b2DistanceSquared(v1, v2) <= 1e-12f)
        return;
    b2EdgeShape edge;
    Box2dCompat::setEdge(edge, v1, v2);
    edge.m_radius = kShapeRadius;
    b2FixtureDef def;
    def.shape = &edge;
    def.filter.categoryBits = kCategoryBits;
    def.filter.maskBits = kMaskBits;
    def.filter.groupIndex = kEdgeGroup;
    addFixture(body, def);
}

void SVGParser::addFixture(b2Body* body, b2FixtureDef& def)
{
    // The settings go in first so that the physics text can override them one by one. A path runs
    // through here once per edge with the same text, so all its fixtures agree and the last call
    // settles the body's type and mass.
    def.restitution = m_settings.defaultRestitution;
    def.friction = m_settings.defaultFriction;
    def.density = m_settings.defaultDensity;
    def.isSensor = false;
    bool fixedRotation = false;
    b2BodyType type = b2_staticBody;

    // A path gives this text to every one of its fixtures; its issues are told once.
    const bool tell = body->GetFixtureList() == nullptr;
    // An empty physics text still splits into one empty piece, which matches no key and is passed
    // over without a message.
    std::vector<std::string> pieces;
    split(m_physics, ",", pieces);
    for (const std::string& piece : pieces)
    {
        const auto [key, value] = keyValue(piece);
        bool numeric = true;
        // A bare key such as "isSensor" has an empty value and counts as true. Only the first
        // character is looked at, so "0.5" is false.
        if (key == "isSensor" || key == "fixedRotation")
        {
            // Only a leading "0" means false.
            const bool flag = value.empty() || value[0] != '0';
            (key == "isSensor" ? def.isSensor : fixedRotation) = flag;
            const std::string word = lowerCase(value);
            if (tell && (word == "false" || word == "no" || word == "off"))
                report(true,
                       "physics " + key + "=" + value + " is read as true (only a leading 0 means false)");
        }
        else if (key == "restitution" || key == "density" || key == "friction")
        {
            // The reference points into the fixture definition, so it is written only once the
            // number is known not to be rejected.
            float& target = key == "restitution" ? def.restitution
                            : key == "density"   ? def.density
                                                 : def.friction;
            NumberRead status = NumberRead::None;
            const float number = readNumber(value, &status);
            if (status == NumberRead::Rejected)
            {
                if (tell)
                    reportRejected("physics " + key + " " + rejectedNumberText(value) +
                                   ": the default is kept");
            }
            else
            {
                target = number;
                numeric = status == NumberRead::Number;
            }
        }
        else if (key == "type")
        {
            if (value == "static")
                type = b2_staticBody;
            else if (value == "kinematic")
                type = b2_kinematicBody;
            else if (value == "dynamic")
                type = b2_dynamicBody;
            else
            {
                eng::log("Unknow value '%s' for type", value.c_str());
                if (tell)
                    report(true, "physics type \"" + value +
                                     "\" is not static, kinematic or dynamic and is ignored");
            }
        }
        else if (tell && !piece.empty())
            report(false, "physics key \"" + key + "\" is not known and is ignored (spaces count)");
        if (!numeric && tell)
            report(false, "physics " + key + " \"" + value + "\" is not a number (read as 0)");
    }
    // Density has the last word over static: "type=static,density=1" ends up dynamic, and so does
    // a shape without any physics text when the default density is not 0. A body stays static only
    // with density 0. Kinematic bodies are not touched by this rule.
    if (type == b2_staticBody && def.density != 0.0f)
        type = b2_dynamicBody;

    // Mass counts only on a dynamic body, so it is computed after the fixture and the type are in
    // place. Box2D allows none of these changes during a step, which the lock test in parseBytes
    // has ruled out.
    body->CreateFixture(&def);
    body->SetType(type);
    body->SetFixedRotation(fixedRotation);
    body->ResetMassData();
}

// ---- text helpers ----

void split(const std::string& text, const std::string& separator, std::vector<std::string>& out)
{
    // An empty separator would be found at the same place for ever, so the text is passed on in
    // one piece.
    if (separator.empty())
    {
        out.push_back(text);
        return;
    }
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from))
    {
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The tail is always added, even when empty: "a," gives "a" and "", and an empty text gives
    // one empty piece. parseGameData relies on this when it takes the first piece. The output list
    // is added to, not cleared.
    out.push_back(text.substr(from));
}

std::string valueForKey(const std::string& key, const std::map<std::string, std::string>& attributes)
{
    const auto found = attributes.find(key);
    // A missing attribute and an empty one look the same to the caller.
    return found == attributes.end() ? std::string() : found->second;
}

namespace
{

bool startsWithWord(const char* text, const char* word)
{
    // The word must be given in lower case. The text's closing zero matches none of its letters,
    // so the loop cannot run past the end.
    for (; *word; ++text, ++word)
    {
        if (std::tolower(static_cast<unsigned char>(*text)) != *word)
            return false;
    }
    return true;
}

const char* skipDigits(const char* text)
{
    while (std::isdigit(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

} // namespace

float read_next_float(const char*& cursor, NumberRead* status)
{
    // There are three outcomes, and two of them return 0, so the status is the only way to tell
    // them apart. After a number, good or rejected, the cursor stands behind it. After None it
    // stands on the text that is no number, so a loop that waits for a number there would never
    // end.
    NumberRead ignored = NumberRead::None;
    NumberRead& found = status ? *status : ignored;
    while (*cursor == ',' || std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    // A number as SVG writes it: sign, digits, a point, digits, an exponent. Only this much
    // is read, so "0x10" is 0 followed by "x10" and "-.5.5" two numbers.
    const char* end = cursor;
    if (*end == '+' || *end == '-')
        ++end;
    // The words a C library takes for numbers stand for what no level may hold.
    for (const char* word : {"infinity", "inf", "nan"})
    {
        // The sign is already passed, so "-inf" is caught as well. "infinity" has to be tried
        // before "inf", or "inity" would be left for the next read.
        if (startsWithWord(end, word))
        {
            cursor = end + std::strlen(word);
            found = NumberRead::Rejected;
            return 0.0f;
        }
    }
    const char* digits = end;
    end = skipDigits(end);
    // Digits on either side of the point are enough: "5." and ".5" are numbers, while "." or a
    // lone sign is not.
    bool any = end > digits;
    if (*end == '.')
    {
        const char* fraction = end + 1;
        end = skipDigits(fraction);
        any = any || end > fraction;
    }
    if (!any)
    {
        found = NumberRead::None;
        return 0.0f;
    }
    if (*end == 'e' || *end == 'E')
    {
        const char* exponent = end + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        // The exponent is taken only when a digit follows it, so "2em" is read as 2 and leaves
        // "em" for the caller to report.
        if (std::isdigit(static_cast<unsigned char>(*exponent)))
            end = skipDigits(exponent);
    }
    // Read in double, so that a number beyond float range is seen for what it is rather than
    // as an infinity.
    const double value = std::strtod(std::string(cursor, end).c_str(), nullptr);
    // The cursor moves on before the range test, so a caller reading a list can go on behind a
    // rejected number.
    cursor = end;
    // 1e400 is infinite even as a double and fails the first test; 1e39 is finite here and fails
    // the second. Zero goes back instead of the bad value.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(kMaxLevelNumber))
    {
        found = NumberRead::Rejected;
        return 0.0f;
    }
    found = NumberRead::Number;
    return static_cast<float>(value);
}

std::string rejectedNumberText(const std::string& written)
{
    return "\"" + written + "\" is not a finite number within " + numberBound();
}

std::vector<eng::Vec2> calculate_bezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2,
                                        const eng::Vec2& p3, unsigned int n)
{
    std::vector<eng::Vec2> points;
    // n counts the points and includes both ends: 0 gives none and 1 only the start.
    if (n == 0)
        return points;
    points.reserve(n);
    points.push_back(p0);
    // This also keeps the step below from dividing by n - 1 = 0.
    if (n == 1)
        return points;
    // B(t) = a·t³ + b·t² + c·t + p0, stepped by forward differences with step h.
    const eng::Vec2 c = (p1 - p0) * 3.0f;
    const eng::Vec2 b = (p2 - p1 * 2.0f + p0) * 3.0f;
    const eng::Vec2 a = p3 - p2 * 3.0f + p1 * 3.0f - p0;
    const float h = 1.0f / static_cast<float>(n - 1);
    const float h2 = h * h;
    const float h3 = h2 * h;
    // These are the first, second and third differences of B at t = 0. For a coordinate with
    // control values 0, 0, 1, 1 and n = 3, a is -2, b is 3, c is 0 and h is 0.5, so d1 = -0.25 +
    // 0.75 = 0.5, which is exactly B(0.5).
    eng::Vec2 d1 = a * h3 + b * h2 + c * h;
    eng::Vec2 d2 = a * (6.0f * h3) + b * (2.0f * h2);
    const eng::Vec2 d3 = a * (6.0f * h3);
    eng::Vec2 point = p0;
    for (unsigned int i = 1; i + 1 < n; ++i)
    {
        // The order matters: each value must take the old state of the next difference before that
        // one moves on.
        point = point + d1;
        d1 = d1 + d2;
        d2 = d2 + d3;
        points.push_back(point);
    }
    // The end is the curve's own end point, free of the steps' rounding, so the next piece
    // starts exactly where this one stops.
    points.push_back(p3);
    return points;
}

GameDataText parseGameData(const std::string& text)
{
    GameDataText result;
    std::vector<std::string> pieces;
    split(text, ",", pieces);
    result.pieceCount = pieces.size();
    // The first piece gives the type whatever its key is called: "type=gas,params=x:1;y:2" yields
    // the type "gas" and the params x = 1 and y = 2.
    const size_t equals = pieces.front().find('=');
    if (equals != std::string::npos)
        result.type = pieces.front().substr(equals + 1);
    // Params are read only from exactly two pieces. A comma inside the list makes a third piece
    // and leaves the params empty; pieceCount lets the caller notice that.
    if (pieces.size() != 2)
        return result;
    result.hasParams = true;
    const size_t listStart = pieces[1].find('=');
    if (listStart == std::string::npos)
        return result;
    std::vector<std::string> parts;
    split(pieces[1].substr(listStart + 1), ";", parts);
    for (const std::string& part : parts)
    {
        // Only the first colon splits, so a value may hold more of them. A part without a colon is
        // passed over, and of two parts with the same name the later one wins.
        const size_t colon = part.find(':');
        if (colon != std::string::npos)
            result.params[part.substr(0, colon)] = part.substr(colon + 1);
    }
    return result;
}
