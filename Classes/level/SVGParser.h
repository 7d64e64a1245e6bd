#pragma once

#include "base/Geometry.h"
#include "base/Ref.h"

#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

/// How a level file becomes physics. Given by the caller and copied into the parser; the
/// defaults are the values the race scene passes.
struct SVGParserSettings
{
    float defaultRestitution = 0.0f; ///< fixture restitution unless the physics text sets it
    float defaultFriction = 1.0f;
    float defaultDensity = 0.3f;         ///< kg/m²; non-zero makes a static shape dynamic
    unsigned int curveSamples = 5;       ///< points per cubic curve segment, both ends included
    b2Vec2 defaultGravity{0.0f, -10.0f}; ///< m/s², for components game_config leaves out
    float scale = 80.0f;                 ///< file units per metre
};

/// One body made from a shape with game data, handed to the receiver as it is built.
struct BodyAttr
{
    b2Body* body = nullptr; ///< owned by the world
    std::string gameData;   ///< the element's game_data text
    // Where the shape stands in the file, for messages.
    int line = 0;        ///< from 1
    std::string id;      ///< the element's id, "" when it has none
    std::string element; ///< "rect", "path", "arc" (an editor circle or ellipse), "circle" or "ellipse"
};

/// Something in a level file that the reader skipped or read otherwise than it is drawn.
/// The game ignores these (the reader logs what matters); the level checker lists them.
struct SVGIssue
{
    /// True when part of the level is lost or misread; false when the reader takes it but
    /// it is probably not what was meant.
    bool error = false;
    int line = 0;        ///< from 1; 0 for the file as a whole
    std::string element; ///< element name, "" for the file as a whole
    std::string id;      ///< the element's id, "" when it has none
    std::string message;
};

/// The receiver of a level file: the race scene builds level objects from the bodies.
class SVGParserDelegate
{
public:
    virtual ~SVGParserDelegate() = default;

    /// Called once for every body whose shape carries game data, in document order, while
    /// the file is parsed. The body stays in the world whatever the receiver does.
    virtual void physicsCallback(const BodyAttr& attr) = 0;
    /// Every skipped or doubtful piece of the file, in document order.
    virtual void svgIssue(const SVGIssue& issue) { (void)issue; }
};

/// Reads a level file (an SVG drawing) once and turns it straight into static bodies with
/// fixtures in a physics world. Shapes count only inside groups whose label begins with
/// "physics:"; file points (x, y) become world points (x / scale, (H − y) / scale) with H
/// the page height. Ground outlines ("terrain", "terrain2" in the game data) are collected
/// as point lists for the terrain instead of being built, circles marked "stone" as stone
/// positions. The file may also set the world's gravity (game_config on the root).
///
/// A group labelled "physics:…" switches the physics layers on, a group with any other label
/// switches them off; unlabelled groups and the ends of groups leave the switch as it is.
///
/// Element by element (SAX), no document tree. Supported: `g` with a transform, `rect`,
/// `path` with the whole path grammar (SVGPathData: every curve is sampled as a cubic one),
/// editor ellipses (`sodipodi:type="arc"`), `circle` and `ellipse`; one transform function
/// per element (translate, scale, rotate, matrix, skewX, skewY). Clones (`use`), lines and
/// polygons are reported and skipped.
class SVGParser : public eng::Ref
{
public:
    /// Parses `fileName` into `world` (not owned); `delegate` (not owned) receives the bodies.
    /// Encrypted: reads "decode/" + base name + ".tea" and deciphers it with the data key;
    /// plain: reads the file under its name. Returns the parser, auto-released, whether or
    /// not the file was read (a missing file leaves no bodies and empty lists).
    static SVGParser* parserWithSVGFilename(const std::string& fileName, b2World* world,
                                            const SVGParserSettings& settings, SVGParserDelegate* delegate,
                                            bool encrypted);
    /// The same for a file's bytes already in memory (the level checker).
    static SVGParser* parserWithSVGData(const std::vector<uint8_t>& bytes, b2World* world,
                                        const SVGParserSettings& settings, SVGParserDelegate* delegate);

    SVGParser() = default;
    ~SVGParser() override;

    /// True when the document was read and parsed to its end. Bodies and callbacks happen
    /// during the call, in document order.
    bool initWithSVGFilename(const std::string& fileName, b2World* world, const SVGParserSettings& settings,
                             SVGParserDelegate* delegate, bool encrypted);
    bool initWithSVGData(const std::vector<uint8_t>& bytes, b2World* world, const SVGParserSettings& settings,
                         SVGParserDelegate* delegate);

    /// Page size in file units, from the root element.
    virtual eng::Size getSvgSize() const { return m_svgSize; }
    virtual void setSvgSize(const eng::Size& size) { m_svgSize = size; }

    /// Ground outline points in metres, relative to the ground's body, in file order.
    const std::vector<eng::Vec2>& getTerrainPoints() const { return m_terrainPoints; }
    /// The same for the second ground ("terrain2", the ceiling).
    const std::vector<eng::Vec2>& getTerrain2Points() const { return m_terrain2Points; }
    /// Stone centres, world points in metres.
    const std::vector<eng::Vec2>& getStonePositions() const { return m_stonePositions; }

    /// The current element's attribute texts (empty outside an element).
    virtual const std::string& getTransformAttribs() const { return m_transform; }
    virtual void setTransformAttribs(const std::string& text) { m_transform = text; }
    virtual const std::string& getGameAttribs() const { return m_gameData; }
    virtual void setGameAttribs(const std::string& text) { m_gameData = text; }
    virtual const std::string& getPhysicsAttribs() const { return m_physics; }
    virtual void setPhysicsAttribs(const std::string& text) { m_physics = text; }

    /// SAX events. `attributes` holds name, value pairs and ends with a null.
    virtual void startElement(const char* name, const char** attributes);
    virtual void endElement(const char* name);
    virtual void textHandler(const char* text, int length);

    /// Affine map (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
    struct Transform
    {
        float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;
        /// A number of this map's text (or of an enclosing one) was rejected: nothing is
        /// built under it (parseTransform then gives the identity's entries).
        bool rejected = false;

        eng::Vec2 apply(const eng::Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        /// This map applied after `inner`.
        Transform after(const Transform& inner) const;
        /// The body angle a shape under this map gets (radians): atan2(c, a).
        float angle() const;
        /// Not rejected, and every entry finite and within ±kMaxLevelNumber (nested groups
        /// can multiply their way beyond it).
        bool usable() const;
    };

    /// The map of one transform text; `problem` (when given) receives why it is not read
    /// as written, "" when it is. Text the reader does not know is the identity; a rejected
    /// number gives the identity marked `rejected`.
    static Transform parseTransform(const std::string& text, std::string* problem = nullptr);

private:
    using Attributes = std::map<std::string, std::string>;
    using PointList = std::vector<eng::Vec2>;

    void reset(b2World* world, const SVGParserSettings& settings, SVGParserDelegate* delegate);
    bool parseBytes(const char* bytes, size_t length);

    void readRoot(const Attributes& attributes);
    void readGameConfig(const std::string& text);
    void readGroup(const Attributes& attributes);
    void readShape(const std::string& name, const Attributes& attributes);
    b2Body* buildRect(const Attributes& attributes, const Transform& m);
    b2Body* buildPath(const Attributes& attributes, const Transform& m);
    /// A circle or ellipse from the attributes `names` (centre x, centre y, radius x and radius
    /// y, or one radius): an editor ellipse (the sodipodi:cx… of a path), a `circle` or an `ellipse`.
    b2Body* buildEllipse(const Attributes& attributes, const Transform& m,
                         std::initializer_list<const char*> names);

    /// Scans a path's `d` text into edges on `body` or points of `outline` (when not null);
    /// false when a number in it is rejected (what was read so far stays).
    bool readPathData(const std::string& d, b2Body* body, PointList* outline);
    void addEdge(b2Body* body, const eng::Vec2& from, const eng::Vec2& to);
    void addFixture(b2Body* body, b2FixtureDef& def);

    b2Body* createStaticBody(const eng::Vec2& worldPosition, float angle);
    eng::Vec2 toWorld(const eng::Vec2& filePoint) const;
    eng::Vec2 toBodyRelative(const eng::Vec2& filePoint) const;
    const Transform& currentTransform() const { return m_transforms.back(); }

    void report(bool error, const std::string& message);
    /// Reports a number the reader refused as an error and logs it with file and line.
    void reportRejected(const std::string& message);
    /// Reads the named attributes' numbers into `values` (missing ones are 0); false, with the
    /// rejected number reported and the shape skipped, when one is not usable.
    bool readShapeNumbers(const Attributes& attributes, std::initializer_list<const char*> names,
                          float* values);

    b2World* m_pWorld = nullptr;
    SVGParserDelegate* m_pDelegate = nullptr;
    SVGParserSettings m_settings;

    std::string m_transform;
    std::string m_physics;
    std::string m_gameData;
    eng::Size m_svgSize;

    PointList m_terrainPoints;
    PointList m_terrain2Points;
    PointList m_stonePositions;

    /// Entry 0 is the identity; each open group adds its full map.
    std::vector<Transform> m_transforms;
    bool m_physicsLayer = false;

    // Where the reader stands, for issues and callbacks.
    void* m_pXml = nullptr;
    std::string m_fileName; ///< for log lines; "level data" when read from memory
    std::string m_elementName;
    std::string m_elementId;
    int m_elementLine = 0;
};

// ---- text helpers shared by the reader and the race scene ----

/// Cuts `text` at every occurrence of `separator` and appends the pieces to `out`, always
/// including the piece after the last separator ("" gives one empty piece, "a," gives "a"
/// and ""). An empty separator appends the whole text.
void split(const std::string& text, const std::string& separator, std::vector<std::string>& out);

/// The attribute's text, or "" when it is missing.
std::string valueForKey(const std::string& key, const std::map<std::string, std::string>& attributes);

/// Largest magnitude any number in a level file may have (file units, degrees, factors,
/// physics values). 1e6 units are 12.5 km at 80 units per metre, far beyond any level, and
/// products of two such numbers stay well inside float range, so the physics never gets an
/// infinity or a NaN from a file.
constexpr float kMaxLevelNumber = 1.0e6f;

/// What read_next_float found.
enum class NumberRead
{
    None,     ///< no number stands at the cursor
    Number,   ///< a finite number within ±kMaxLevelNumber
    Rejected, ///< nan, an infinity or a number beyond ±kMaxLevelNumber
};

/// The one reader of numbers in level files (attributes, path data, transforms): skips commas
/// and white space, reads one decimal number and moves `cursor` behind it. 0 when no number
/// stands there (cursor behind the skipped separators) and 0 for a rejected number (cursor
/// behind it). `status`, when given, tells which of the three it was.
float read_next_float(const char*& cursor, NumberRead* status = nullptr);

/// The message part for a rejected number as written: "\"nan\" is not a finite number within ±1000000".
std::string rejectedNumberText(const std::string& written);

/// `n` points of the cubic curve p0..p3 at t = i / (n − 1), i = 0 … n − 1, by forward
/// differences: the first is p0, the last p3. n < 2 gives p0 alone (n = 1) or nothing.
std::vector<eng::Vec2> calculate_bezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2,
                                        const eng::Vec2& p3, unsigned int n);

/// A shape's game data as the race scene reads it: "type=<name>[,<key>=<name>:<value>;…]".
struct GameDataText
{
    std::string type;                          ///< text after "=" of the first piece
    std::map<std::string, std::string> params; ///< only with exactly two pieces
    bool hasParams = false;                    ///< exactly two pieces were given
    size_t pieceCount = 0;                     ///< pieces between ","
};

/// Reads game data. The first piece's text after its first "=" is the type ("" without
/// "="). With exactly two pieces the second's text after "=" is cut at ";" and each part
/// at ":" into name and value; parts without ":" are left out.
GameDataText parseGameData(const std::string& text);
