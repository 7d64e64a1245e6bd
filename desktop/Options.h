#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The game's command line.
struct Options
{
    std::string resourcesDir; ///< --resources DIR
    std::string writableDir;  ///< --writable DIR
    bool headless = false;    ///< --headless
    int64_t frames = -1;      ///< --frames N (-1: until the window closes)
    bool fixedDt = false;     ///< --fixed-dt
    std::optional<long> seed; ///< --seed N
    std::string screenshot;   ///< --screenshot FILE
    std::string lang;         ///< --lang CODE
    std::string deviceId;     ///< --device-id TEXT
    std::string serverUrl;    ///< --server URL: the game server (default: the build's)
    std::string registerName; ///< --register-name NAME: register NAME with the game server
    std::string logFile;      ///< --log FILE
    int width = 1136;         ///< --size WxH
    int height = 640;
    std::string raceMap;       ///< --race MAPKEY: straight into a race after start-up
    std::vector<int> raceCars; ///< --cars ID,ID: saved car ids for --race (default: the first saved)
    bool autoDrive = false;    ///< --drive auto: every race plays its own pedals
    std::string script;        ///< --script FILE: steps to play against the running game
    bool drawAll = false;      ///< --draw-all: a headless run rasterises every frame, not only those it shows
    double soakMinutes = 0.0;  ///< --soak MINUTES: race after race over every map for that long (0: off)
    bool help = false;         ///< --help

    // Watching a recorded run.
    std::string watch;     ///< --watch FILE: play the replay in FILE on its own
    std::string framesDir; ///< --frames-dir DIR: every drawn frame as DIR/frame-NNNNNN.png
};

/// Parses argv (without the program name). On a bad command line returns nothing and
/// fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

/// The text of --help.
std::string optionsHelp(const std::string& program);
