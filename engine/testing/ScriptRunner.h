#pragma once

#include "base/Geometry.h"
#include "testing/ScriptHost.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace eng
{

/// One line of a script, parsed.
struct ScriptStep
{
    enum class Kind
    {
        Tap,        ///< tap NAME [K]
        TapIfShown, ///< tap? NAME [K]
        TapPoint,   ///< tap X Y
        Drag,       ///< drag X1 Y1 X2 Y2 SECONDS
        Wait,       ///< wait SECONDS
        Key,        ///< key NAME down|up|press
        Expect,     ///< expect NAME [K]
        Screenshot, ///< screenshot FILE
        Print,      ///< print
        Type,       ///< type TEXT
    };
    enum class KeyMotion
    {
        Down,
        Up,
        Press,
    };

    Kind kind = Kind::Print;
    int line = 0;
    std::string name; ///< the node name, the key name, the file or the text typed
    int index = 1;    ///< K: which of the matching nodes, from 1
    Vec2 from;
    Vec2 to;
    float seconds = 0.0f;
    HostKey key = HostKey::Back;
    KeyMotion motion = KeyMotion::Press;
};

/// How a script run ended.
struct ScriptResult
{
    enum class Status
    {
        Finished,    ///< every step was carried out
        Failed,      ///< a step could not be: `error` says which and why
        HostStopped, ///< the host stopped first (window closed, frame budget spent)
    };
    Status status = Status::Finished;
    /// "script line N: what went wrong".
    std::string error;
};

/// Plays a script against a running game, one step a line ("#" starts a comment; blank
/// lines are skipped). The whole text is parsed first, so a misspelt step fails before
/// anything runs. Between steps the game runs one frame, so what a step started (a scene
/// change, a window) is in place for the next. Nodes are found with `findVisibleNodes`.
///
/// Steps: `tap NAME [K]` taps the centre of the K-th visible node so named, waiting up to
/// `kFindTimeout` seconds of game time for it to show; `tap? NAME [K]` taps it when it is
/// visible now and else does nothing; `tap X Y` taps a design point; a tap is a touch down,
/// one frame, a touch up. `drag X1 Y1 X2 Y2 SECONDS` holds a touch that moves each frame.
/// `wait SECONDS` runs that much game time. `key NAME down|up|press` (a press is down, one
/// frame, up). `expect NAME [K]` fails unless such a node is visible within `kFindTimeout`. `screenshot FILE`
/// saves the last frame. `print` writes the host's state line to the output. `type TEXT`
/// types the rest of the line into the edit box being edited (a tap on the box starts that),
/// as the keyboard would; it fails when no box is being edited.
class ScriptRunner
{
public:
    /// How long `tap NAME` and `expect NAME` wait for their node, in game seconds.
    static constexpr float kFindTimeout = 5.0f;
    /// The touch id of the script's finger.
    static constexpr int kTouchId = 9100;

    /// `out` receives the `print` lines.
    ScriptRunner(ScriptHost& host, std::ostream& out);

    /// Parses `text`; on a bad line gives nothing and sets `error` ("script line N: ...").
    static std::optional<std::vector<ScriptStep>> parse(const std::string& text, std::string& error);

    /// Parses and plays `text`.
    ScriptResult run(const std::string& text);

private:
    /// False when the step failed (`m_error` set) or the host stopped (`m_stopped`).
    bool perform(const ScriptStep& step);
    bool tapNode(const ScriptStep& step);
    bool tapAt(const Vec2& point);
    bool drag(const ScriptStep& step);
    bool wait(float seconds);
    bool key(const ScriptStep& step);
    bool expect(const ScriptStep& step);
    bool type(const ScriptStep& step);
    /// Runs a frame and adds its game time to `elapsed`; false when the host stopped.
    bool frame(float* elapsed = nullptr);
    bool fail(const ScriptStep& step, const std::string& what);

    ScriptHost& m_host;
    std::ostream& m_out;
    std::string m_error;
    bool m_stopped = false;
};

} // namespace eng
