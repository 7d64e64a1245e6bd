#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "scenefile/SceneValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng
{

/// A scene file as read, before any node is made (docs/scene-format.md describes the
/// file). The parser checks everything here, so building nodes from it cannot fail on
/// the file's form.

/// The engine node type an entry makes (its "type").
enum class SceneNodeType
{
    Node,
    Layer,
    ColorLayer,
    Sprite,
    Label,
    Menu,
    MenuItemImage,
    ProgressBar,
    Particles,
    SceneFile,
    EditBox,
};

/// The type's name in the file ("colorLayer") and back; false for an unknown name.
const char* sceneNodeTypeName(SceneNodeType type);
bool sceneNodeTypeFromName(const std::string& name, SceneNodeType& type);

enum class SceneUnit
{
    Points,
    /// Per cent of the parent's content size on that axis.
    Percent,
};

/// The parent corner a position is measured from (inward).
enum class SceneCorner
{
    BottomLeft,
    BottomRight,
    TopLeft,
    TopRight,
};

/// A position as the file gives it.
struct ScenePosition
{
    Vec2 value;
    SceneCorner corner = SceneCorner::BottomLeft;
    SceneUnit xUnit = SceneUnit::Points;
    SceneUnit yUnit = SceneUnit::Points;

    /// Points from the parent's bottom left corner, for a parent of `parentSize`.
    Vec2 resolve(const Size& parentSize) const;
};

/// A content size as the file gives it.
struct SceneSize
{
    Size value;
    SceneUnit widthUnit = SceneUnit::Points;
    SceneUnit heightUnit = SceneUnit::Points;

    Size resolve(const Size& parentSize) const;
};

/// Whom a member or selector binds to.
enum class SceneTarget
{
    /// The root node of the file (the screen class).
    Root,
    /// The owner object handed to the reader.
    Owner,
};

struct SceneBinding
{
    std::string name;
    SceneTarget target = SceneTarget::Root;
};

enum class SceneEasing
{
    Linear,
    /// Holds the keyframe's value until the next keyframe.
    Instant,
    /// "easeIn", "easeOut", "easeInOut": quadratic.
    QuadIn,
    QuadOut,
    QuadInOut,
};

enum class SceneTrackProperty
{
    Position,
    Scale,
    Rotation,
    Opacity,
    Visible,
    Color,
    Picture,
};

/// One keyframe; the field used depends on the track's property (position and scale: vec,
/// rotation and opacity: number, visible: flag, color: color, picture: text).
struct SceneKeyframe
{
    float time = 0.0f;
    SceneEasing easing = SceneEasing::Linear;
    Vec2 vec;
    float number = 0.0f;
    bool flag = true;
    Color3B color;
    std::string text;
};

/// The keyframes of one property of one node in one timeline. Position keyframes are in
/// the file's form until the reader resolves them (`position` units) to points.
struct SceneTrack
{
    /// Index of the node in the file (depth first, the root is 0).
    int node = 0;
    SceneTrackProperty property = SceneTrackProperty::Position;
    std::vector<SceneKeyframe> keyframes;
    /// The corner and units position keyframes are given in.
    ScenePosition positionForm;
};

struct SceneCallbackKey
{
    float time = 0.0f;
    std::string name;
    SceneTarget target = SceneTarget::Root;
};

struct SceneTimeline
{
    std::string name;
    /// Seconds.
    float length = 0.0f;
    /// The timeline that starts when this one ends ("" none).
    std::string next;
    std::vector<SceneTrack> tracks;
    /// Sorted by time (file order among equal times).
    std::vector<SceneCallbackKey> callbacks;
};

/// One node entry with every property the file may set; absent ones leave the made node's
/// own default.
struct SceneNodeSpec
{
    SceneNodeType type = SceneNodeType::Node;
    /// "" when the entry gives none (the type's loader makes it).
    std::string className;
    std::string name;
    /// Line of the entry in the file (for messages).
    int line = 0;
    /// Depth-first index (root 0); timelines refer to it.
    int index = 0;

    std::optional<ScenePosition> position;
    std::optional<SceneSize> size;
    std::optional<Vec2> anchor;
    std::optional<Vec2> scale;
    std::optional<float> rotation;
    std::optional<bool> visible;
    std::optional<int> opacity;
    std::optional<Color3B> color;
    int zOrder = 0;
    int tag = -1;
    std::optional<SceneBinding> member;
    std::optional<SceneBinding> selector;
    /// In file order.
    std::vector<std::pair<std::string, SceneValue>> customProperties;

    // Type-specific settings, kept as values by name (e.g. "picture", "fontSize"); the
    // parser has checked their kinds.
    std::map<std::string, SceneValue> settings;
    /// Points, for settings given as pairs ("rect", "dimensions", "gravity", ...).
    std::map<std::string, std::vector<float>> lists;

    std::vector<SceneNodeSpec> children;
};

struct SceneDocument
{
    std::string fileName;
    SceneNodeSpec root;
    std::vector<SceneTimeline> timelines;
    std::string autoPlay;
    int nodeCount = 0;
};

/// Parses the text of a scene file. On failure returns false and sets `error` to
/// "<file>:<line>: <what>".
bool parseSceneDocument(const std::string& text, const std::string& fileName, SceneDocument& document,
                        std::string& error);

} // namespace eng
