/*
 * Turns a script's text into steps and plays them on the running game through a ScriptHost. The
 * whole text is parsed first, so a mistake in the last line is reported before any step has acted.
 * The steps then run in order with one frame between neighbours, and a step that needs time runs
 * more frames itself through frame(). A step returns false to end the script, after either frame()
 * has set m_stopped or fail() has set m_error; run() turns those two into the result.
 */
#include "testing/ScriptRunner.h"

#include "node/EditBox.h"
#include "node/Node.h"
#include "testing/NodeLookup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace eng
{

std::optional<HostKey> hostKeyByName(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        HostKey key;
    };
    static constexpr Entry kKeys[] = {
        {"back", HostKey::Back},      {"escape", HostKey::Back}, {"menu", HostKey::Menu},
        {"right", HostKey::Right},    {"left", HostKey::Left},   {"f11", HostKey::FullScreen},
        {"f12", HostKey::Screenshot},
    };
    // Names must match exactly, case included. "escape" is a second name for the back key.
    for (const Entry& entry : kKeys)
    {
        if (entry.name == name)
        {
            return entry.key;
        }
    }
    return std::nullopt;
}

namespace
{
/// The line without its comment: "#" at the start or after a space.
std::string withoutComment(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
    {
        // A "#" inside a word is kept, so "tap item#2" stays whole while "tap item #2" loses its
        // end. This also holds for the text of type and screenshot steps. The cast is needed
        // because isspace is undefined for negative char values.
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
        {
            return line.substr(0, i);
        }
    }
    return line;
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
    {
        words.push_back(word);
    }
    return words;
}

std::optional<float> parseNumber(const std::string& text)
{
    // strtof sets errno on a range error but does not clear it on success, so an old value would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The whole word must be a number: "1.5x" stops before the end and "1e50" overflows. "inf" and
    // "nan" are read by strtof without complaint, so isfinite has to refuse them. Empty text needs
    // its own test because its end is already the terminator.
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(value))
    {
        return std::nullopt;
    }
    return value;
}

std::optional<int> parseIndex(const std::string& text)
{
    const std::optional<float> value = parseNumber(text);
    // Takes whole numbers from 1 to 1000000, so "2" and "2.0" both give 2, while "0" and "2.5" are
    // refused. Floats hold each whole number in this range exactly, so the cast loses nothing.
    if (!value || *value < 1.0f || *value > 1e6f || std::floor(*value) != *value)
    {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

/// Parses the words of one step into `step`; "" when they fit, else what is wrong.
std::string parseWords(const std::vector<std::string>& words, const std::string& rest, ScriptStep& step)
{
    using Kind = ScriptStep::Kind;
    // The caller must pass at least one word; parse skips empty lines before it gets here.
    const std::string& verb = words[0];
    const size_t args = words.size() - 1;
    auto number = [&](size_t i, float& to)
    {
        const std::optional<float> value = parseNumber(words[i]);
        // Writes the target only when the word is a number; the comma expression then makes the
        // result true.
        return value && (to = *value, true);
    };
    if ((verb == "tap" || verb == "tap?" || verb == "expect") && (args == 1 || args == 2))
    {
        float x = 0.0f, y = 0.0f;
        // Two numbers after "tap" mean a point: "tap 100 200" touches (100, 200), while "tap Item
        // 2" means the second Item. This test has to come before the node form, which would take
        // "100" as a name. "tap?" and "expect" have no point form and read their second argument
        // as a count.
        if (verb == "tap" && args == 2 && number(1, x) && number(2, y))
        {
            step.kind = Kind::TapPoint;
            step.to = Vec2(x, y);
            return "";
        }
        step.kind = verb == "tap" ? Kind::Tap : verb == "tap?" ? Kind::TapIfShown : Kind::Expect;
        step.name = words[1];
        if (args == 2)
        {
            const std::optional<int> index = parseIndex(words[2]);
            if (!index)
            {
                return "\"" + words[2] + "\" is not a count from 1";
            }
            step.index = *index;
        }
        return "";
    }
    if (verb == "drag" && args == 5)
    {
        step.kind = Kind::Drag;
        if (!number(1, step.from.x) || !number(2, step.from.y) || !number(3, step.to.x) ||
            !number(4, step.to.y) || !number(5, step.seconds) || step.seconds < 0.0f)
        {
            return "drag takes X1 Y1 X2 Y2 SECONDS (numbers, SECONDS not negative)";
        }
        return "";
    }
    if (verb == "wait" && args == 1)
    {
        step.kind = Kind::Wait;
        return number(1, step.seconds) && step.seconds >= 0.0f
                   ? ""
                   : "wait takes SECONDS (a number, not negative)";
    }
    if (verb == "key" && args == 2)
    {
        step.kind = Kind::Key;
        // The name is kept beside the key for the message key() gives when the host refuses it.
        step.name = words[1];
        const std::optional<HostKey> key = hostKeyByName(words[1]);
        if (!key)
        {
            return "unknown key \"" + words[1] + "\" (back, menu, right, left, f11, f12)";
        }
        step.key = *key;
        const std::string& motion = words[2];
        if (motion != "down" && motion != "up" && motion != "press")
        {
            return "key takes down, up or press, not \"" + motion + "\"";
        }
        step.motion = motion == "down" ? ScriptStep::KeyMotion::Down
                      : motion == "up" ? ScriptStep::KeyMotion::Up
                                       : ScriptStep::KeyMotion::Press;
        return "";
    }
    if (verb == "screenshot" && args >= 1)
    {
        // The rest of the line, so a path may hold spaces.
        step.kind = Kind::Screenshot;
        step.name = rest;
        return "";
    }
    if (verb == "type" && args >= 1)
    {
        // The rest of the line, blanks inside it kept.
        step.kind = Kind::Type;
        step.name = rest;
        return "";
    }
    if (verb == "print" && args == 0)
    {
        step.kind = Kind::Print;
        return "";
    }
    static const char* const kVerbs[] = {"tap",    "tap?",       "drag",  "wait", "key",
                                         "expect", "screenshot", "print", "type"};
    // A known verb gets this far only when no branch above took its argument count. A new verb
    // therefore needs an entry in this list as well as a branch.
    if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs))
    {
        return "wrong arguments for " + verb;
    }
    return "unknown step \"" + verb + "\"";
}

std::string trimmed(const std::string& text)
{
    // "\r" counts as a blank because getline leaves it at the end of lines that close with "\r\n".
    // Text of blanks alone gives "".
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string lineError(int line, const std::string& what)
{
    return "script line " + std::to_string(line) + ": " + what;
}
} // namespace

ScriptRunner::ScriptRunner(ScriptHost& host, std::ostream& out) : m_host(host), m_out(out)
{
}

std::optional<std::vector<ScriptStep>> ScriptRunner::parse(const std::string& text, std::string& error)
{
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        // Counted before empty lines are skipped, so messages give the line as an editor shows it.
        ++lineNumber;
        const std::string content = trimmed(withoutComment(line));
        const std::vector<std::string> words = splitWords(content);
        if (words.empty())
        {
            continue;
        }
        ScriptStep step;
        step.line = lineNumber;
        // The content is already trimmed and starts with the verb, so cutting the verb's length
        // leaves its arguments. Taking them from the text rather than from the words keeps runs of
        // blanks: "type a  b" gives "a  b" with both spaces.
        const std::string rest = trimmed(content.substr(words[0].size()));
        const std::string problem = parseWords(words, rest, step);
        if (!problem.empty())
        {
            error = lineError(lineNumber, problem);
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

ScriptResult ScriptRunner::run(const std::string& text)
{
    m_error.clear();
    m_stopped = false;
    ScriptResult result;
    const std::optional<std::vector<ScriptStep>> steps = parse(text, result.error);
    if (!steps)
    {
        result.status = ScriptResult::Status::Failed;
        return result;
    }
    for (size_t i = 0; i < steps->size(); ++i)
    {
        // The frame lets the game react to one step before the next looks at it; three steps get
        // two such frames, and none follows the last. When frame() reports a stop, the step after
        // it is not performed.
        if ((i > 0 && !frame()) || (!m_stopped && !perform((*steps)[i])))
        {
            break;
        }
    }
    if (m_stopped)
    {
        result.status = ScriptResult::Status::HostStopped;
    }
    else if (!m_error.empty())
    {
        result.status = ScriptResult::Status::Failed;
        result.error = m_error;
    }
    return result;
}

bool ScriptRunner::perform(const ScriptStep& step)
{
    using Kind = ScriptStep::Kind;
    switch (step.kind)
    {
    case Kind::Tap:
    case Kind::TapIfShown:
        return tapNode(step);
    case Kind::TapPoint:
        return tapAt(step.to);
    case Kind::Drag:
        return drag(step);
    case Kind::Wait:
        return wait(step.seconds);
    case Kind::Key:
        return key(step);
    case Kind::Expect:
        return expect(step);
    case Kind::Screenshot:
        // fail() returns false, so the expression records the message and ends the script in one
        // go.
        return m_host.saveScriptScreenshot(step.name) ||
               fail(step, "cannot save the screenshot " + step.name);
    case Kind::Print:
        m_out << m_host.describeState() << std::endl;
        return true;
    case Kind::Type:
        return type(step);
    }
    return true;
}

// Taps the centre of the node at the step's place in the order of findVisibleNodes. A plain tap
// runs frames until enough nodes show or kFindTimeout has passed; "tap?" looks once and counts as
// done when there is nothing to tap.
bool ScriptRunner::tapNode(const ScriptStep& step)
{
    const size_t wanted = static_cast<size_t>(step.index);
    std::vector<Node*> nodes = findVisibleNodes(step.name);
    float waited = 0.0f;
    // The time waited is game time from the host, so frames that last 0 do not use up the timeout.
    while (nodes.size() < wanted && step.kind == ScriptStep::Kind::Tap && waited < kFindTimeout)
    {
        if (!frame(&waited))
        {
            return false;
        }
        // The last frame may have removed nodes, so the old pointers are dropped and the search
        // starts over.
        nodes = findVisibleNodes(step.name);
    }
    if (nodes.size() >= wanted)
    {
        // Scripts count from 1 and the vector from 0: "tap Item 2" takes nodes[1].
        return tapAt(nodeWorldCentre(*nodes[wanted - 1]));
    }
    if (step.kind == ScriptStep::Kind::TapIfShown)
    {
        return true;
    }
    std::ostringstream what;
    what << "no visible node " << step.name;
    if (wanted > 1)
    {
        what << " number " << wanted << " (" << nodes.size() << " visible)";
    }
    what << " after " << kFindTimeout << " s";
    return fail(step, what.str());
}

bool ScriptRunner::tapAt(const Vec2& point)
{
    m_host.scriptTouchDown(kTouchId, point);
    const bool running = frame();
    // The finger is lifted even when the host stopped during the frame, so that no touch stays
    // down.
    m_host.scriptTouchUp(kTouchId, point);
    return running;
}

bool ScriptRunner::drag(const ScriptStep& step)
{
    m_host.scriptTouchDown(kTouchId, step.from);
    float elapsed = 0.0f;
    // The test comes last so that a drag of 0 seconds still runs one frame and sends one move,
    // straight to the end point.
    do
    {
        if (!frame(&elapsed))
        {
            m_host.scriptTouchUp(kTouchId, step.to);
            return false;
        }
        // The share follows the time passed, not the number of frames. A drag of 0.5 s from x 100
        // to x 300 with frames of 0.2 s moves to 180, 260 and, with the share capped at 1, 300.
        // The test for 0 seconds avoids a division by zero.
        const float share = step.seconds > 0.0f ? std::min(elapsed / step.seconds, 1.0f) : 1.0f;
        m_host.scriptTouchMove(kTouchId, step.from + (step.to - step.from) * share);
    } while (elapsed < step.seconds);
    m_host.scriptTouchUp(kTouchId, step.to);
    return true;
}

bool ScriptRunner::wait(float seconds)
{
    // Float frame times add up short of round figures: a frame's thousandth is enough.
    for (float elapsed = 0.0f; elapsed < seconds - 1e-4f;)
    {
        if (!frame(&elapsed))
        {
            return false;
        }
    }
    return true;
}

// Presses or releases a key. "down" leaves it held over the following steps until an "up" step,
// while "press" holds it for one frame.
bool ScriptRunner::key(const ScriptStep& step)
{
    const bool down = step.motion != ScriptStep::KeyMotion::Up;
    if (!m_host.scriptKey(step.key, down))
    {
        return fail(step, "key " + step.name + " does nothing on this host");
    }
    if (step.motion != ScriptStep::KeyMotion::Press)
    {
        return true;
    }
    const bool running = frame();
    // Sent even when the host stopped during the frame, so the key is not left down.
    m_host.scriptKey(step.key, false);
    return running;
}

bool ScriptRunner::expect(const ScriptStep& step)
{
    // Waits as a tap does, so a script need not guess how long a screen takes to come.
    size_t visible = findVisibleNodes(step.name).size();
    float waited = 0.0f;
    while (visible < static_cast<size_t>(step.index) && waited < kFindTimeout)
    {
        if (!frame(&waited))
        {
            return false;
        }
        visible = findVisibleNodes(step.name).size();
    }
    // More nodes than asked for are fine too: "expect Coin 3" passes with three or more in view.
    if (visible >= static_cast<size_t>(step.index))
    {
        return true;
    }
    std::ostringstream what;
    what << "expected a visible node " << step.name;
    if (step.index > 1)
    {
        what << " number " << step.index << " (" << visible << " visible)";
    }
    what << " after " << kFindTimeout << " s";
    return fail(step, what.str());
}

bool ScriptRunner::type(const ScriptStep& step)
{
    // The same way in as the host's keyboard: whatever box has the keyboard gets the text.
    TextInput* input = TextInput::getInstance();
    // Does not wait as tap and expect do: the box must already have the keyboard when the step
    // begins. A tap on the line before gets one frame to bring that about.
    if (!input->isActive())
    {
        return fail(step, "no edit box is being edited to type \"" + step.name + "\" into (tap one first)");
    }
    input->insertText(step.name);
    return true;
}

// Runs one host frame and adds its time to elapsed, so callers start their sum at 0 and pass the
// same variable each time. Null runs a frame without timing it. After false the caller must give
// up as well, since the host has stopped.
bool ScriptRunner::frame(float* elapsed)
{
    const std::optional<float> dt = m_host.runScriptFrame();
    if (!dt)
    {
        m_stopped = true;
        return false;
    }
    if (elapsed)
    {
        *elapsed += *dt;
    }
    return true;
}

bool ScriptRunner::fail(const ScriptStep& step, const std::string& what)
{
    m_error = lineError(step.line, what);
    return false;
}

} // namespace eng
