/*
 * Turns the JSON text of a scene file into a SceneDocument, or into one error message with file
 * name and line. parseSceneDocument runs a Parser over the text: jsoncpp builds a value tree, the
 * timelines are read from it first, then the nodes from the root down, and last the tracks found
 * on nodes move into the timelines they name. A failing step records its error and returns false,
 * and its callers stop at once. Constant tables hold type-specific keys and the names of enum
 * values. The resolve methods turn points or percents into lengths within a parent.
 */
#include "scenefile/SceneDocument.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

namespace eng
{

namespace
{

// One row pairs a node type with its name in the file. sceneNodeTypeName and sceneNodeTypeFromName
// read the same rows in opposite directions, so a name written out reads back as the same type.
struct TypeName
{
    SceneNodeType type;
    const char* name;
};

// A type without a row cannot be written in a file, and sceneNodeTypeName would call it "node".
// Types and names must both stay unique, since both lookups stop at the first match.
constexpr TypeName kTypeNames[] = {
    {SceneNodeType::Node, "node"},
    {SceneNodeType::Layer, "layer"},
    {SceneNodeType::ColorLayer, "colorLayer"},
    {SceneNodeType::Sprite, "sprite"},
    {SceneNodeType::Label, "label"},
    {SceneNodeType::Menu, "menu"},
    {SceneNodeType::MenuItemImage, "menuItemImage"},
    {SceneNodeType::ProgressBar, "progressBar"},
    {SceneNodeType::Particles, "particles"},
    {SceneNodeType::SceneFile, "sceneFile"},
    {SceneNodeType::EditBox, "editBox"},
};

/// How a type-specific key is written.
enum class Kind
{
    Text,
    Number,
    // A whole number within the range of int. 5.0 passes too, because jsoncpp's isInt looks at the
    // value and not at how it is written; 5.5 does not.
    Int,
    Bool,
    /// [a, b]
    Pair,
    /// [x, y, w, h]
    Rect,
    /// [r, g, b], 0..255
    Rgb,
    /// [r, g, b, a], 0..255
    Rgba,
    /// one of the texts in `choices`
    Choice,
};

// One row allows one key on one node type. parseSetting looks rows up by type and key together, so
// a key can have rows for several types, as "picture" does.
struct SettingSpec
{
    SceneNodeType type;
    const char* key;
    Kind kind;
    // Must be set on a Choice row, because parseSetting hands it to oneOf and builds a string from
    // it, and neither takes null.
    const char* choices = nullptr; // "a|b|c"
    bool required = false;
};

// parseNodeKey handles the common keys before it looks here, so a row named "size" or "color"
// would never be reached. A new row is enough to make the parser accept, check and store a key.
constexpr SettingSpec kSettings[] = {
    {SceneNodeType::Sprite, "picture", Kind::Text},
    {SceneNodeType::Sprite, "rect", Kind::Rect},
    {SceneNodeType::Sprite, "flipX", Kind::Bool},
    {SceneNodeType::Sprite, "flipY", Kind::Bool},
    {SceneNodeType::Label, "text", Kind::Text},
    {SceneNodeType::Label, "font", Kind::Text},
    {SceneNodeType::Label, "fontSize", Kind::Number},
    {SceneNodeType::Label, "dimensions", Kind::Pair},
    {SceneNodeType::Label, "alignment", Kind::Choice, "left|center|right"},
    {SceneNodeType::Menu, "enabled", Kind::Bool},
    {SceneNodeType::Menu, "touchPriority", Kind::Int},
    {SceneNodeType::MenuItemImage, "normal", Kind::Text, nullptr, true},
    {SceneNodeType::MenuItemImage, "selected", Kind::Text},
    {SceneNodeType::MenuItemImage, "disabled", Kind::Text},
    {SceneNodeType::MenuItemImage, "enabled", Kind::Bool},
    {SceneNodeType::ProgressBar, "picture", Kind::Text, nullptr, true},
    {SceneNodeType::ProgressBar, "barType", Kind::Choice, "bar|radial"},
    {SceneNodeType::ProgressBar, "percentage", Kind::Number},
    {SceneNodeType::ProgressBar, "midpoint", Kind::Pair},
    {SceneNodeType::ProgressBar, "barChangeRate", Kind::Pair},
    {SceneNodeType::ProgressBar, "reverse", Kind::Bool},
    {SceneNodeType::Particles, "picture", Kind::Text},
    {SceneNodeType::Particles, "maxParticles", Kind::Int},
    {SceneNodeType::Particles, "emissionRate", Kind::Number},
    {SceneNodeType::Particles, "duration", Kind::Number},
    {SceneNodeType::Particles, "life", Kind::Number},
    {SceneNodeType::Particles, "lifeVariance", Kind::Number},
    {SceneNodeType::Particles, "speed", Kind::Number},
    {SceneNodeType::Particles, "speedVariance", Kind::Number},
    {SceneNodeType::Particles, "angle", Kind::Number},
    {SceneNodeType::Particles, "angleVariance", Kind::Number},
    {SceneNodeType::Particles, "gravity", Kind::Pair},
    {SceneNodeType::Particles, "positionVariance", Kind::Pair},
    {SceneNodeType::Particles, "startSize", Kind::Number},
    {SceneNodeType::Particles, "startSizeVariance", Kind::Number},
    {SceneNodeType::Particles, "endSize", Kind::Number},
    {SceneNodeType::Particles, "endSizeVariance", Kind::Number},
    {SceneNodeType::Particles, "startColor", Kind::Rgba},
    {SceneNodeType::Particles, "startColorVariance", Kind::Rgba},
    {SceneNodeType::Particles, "endColor", Kind::Rgba},
    {SceneNodeType::Particles, "endColorVariance", Kind::Rgba},
    {SceneNodeType::Particles, "positionType", Kind::Choice, "free|relative"},
    {SceneNodeType::Particles, "autoRemove", Kind::Bool},
    {SceneNodeType::SceneFile, "file", Kind::Text, nullptr, true},
    {SceneNodeType::EditBox, "text", Kind::Text},
    {SceneNodeType::EditBox, "placeholder", Kind::Text},
    {SceneNodeType::EditBox, "placeholderColor", Kind::Rgb},
    {SceneNodeType::EditBox, "fontColor", Kind::Rgb},
    {SceneNodeType::EditBox, "font", Kind::Text},
    {SceneNodeType::EditBox, "fontSize", Kind::Number},
    {SceneNodeType::EditBox, "maxLength", Kind::Int},
};

struct TrackProperty
{
    SceneTrackProperty property;
    const char* name;
};

// A property listed here also needs a case in parseKeyframeValue, which decides the form of its
// values.
constexpr TrackProperty kTrackProperties[] = {
    {SceneTrackProperty::Position, "position"}, {SceneTrackProperty::Scale, "scale"},
    {SceneTrackProperty::Rotation, "rotation"}, {SceneTrackProperty::Opacity, "opacity"},
    {SceneTrackProperty::Visible, "visible"},   {SceneTrackProperty::Color, "color"},
    {SceneTrackProperty::Picture, "picture"},
};

struct EasingName
{
    SceneEasing easing;
    const char* name;
};

// The error text in parseKeyframe repeats these names by hand, so a new easing has to be added in
// both places.
constexpr EasingName kEasings[] = {
    {SceneEasing::Linear, "linear"}, {SceneEasing::Instant, "instant"},     {SceneEasing::QuadIn, "easeIn"},
    {SceneEasing::QuadOut, "easeOut"}, {SceneEasing::QuadInOut, "easeInOut"},
};

// Looks at the stored type, so true, null and the text "5" are refused even where jsoncpp could
// convert them to a number.
bool isNumber(const Json::Value& value)
{
    const Json::ValueType type = value.type();
    return type == Json::intValue || type == Json::uintValue || type == Json::realValue;
}

// isNumber keeps other types out, then isInt wants a whole value that fits an int: 3 and 3.0 pass,
// 3.5 and 3000000000 do not. Once this is true, asInt can be called without throwing.
bool isInteger(const Json::Value& value)
{
    return isNumber(value) && value.isInt();
}

// Splits the choices at '|' and compares whole pieces: with "left|center|right", "center" is found
// but "cent" and "left|center" are not.
bool oneOf(const std::string& text, const char* choices)
{
    std::string list = choices;
    std::stringstream stream(list);
    std::string choice;
    while (std::getline(stream, choice, '|'))
    {
        if (choice == text)
        {
            return true;
        }
    }
    return false;
}

/// Timeline tracks found on a node, waiting for the timelines to be known.
struct PendingTrack
{
    std::string timeline;
    // Taken while the JSON value is at hand, because attachTracks has to report errors without it.
    int line;
    SceneTrack track;
};

// Reads one text once: m_pending and m_error gather state along the way, so another text needs a
// new Parser. The methods lean on order: a node's type and position come before its other keys,
// and a timeline's length before its callbacks.
class Parser
{
public:
    Parser(const std::string& text, const std::string& fileName) : m_text(text), m_fileName(fileName)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n')
            {
                m_lineStarts.push_back(i + 1);
            }
        }
    }

    // The JSON tree lives only during this call. What the document and the pending tracks keep
    // from it is copied, so nothing refers to the tree afterwards.
    bool parse(SceneDocument& document)
    {
        Json::Value top;
        if (!parseJson(top))
        {
            return false;
        }
        document.fileName = m_fileName;
        return parseTop(top, document);
    }

    const std::string& error() const { return m_error; }

private:
    // Builds the JSON tree and boils jsoncpp's report down to its first message and line. The
    // report brings its own line number, so this calls setError directly and not fail, which needs
    // a parsed value.
    bool parseJson(Json::Value& top)
    {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        // Without this the last of two equal keys in an object would silently win.
        builder["rejectDupKeys"] = true;
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(m_text.data(), m_text.data() + m_text.size(), &top, &errors))
        {
            // jsoncpp writes "* Line 3, Column 7\n  Missing ',' ...": keep line and message.
            int line = 0;
            const size_t at = errors.find("Line ");
            if (at != std::string::npos)
            {
                line = std::atoi(errors.c_str() + at + 5);
            }
            std::string what = errors;
            const size_t newline = what.find('\n');
            if (newline != std::string::npos)
            {
                what = what.substr(newline + 1);
            }
            // Strips the indent before the message. If only blanks are left, find_first_not_of
            // gives npos and erase empties the text.
            what.erase(0, what.find_first_not_of(" \t"));
            while (!what.empty() && (what.back() == '\n' || what.back() == ' '))
            {
                what.pop_back();
            }
            // Further lines, such as later errors in the same report, are cut so that the message
            // stays on one line.
            const size_t nextLine = what.find('\n');
            if (nextLine != std::string::npos)
            {
                what = what.substr(0, nextLine);
            }
            setError(line, "not valid JSON: " + what);
            return false;
        }
        return true;
    }

    int lineOf(const Json::Value& value) const
    {
        const ptrdiff_t offset = value.getOffsetStart();
        if (offset <= 0 && m_lineStarts.empty())
        {
            return 1;
        }
        // upper_bound finds the first line start after the offset, so a value that begins exactly
        // at a line start counts to that line and not to the one before.
        const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), static_cast<size_t>(offset));
        return static_cast<int>(it - m_lineStarts.begin()) + 1;
    }

    // Keeps the first error and drops later ones, so the message names the place where parsing
    // first went wrong.
    void setError(int line, const std::string& what)
    {
        if (m_error.empty())
        {
            m_error = m_fileName + ":" + std::to_string(line) + ": " + what;
        }
    }

    // Always returns false, so a check can record its error and leave its method in a single
    // return statement.
    bool fail(const Json::Value& at, const std::string& what)
    {
        setError(lineOf(at), what);
        return false;
    }

    // ---- the file ----

    bool parseTop(const Json::Value& top, SceneDocument& document)
    {
        // Must come before the first key is read: jsoncpp throws when a member is asked of a list,
        // a text or a number.
        if (!top.isObject())
        {
            return fail(top, "the file must be a JSON object");
        }
        if (top["format"] != "scene")
        {
            return fail(top, "\"format\": \"scene\" is missing");
        }
        if (!isInteger(top["version"]) || top["version"].asInt() != 1)
        {
            // A missing key reads as jsoncpp's shared null value, which has no place in the text,
            // so the error then points at the object that lacks the key. Other checks below choose
            // their place in the same way.
            return fail(top.isMember("version") ? top["version"] : top, "\"version\": 1 is missing");
        }
        // Unknown keys are errors, so a misspelled key is reported and not silently dropped. The
        // names come sorted, so of several unknown keys the first by name is reported, not the
        // first in the file.
        for (const std::string& key : top.getMemberNames())
        {
            if (key != "format" && key != "version" && key != "root" && key != "timelines" &&
                key != "autoPlay" && !ignored(key))
            {
                return fail(top[key], "unknown key \"" + key + "\" in the file");
            }
        }
        // Optional. Without it the document has no timelines, and a track on a node or an
        // "autoPlay" then fails because it names an unknown one.
        if (top.isMember("timelines") && !parseTimelines(top["timelines"], document))
        {
            return false;
        }
        if (!top["root"].isObject())
        {
            return fail(top.isMember("root") ? top["root"] : top, "\"root\" node is missing");
        }
        // parseNode hands out node indexes from this counter, parents before children. A root with
        // children A and C, where A has a child B, gives root 0, A 1, B 2 and C 3, and leaves the
        // counter at 4, the node count.
        int index = 0;
        if (!parseNode(top["root"], document.root, index))
        {
            return false;
        }
        document.nodeCount = index;
        if (!attachTracks(document))
        {
            return false;
        }
        if (top.isMember("autoPlay"))
        {
            const Json::Value& autoPlay = top["autoPlay"];
            if (!autoPlay.isString())
            {
                return fail(autoPlay, "\"autoPlay\" must be a timeline name");
            }
            document.autoPlay = autoPlay.asString();
            if (!findTimeline(document, document.autoPlay))
            {
                return fail(autoPlay, "\"autoPlay\" names no timeline: \"" + document.autoPlay + "\"");
            }
        }
        return true;
    }

    // Keys that start with an underscore pass the unknown key checks and are not read, which
    // leaves room for notes in the file, such as "_comment".
    static bool ignored(const std::string& key) { return !key.empty() && key[0] == '_'; }

    // At most one timeline can match, because parseTimelines refuses a name that is already there.
    // The result points into document.timelines and is null when no name matches.
    static SceneTimeline* findTimeline(SceneDocument& document, const std::string& name)
    {
        for (SceneTimeline& timeline : document.timelines)
        {
            if (timeline.name == name)
            {
                return &timeline;
            }
        }
        return nullptr;
    }

    // ---- timelines ----

    bool parseTimelines(const Json::Value& list, SceneDocument& document)
    {
        if (!list.isArray())
        {
            return fail(list, "\"timelines\" must be a list");
        }
        for (const Json::Value& entry : list)
        {
            SceneTimeline timeline;
            if (!parseTimeline(entry, timeline))
            {
                return false;
            }
            if (findTimeline(document, timeline.name))
            {
                return fail(entry, "timeline \"" + timeline.name + "\" is defined twice");
            }
            document.timelines.push_back(std::move(timeline));
        }
        // A second pass, because "next" may name a timeline further down the list, or the timeline
        // itself. parseTimeline has already made sure that it is a text; an empty one means there
        // is no next.
        for (const Json::Value& entry : list)
        {
            const std::string next = entry.get("next", "").asString();
            if (!next.empty() && !findTimeline(document, next))
            {
                return fail(entry["next"], "\"next\" names no timeline: \"" + next + "\"");
            }
        }
        return true;
    }

    // Reads the parts in a fixed order: the name first, since the error about the length quotes
    // it, and the length before the callbacks, since their times are checked against it.
    bool parseTimeline(const Json::Value& entry, SceneTimeline& timeline)
    {
        if (!entry.isObject())
        {
            return fail(entry, "a timeline must be an object");
        }
        for (const std::string& key : entry.getMemberNames())
        {
            if (key != "name" && key != "length" && key != "next" && key != "callbacks" && !ignored(key))
            {
                return fail(entry[key], "unknown key \"" + key + "\" in a timeline");
            }
        }
        if (!entry["name"].isString() || entry["name"].asString().empty())
        {
            return fail(entry, "a timeline needs a \"name\"");
        }
        timeline.name = entry["name"].asString();
        if (!isNumber(entry["length"]) || entry["length"].asDouble() < 0.0)
        {
            return fail(entry.isMember("length") ? entry["length"] : entry,
                        "timeline \"" + timeline.name + "\" needs a \"length\" of 0 seconds or more");
        }
        timeline.length = entry["length"].asFloat();
        if (entry.isMember("next") && !entry["next"].isString())
        {
            return fail(entry["next"], "\"next\" must be a timeline name");
        }
        timeline.next = entry.get("next", "").asString();
        if (entry.isMember("callbacks"))
        {
            const Json::Value& callbacks = entry["callbacks"];
            if (!callbacks.isArray())
            {
                return fail(callbacks, "\"callbacks\" must be a list");
            }
            for (const Json::Value& callback : callbacks)
            {
                SceneCallbackKey key;
                if (!parseCallback(callback, timeline, key))
                {
                    return false;
                }
                timeline.callbacks.push_back(key);
            }
            // Puts the callbacks in order of time however the file lists them, and keeps the
            // file's order for equal times. Keyframes are treated differently: parseTrack refuses
            // them when they step back in time.
            std::stable_sort(timeline.callbacks.begin(), timeline.callbacks.end(),
                             [](const SceneCallbackKey& a, const SceneCallbackKey& b) { return a.time < b.time; });
        }
        return true;
    }

    // The timeline must already have its length. Without a "target" the key keeps
    // SceneCallbackKey's default one.
    bool parseCallback(const Json::Value& entry, const SceneTimeline& timeline, SceneCallbackKey& key)
    {
        if (!entry.isObject())
        {
            return fail(entry, "a callback must be an object");
        }
        for (const std::string& name : entry.getMemberNames())
        {
            if (name != "time" && name != "name" && name != "target" && !ignored(name))
            {
                return fail(entry[name], "unknown key \"" + name + "\" in a callback");
            }
        }
        if (!entry["name"].isString() || entry["name"].asString().empty())
        {
            return fail(entry, "a callback needs a \"name\"");
        }
        key.name = entry["name"].asString();
        if (!parseTime(entry, timeline.length, key.time))
        {
            return false;
        }
        return !entry.isMember("target") || parseTarget(entry["target"], key.target);
    }

    bool parseTime(const Json::Value& entry, float length, float& time)
    {
        const Json::Value& value = entry["time"];
        if (!isNumber(value))
        {
            return fail(entry, "\"time\" (seconds) is missing");
        }
        time = value.asFloat();
        // The margin of 0.0001 seconds lets a time at the very end through despite float rounding:
        // with a length of 1, 1.00005 passes and 1.001 fails. The time is kept as read and not cut
        // to the length, so it can lie slightly past it.
        if (time < 0.0f || time > length + 1e-4f)
        {
            return fail(value, "time " + value.asString() + " lies outside the timeline (0 to its length)");
        }
        return true;
    }

    // The comparisons also cover wrong types: a number or a list equals neither text and ends in
    // the error.
    bool parseTarget(const Json::Value& value, SceneTarget& target)
    {
        if (value == "root")
        {
            target = SceneTarget::Root;
        }
        else if (value == "owner")
        {
            target = SceneTarget::Owner;
        }
        else
        {
            return fail(value, "\"target\" must be \"root\" or \"owner\"");
        }
        return true;
    }

    // Accepts a bare name such as "okButton", or an object such as {"name": "okButton", "target":
    // "owner"}. The short form keeps SceneBinding's default target. `what` is the word for the
    // error messages, "member" or "selector".
    bool parseBinding(const Json::Value& value, const char* what, SceneBinding& binding)
    {
        if (value.isString())
        {
            binding.name = value.asString();
        }
        else if (value.isObject())
        {
            for (const std::string& key : value.getMemberNames())
            {
                if (key != "name" && key != "target" && !ignored(key))
                {
                    return fail(value[key], "unknown key \"" + key + "\" in a " + what + " binding");
                }
            }
            binding.name = value.get("name", "").asString();
            if (value.isMember("target") && !parseTarget(value["target"], binding.target))
            {
                return false;
            }
        }
        // Catches an empty or absent name, and also a value that is neither text nor object, which
        // took no branch above.
        if (binding.name.empty())
        {
            return fail(value, std::string("a ") + what + " binding needs a name");
        }
        return true;
    }

    // ---- values ----

    bool readNumbers(const Json::Value& value, size_t count, std::vector<float>& numbers, const std::string& what)
    {
        // The count must match exactly, so that callers can index numbers[0] to numbers[count - 1]
        // without a check of their own.
        if (!value.isArray() || value.size() != count)
        {
            return fail(value, what + " must be a list of " + std::to_string(count) + " numbers");
        }
        numbers.clear();
        for (const Json::Value& item : value)
        {
            if (!isNumber(item))
            {
                return fail(item, what + " must be a list of " + std::to_string(count) + " numbers");
            }
            numbers.push_back(item.asFloat());
        }
        return true;
    }

    bool readVec2(const Json::Value& value, Vec2& vec, const std::string& what)
    {
        std::vector<float> numbers;
        if (!readNumbers(value, 2, numbers, what))
        {
            return false;
        }
        vec = Vec2(numbers[0], numbers[1]);
        return true;
    }

    bool readByte(const Json::Value& value, int& byte, const std::string& what)
    {
        // isInteger has to be tested first, because asInt throws on a value it cannot turn into an
        // int.
        if (!isInteger(value) || value.asInt() < 0 || value.asInt() > 255)
        {
            return fail(value, what + " must be a whole number from 0 to 255");
        }
        byte = value.asInt();
        return true;
    }

    // Like readNumbers, but each channel must be a whole number from 0 to 255: [255, 128, 0]
    // passes, [1.5, 0, 0] and [256, 0, 0] fail. The result is floats so that parseSetting can
    // store colors and plain number lists in one place.
    bool readColor(const Json::Value& value, size_t channels, std::vector<float>& numbers, const std::string& what)
    {
        if (!value.isArray() || value.size() != channels)
        {
            return fail(value, what + " must be a list of " + std::to_string(channels) + " numbers from 0 to 255");
        }
        numbers.clear();
        for (const Json::Value& item : value)
        {
            int byte = 0;
            if (!readByte(item, byte, what))
            {
                return false;
            }
            numbers.push_back(static_cast<float>(byte));
        }
        return true;
    }

    bool readColor3(const Json::Value& value, Color3B& color, const std::string& what)
    {
        std::vector<float> numbers;
        if (!readColor(value, 3, numbers, what))
        {
            return false;
        }
        // readColor has limited the numbers to whole values from 0 to 255, so the casts back to
        // bytes lose nothing.
        color = {static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1]), static_cast<uint8_t>(numbers[2])};
        return true;
    }

    bool readUnit(const Json::Value& value, SceneUnit& unit)
    {
        if (value == "points")
        {
            unit = SceneUnit::Points;
        }
        else if (value == "percent")
        {
            unit = SceneUnit::Percent;
        }
        else
        {
            return fail(value, "a unit must be \"points\" or \"percent\"");
        }
        return true;
    }

    // A plain [x, y] leaves corner and units at ScenePosition's defaults. In the object form every
    // key is optional, and one left out keeps its default too.
    bool parsePosition(const Json::Value& value, ScenePosition& position)
    {
        if (value.isArray())
        {
            return readVec2(value, position.value, "\"position\"");
        }
        if (!value.isObject())
        {
            return fail(value, "\"position\" must be [x, y] or an object");
        }
        // The place in this list is cast to SceneCorner, so the order must match that enum:
        // "topLeft" is found at i = 2 and becomes the corner with value 2.
        static const char* const kCorners[] = {"bottomLeft", "bottomRight", "topLeft", "topRight"};
        for (const std::string& key : value.getMemberNames())
        {
            const Json::Value& item = value[key];
            if (key == "x" || key == "y")
            {
                if (!isNumber(item))
                {
                    return fail(item, "\"" + key + "\" must be a number");
                }
                (key == "x" ? position.value.x : position.value.y) = item.asFloat();
            }
            else if (key == "corner")
            {
                bool found = false;
                for (int i = 0; i < 4; ++i)
                {
                    if (item == kCorners[i])
                    {
                        position.corner = static_cast<SceneCorner>(i);
                        found = true;
                    }
                }
                if (!found)
                {
                    return fail(item, "\"corner\" must be bottomLeft, bottomRight, topLeft or topRight");
                }
            }
            else if (key != "unit" && key != "xUnit" && key != "yUnit" && !ignored(key))
            {
                return fail(item, "unknown key \"" + key + "\" in a position");
            }
        }
        // The loop only let the unit keys through. They are read together here, because "unit" has
        // to be applied before the keys of the single axes.
        return parseUnits(value, "xUnit", "yUnit", position.xUnit, position.yUnit);
    }

    // "unit" sets both axes, then the single keys override it: {"unit": "percent", "yUnit":
    // "points"} gives percent for x and points for y. With none of these keys both units stay as
    // they were passed in.
    bool parseUnits(const Json::Value& value, const char* first, const char* second, SceneUnit& a, SceneUnit& b)
    {
        if (value.isMember("unit"))
        {
            if (!readUnit(value["unit"], a))
            {
                return false;
            }
            b = a;
        }
        if (value.isMember(first) && !readUnit(value[first], a))
        {
            return false;
        }
        return !value.isMember(second) || readUnit(value[second], b);
    }

    // Works like parsePosition without a corner: a plain list keeps the default units, an object
    // may give each axis its own.
    bool parseSize(const Json::Value& value, SceneSize& size)
    {
        if (value.isArray())
        {
            Vec2 pair;
            if (!readVec2(value, pair, "\"size\""))
            {
                return false;
            }
            size.value = Size(pair.x, pair.y);
            return true;
        }
        if (!value.isObject())
        {
            return fail(value, "\"size\" must be [width, height] or an object");
        }
        for (const std::string& key : value.getMemberNames())
        {
            const Json::Value& item = value[key];
            if (key == "width" || key == "height")
            {
                if (!isNumber(item))
                {
                    return fail(item, "\"" + key + "\" must be a number");
                }
                (key == "width" ? size.value.width : size.value.height) = item.asFloat();
            }
            else if (key != "unit" && key != "widthUnit" && key != "heightUnit" && !ignored(key))
            {
                return fail(item, "unknown key \"" + key + "\" in a size");
            }
        }
        return parseUnits(value, "widthUnit", "heightUnit", size.widthUnit, size.heightUnit);
    }

    // ---- nodes ----

    bool parseNode(const Json::Value& value, SceneNodeSpec& description, int& index)
    {
        if (!value.isObject())
        {
            return fail(value, "a node must be an object");
        }
        // Line and index are set before the keys are read: parseAnimation copies the index into
        // its tracks, and the counter must move on before the children take their numbers.
        description.line = lineOf(value);
        description.index = index++;
        const Json::Value& type = value["type"];
        if (!type.isString())
        {
            return fail(value, "a node needs a \"type\"");
        }
        // The type decides which other keys are allowed, so it has to be known before the loop
        // over them.
        if (!sceneNodeTypeFromName(type.asString(), description.type))
        {
            return fail(type, "unknown node type \"" + type.asString() + "\"");
        }
        // Position first: position keyframes are read in its corner and units.
        if (value.isMember("position"))
        {
            ScenePosition position;
            if (!parsePosition(value["position"], position))
            {
                return false;
            }
            description.position = position;
        }
        // The keys come sorted by name, so "animation" would be handled before "position" and
        // "type" if those two were left to this loop.
        for (const std::string& key : value.getMemberNames())
        {
            if (key != "type" && key != "position" && !ignored(key) && !parseNodeKey(key, value[key], description, index))
            {
                return false;
            }
        }
        // Runs once all keys are stored; a menuItemImage without "normal" fails here. parseSetting
        // makes an entry in settings for list kinds as well, so this one lookup works for every
        // kind.
        for (const SettingSpec& setting : kSettings)
        {
            if (setting.type == description.type && setting.required && !description.settings.count(setting.key))
            {
                return fail(value, std::string("a ") + sceneNodeTypeName(description.type) + " needs \"" + setting.key + "\"");
            }
        }
        return true;
    }

    // Handles the keys that are not in kSettings and passes the rest to parseSetting. An
    // underscore key does not get here, since parseNode filters it out.
    bool parseNodeKey(const std::string& key, const Json::Value& item, SceneNodeSpec& description, int& index)
    {
        if (key == "class" || key == "name")
        {
            if (!item.isString())
            {
                return fail(item, "\"" + key + "\" must be a text");
            }
            (key == "class" ? description.className : description.name) = item.asString();
            return true;
        }
        if (key == "size")
        {
            // Read into a local first, so the node's size is set only after the whole value was
            // read. Anchor, scale, color and the bindings below do the same.
            SceneSize size;
            if (!parseSize(item, size))
            {
                return false;
            }
            description.size = size;
            return true;
        }
        if (key == "anchor")
        {
            Vec2 anchor;
            if (!readVec2(item, anchor, "\"anchor\""))
            {
                return false;
            }
            description.anchor = anchor;
            return true;
        }
        if (key == "scale")
        {
            Vec2 scale;
            if (!readScale(item, scale))
            {
                return false;
            }
            description.scale = scale;
            return true;
        }
        if (key == "rotation")
        {
            if (!isNumber(item))
            {
                return fail(item, "\"rotation\" must be a number of degrees");
            }
            description.rotation = item.asFloat();
            return true;
        }
        if (key == "visible")
        {
            if (!item.isBool())
            {
                return fail(item, "\"visible\" must be true or false");
            }
            description.visible = item.asBool();
            return true;
        }
        if (key == "opacity")
        {
            int opacity = 0;
            if (!readByte(item, opacity, "\"opacity\""))
            {
                return false;
            }
            description.opacity = opacity;
            return true;
        }
        if (key == "color")
        {
            Color3B color;
            if (!readColor3(item, color, "\"color\""))
            {
                return false;
            }
            description.color = color;
            return true;
        }
        if (key == "zOrder" || key == "tag")
        {
            if (!isInteger(item))
            {
                return fail(item, "\"" + key + "\" must be a whole number");
            }
            (key == "zOrder" ? description.zOrder : description.tag) = item.asInt();
            return true;
        }
        if (key == "member")
        {
            SceneBinding binding;
            if (!parseBinding(item, "member", binding))
            {
                return false;
            }
            description.member = binding;
            return true;
        }
        if (key == "selector")
        {
            if (description.type != SceneNodeType::MenuItemImage)
            {
                return fail(item, "only a menuItemImage takes a \"selector\"");
            }
            SceneBinding binding;
            if (!parseBinding(item, "selector", binding))
            {
                return false;
            }
            description.selector = binding;
            return true;
        }
        if (key == "customProperties")
        {
            return parseCustomProperties(item, description);
        }
        if (key == "animation")
        {
            return parseAnimation(item, description);
        }
        if (key == "children")
        {
            return parseChildren(item, description, index);
        }
        return parseSetting(key, item, description);
    }

    // One number scales both axes alike, so 2 means the same as [2, 2]. Serves a node's "scale"
    // and the scale keyframes.
    bool readScale(const Json::Value& item, Vec2& scale)
    {
        if (isNumber(item))
        {
            scale = Vec2(item.asFloat(), item.asFloat());
            return true;
        }
        return readVec2(item, scale, "\"scale\"");
    }

    // Parses each child down to its last descendant before the next one, which gives the numbering
    // described in parseTop.
    bool parseChildren(const Json::Value& item, SceneNodeSpec& description, int& index)
    {
        if (description.type == SceneNodeType::SceneFile)
        {
            return fail(item, "a sceneFile entry takes no \"children\"");
        }
        if (!item.isArray())
        {
            return fail(item, "\"children\" must be a list of nodes");
        }
        for (const Json::Value& child : item)
        {
            // The child is created in place and parsed there. Its own parse adds only to lists
            // inside the child, so the reference stays valid until it returns.
            description.children.emplace_back();
            if (!parseNode(child, description.children.back(), index))
            {
                return false;
            }
        }
        return true;
    }

    // Takes any name, also one that starts with an underscore, and keeps the type written in the
    // JSON: 5 becomes a number, "5" a text and true a boolean. Null, lists and objects are
    // refused.
    bool parseCustomProperties(const Json::Value& item, SceneNodeSpec& description)
    {
        if (!item.isObject())
        {
            return fail(item, "\"customProperties\" must be an object");
        }
        for (const std::string& name : item.getMemberNames())
        {
            const Json::Value& value = item[name];
            if (isNumber(value))
            {
                description.customProperties.emplace_back(name, SceneValue::number(value.asDouble()));
            }
            else if (value.isString())
            {
                description.customProperties.emplace_back(name, SceneValue::text(value.asString()));
            }
            else if (value.isBool())
            {
                description.customProperties.emplace_back(name, SceneValue::boolean(value.asBool()));
            }
            else
            {
                return fail(value, "custom property \"" + name + "\" must be a number, a text or true/false");
            }
        }
        // getMemberNames sorts by name; file order reads better for the code that gets them.
        std::sort(description.customProperties.begin(), description.customProperties.end(),
                  [&](const auto& a, const auto& b) { return item[a.first].getOffsetStart() < item[b.first].getOffsetStart(); });
        return true;
    }

    // Finds the table row for the node's type and the key, checks the value in the form the row
    // demands, and stores it under the key.
    bool parseSetting(const std::string& key, const Json::Value& item, SceneNodeSpec& description)
    {
        const SettingSpec* found = nullptr;
        for (const SettingSpec& setting : kSettings)
        {
            // The type has to match as well as the key: "rect" is known for a sprite but unknown
            // on a label. No pair has two rows, so the order of the rows does not matter.
            if (setting.type == description.type && key == setting.key)
            {
                found = &setting;
            }
        }
        if (!found)
        {
            return fail(item, "unknown key \"" + key + "\" for a " + sceneNodeTypeName(description.type));
        }
        const std::string what = "\"" + key + "\"";
        std::vector<float> numbers;
        switch (found->kind)
        {
        case Kind::Text:
            if (!item.isString())
            {
                return fail(item, what + " must be a text");
            }
            description.settings[key] = SceneValue::text(item.asString());
            return true;
        case Kind::Choice:
            if (!item.isString() || !oneOf(item.asString(), found->choices))
            {
                std::string choices = found->choices;
                std::replace(choices.begin(), choices.end(), '|', ' ');
                return fail(item, what + " must be one of: " + choices);
            }
            description.settings[key] = SceneValue::text(item.asString());
            return true;
        case Kind::Number:
            if (!isNumber(item))
            {
                return fail(item, what + " must be a number");
            }
            description.settings[key] = SceneValue::number(item.asDouble());
            return true;
        case Kind::Int:
            if (!isInteger(item))
            {
                return fail(item, what + " must be a whole number");
            }
            // Stored as a number, just like Kind::Number; the two kinds differ only in the check.
            description.settings[key] = SceneValue::number(item.asInt());
            return true;
        case Kind::Bool:
            if (!item.isBool())
            {
                return fail(item, what + " must be true or false");
            }
            description.settings[key] = SceneValue::boolean(item.asBool());
            return true;
        case Kind::Pair:
            if (!readNumbers(item, 2, numbers, what))
            {
                return false;
            }
            break;
        case Kind::Rect:
            if (!readNumbers(item, 4, numbers, what))
            {
                return false;
            }
            break;
        case Kind::Rgb:
            if (!readColor(item, 3, numbers, what))
            {
                return false;
            }
            break;
        case Kind::Rgba:
            if (!readColor(item, 4, numbers, what))
            {
                return false;
            }
            break;
        }
        // Reached by the kinds that fill `numbers`; the others have returned above. The true in
        // settings only marks that the key is there: a rect of [0, 0, 32, 16] gives four numbers
        // in lists["rect"] and true in settings["rect"].
        description.lists[key] = numbers;
        description.settings[key] = SceneValue::boolean(true);
        return true;
    }

    // ---- tracks ----

    bool parseAnimation(const Json::Value& item, const SceneNodeSpec& description)
    {
        // The block is two levels deep, timeline name and then property, as in {"fly": {"opacity":
        // [...]}}. The tracks go to m_pending; whether a timeline of that name exists is checked
        // in attachTracks.
        if (!item.isObject())
        {
            return fail(item, "\"animation\" must be an object of timelines");
        }
        for (const std::string& timeline : item.getMemberNames())
        {
            const Json::Value& properties = item[timeline];
            if (!properties.isObject())
            {
                return fail(properties, "the tracks of timeline \"" + timeline + "\" must be an object");
            }
            for (const std::string& property : properties.getMemberNames())
            {
                // Underscore keys are skipped at this level only; names one level up are taken as
                // timeline names.
                if (ignored(property))
                {
                    continue;
                }
                PendingTrack pending{timeline, lineOf(properties[property]), {}};
                pending.track.node = description.index;
                // A position keyframe holds just a bare [x, y]. This copy of the node's position
                // tells the track which corner and units that pair is written in; a node without a
                // position gives the defaults.
                pending.track.positionForm = description.position.value_or(ScenePosition());
                if (!parseTrack(property, properties[property], description, pending.track))
                {
                    return false;
                }
                m_pending.push_back(std::move(pending));
            }
        }
        return true;
    }

    bool parseTrack(const std::string& property, const Json::Value& keyframes, const SceneNodeSpec& description,
                    SceneTrack& track)
    {
        // Stays null for a name missing from the table, which then ends in the error below.
        const TrackProperty* found = nullptr;
        for (const TrackProperty& candidate : kTrackProperties)
        {
            if (property == candidate.name)
            {
                found = &candidate;
            }
        }
        if (!found)
        {
            return fail(keyframes, "\"" + property + "\" cannot be animated");
        }
        track.property = found->property;
        if (track.property == SceneTrackProperty::Picture && description.type != SceneNodeType::Sprite)
        {
            return fail(keyframes, "only a sprite can animate \"picture\"");
        }
        // An empty list is refused because attachTracks looks at the last keyframe without asking
        // whether there is one.
        if (!keyframes.isArray() || keyframes.empty())
        {
            return fail(keyframes, "the \"" + property + "\" track must be a list of keyframes");
        }
        for (const Json::Value& entry : keyframes)
        {
            SceneKeyframe keyframe;
            if (!parseKeyframe(entry, track.property, keyframe))
            {
                return false;
            }
            // Only a step back in time is refused, so two keyframes may share a time: 0, 1, 1, 2
            // passes and 0, 2, 1 fails.
            if (!track.keyframes.empty() && keyframe.time < track.keyframes.back().time)
            {
                return fail(entry, "keyframes must be in increasing time");
            }
            track.keyframes.push_back(keyframe);
        }
        return true;
    }

    // Checks only that the time is not negative, since the length of the timeline is not at hand
    // here; attachTracks checks the other end.
    bool parseKeyframe(const Json::Value& entry, SceneTrackProperty property, SceneKeyframe& keyframe)
    {
        if (!entry.isObject())
        {
            return fail(entry, "a keyframe must be an object");
        }
        for (const std::string& key : entry.getMemberNames())
        {
            if (key != "time" && key != "value" && key != "easing" && !ignored(key))
            {
                return fail(entry[key], "unknown key \"" + key + "\" in a keyframe");
            }
        }
        if (!isNumber(entry["time"]) || entry["time"].asDouble() < 0.0)
        {
            return fail(entry, "a keyframe needs a \"time\" of 0 seconds or more");
        }
        keyframe.time = entry["time"].asFloat();
        // Without this key the keyframe keeps SceneKeyframe's default easing.
        if (entry.isMember("easing"))
        {
            bool known = false;
            for (const EasingName& easing : kEasings)
            {
                if (entry["easing"] == easing.name)
                {
                    keyframe.easing = easing.easing;
                    known = true;
                }
            }
            if (!known)
            {
                return fail(entry["easing"], "\"easing\" must be linear, instant, easeIn, easeOut or easeInOut");
            }
        }
        if (!entry.isMember("value"))
        {
            return fail(entry, "a keyframe needs a \"value\"");
        }
        // Has to come after the easing is read, because visible and picture keyframes overwrite
        // it.
        return parseKeyframeValue(entry["value"], property, keyframe);
    }

    // Fills the one field that fits the property: vec for position and scale, number for rotation
    // and opacity, and flag, color or text for the others. The remaining fields keep their
    // defaults, so whoever reads a keyframe has to go by the track's property.
    bool parseKeyframeValue(const Json::Value& value, SceneTrackProperty property, SceneKeyframe& keyframe)
    {
        int byte = 0;
        switch (property)
        {
        case SceneTrackProperty::Position:
            return readVec2(value, keyframe.vec, "a position keyframe");
        case SceneTrackProperty::Scale:
            return readScale(value, keyframe.vec);
        case SceneTrackProperty::Rotation:
            if (!isNumber(value))
            {
                return fail(value, "a rotation keyframe must be a number of degrees");
            }
            keyframe.number = value.asFloat();
            return true;
        case SceneTrackProperty::Opacity:
            if (!readByte(value, byte, "an opacity keyframe"))
            {
                return false;
            }
            keyframe.number = static_cast<float>(byte);
            return true;
        case SceneTrackProperty::Visible:
            if (!value.isBool())
            {
                return fail(value, "a visible keyframe must be true or false");
            }
            keyframe.flag = value.asBool();
            // There is nothing between shown and hidden, so an easing in the file is checked for
            // its name and then replaced.
            keyframe.easing = SceneEasing::Instant;
            return true;
        case SceneTrackProperty::Color:
            return readColor3(value, keyframe.color, "a color keyframe");
        case SceneTrackProperty::Picture:
            if (!value.isString())
            {
                return fail(value, "a picture keyframe must be an image file name");
            }
            keyframe.text = value.asString();
            // Two file names have no value in between either, so this replaces the easing as well.
            keyframe.easing = SceneEasing::Instant;
            return true;
        }
        // The properties in kTrackProperties all return from a case above. A new one needs its own
        // case that sets an error, since this return sets none.
        return false;
    }

    // Moves the pending tracks into their timelines in the order they were found. That order
    // follows the node indexes, because "animation" sorts before "children" and a node's own
    // tracks are thus read before those of its children.
    bool attachTracks(SceneDocument& document)
    {
        for (PendingTrack& pending : m_pending)
        {
            SceneTimeline* timeline = findTimeline(document, pending.timeline);
            if (!timeline)
            {
                setError(pending.line, "track for an unknown timeline \"" + pending.timeline + "\"");
                return false;
            }
            // parseTrack refuses a step back in time, so the last keyframe has the latest time and
            // checking it covers the whole track. The margin is the same as in parseTime.
            if (pending.track.keyframes.back().time > timeline->length + 1e-4f)
            {
                setError(pending.line, "a keyframe lies after the end of timeline \"" + timeline->name + "\"");
                return false;
            }
            timeline->tracks.push_back(std::move(pending.track));
        }
        return true;
    }

    // A reference, so the text has to outlive the Parser; parseSceneDocument uses the Parser only
    // within its own call.
    const std::string& m_text;
    std::string m_fileName;
    std::vector<size_t> m_lineStarts;
    std::vector<PendingTrack> m_pending;
    // Empty until the first error, which is how setError tells whether one was already recorded.
    std::string m_error;
};

// Percent counts against the parent's length: 50 percent of 320 gives 160. Points pass unchanged,
// and nothing limits a percentage to 0 to 100.
float resolveAxis(float value, SceneUnit unit, float parentLength)
{
    return unit == SceneUnit::Percent ? value * parentLength / 100.0f : value;
}

} // namespace

const char* sceneNodeTypeName(SceneNodeType type)
{
    for (const TypeName& entry : kTypeNames)
    {
        if (entry.type == type)
        {
            return entry.name;
        }
    }
    return "node";
}

// Compares exactly, so "Sprite" is not found where "sprite" is. When the result is false, `type`
// keeps the value it had.
bool sceneNodeTypeFromName(const std::string& name, SceneNodeType& type)
{
    for (const TypeName& entry : kTypeNames)
    {
        if (name == entry.name)
        {
            type = entry.type;
            return true;
        }
    }
    return false;
}

// Gives a point measured from the parent's bottom left. Percent is resolved first, then the axis
// is flipped for the corner: x 10 points and y 25 percent from topRight, in a 320 by 480 parent,
// give 320 - 10 = 310 and 480 - 120 = 360.
Vec2 ScenePosition::resolve(const Size& parentSize) const
{
    float x = resolveAxis(value.x, xUnit, parentSize.width);
    float y = resolveAxis(value.y, yUnit, parentSize.height);
    if (corner == SceneCorner::BottomRight || corner == SceneCorner::TopRight)
    {
        x = parentSize.width - x;
    }
    if (corner == SceneCorner::TopLeft || corner == SceneCorner::TopRight)
    {
        y = parentSize.height - y;
    }
    return Vec2(x, y);
}

// Each axis uses its own unit and its own parent length: a width of 100 percent and a height of 40
// points in a 320 by 480 parent give 320 by 40.
Size SceneSize::resolve(const Size& parentSize) const
{
    return Size(resolveAxis(value.width, widthUnit, parentSize.width),
                resolveAxis(value.height, heightUnit, parentSize.height));
}

// On failure the document may hold the part that was read before the error, so callers have to go
// by the result. SceneDocumentCache drops the document in that case.
bool parseSceneDocument(const std::string& text, const std::string& fileName, SceneDocument& document,
                        std::string& error)
{
    Parser parser(text, fileName);
    // Parsing appends to the document's lists and leaves absent keys untouched, so contents from
    // an earlier use would mix with the new file.
    document = SceneDocument();
    if (!parser.parse(document))
    {
        error = parser.error();
        return false;
    }
    // A message left from an earlier call would otherwise look like an error of this one.
    error.clear();
    return true;
}

} // namespace eng
