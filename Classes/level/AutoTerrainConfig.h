#pragma once

#include <cmath>
#include <numbers>
#include <string>

// The records of the terrain configuration file "terrain.csv". Fields marked "drawing units"
// were metres in the file and are held ×80; other lengths stay in metres as written.
// Start/far pairs are blended along the map with `TerrainRamp`.

/// The distance ramp that blends a start value towards its far value along the map.
struct TerrainRamp
{
    /// (2/π)·atan(d / D): 0 at the origin, tending to 1 far along. `d` and `rampDistance`
    /// in the same unit; `rampDistance` must be positive.
    static float factor(float d, float rampDistance)
    {
        return static_cast<float>(2.0 / std::numbers::pi * std::atan(static_cast<double>(d) / rampDistance));
    }
    /// start + (far − start)·r.
    static float blend(float start, float far, float r) { return start + (far - start) * r; }
};

/// Section "#CONFIG": how the endless ground is shaped.
struct AutoTerrain_Config
{
    std::string name;
    float unitLength = 0.0f;  ///< drawing units: a slope segment's length; a hill spans three
    float heightStart = 0.0f; ///< drawing units: height scale of slopes and hills at the start
    float heightFar = 0.0f;   ///< drawing units: the same far along
    float heightRamp = 0.0f;  ///< drawing units: ramp of the heights and of the hill chance
    float upSlopeRatio = 0.0f; ///< target share of rising slopes
    float hillChanceStart = 0.0f;
    float hillChanceFar = 0.0f;
    float waveChanceStart = 0.0f; ///< ramp `mainRamp`
    float waveChanceFar = 0.0f;
    float waveWidthMinStart = 0.0f; ///< drawing units
    float waveWidthMinFar = 0.0f;
    float waveWidthMaxStart = 0.0f; ///< drawing units
    float waveWidthMaxFar = 0.0f;
    float waveSteepMinStart = 0.0f; ///< height per width
    float waveSteepMinFar = 0.0f;
    float waveSteepMaxStart = 0.0f;
    float waveSteepMaxFar = 0.0f;
    float mainRamp = 0.0f;        ///< drawing units: ramp of the wave values and the step chance
    float ceilingGapFar = 0.0f;   ///< drawing units: cave ceiling clearance far along
    float ceilingGapStart = 0.0f; ///< drawing units: the same at the start
    float ceilingWaveFactor = 0.0f;   ///< extra clearance per unit of segment height
    float ceilingRamp = 0.0f;         ///< drawing units
    float ceilingRandomFactor = 0.0f; ///< random extra clearance per unit of segment height
    float stepChanceStart = 0.0f;     ///< chance of a stepped profile (ramp `mainRamp`)
    float stepChanceFar = 0.0f;
    float column19Start = 0.0f; ///< read, unused
    float column19Far = 0.0f;
    float column20Start = 0.0f; ///< read, unused
    float column20Far = 0.0f;
    int cave = 0; ///< non-zero: a cave map with a generated ceiling
    std::string treeConfigName;
    std::string gasConfigName;
    std::string coinConfigName;
    std::string bridgeConfigName;
    std::string checkPointConfigName;
    std::string stoneConfigName;
};

/// Section "#TREEPARAM": tree placement; lengths in metres.
struct AutoTree_Config
{
    std::string name;
    std::string treeParamName; ///< tree parameter set of the obstacle parameter file
    float heightMin = 0.0f;
    float heightMax = 0.0f;
    float groupGapStart = 0.0f; ///< ramp `rampDistance`
    float groupGapFar = 0.0f;
    float column6 = 0.0f; ///< read, unused
    int groupSizeStart = 0;
    int groupSizeFar = 0;
    int groupSizeJitter = 0; ///< spread of the first group's size
    float rampDistance = 0.0f;
};

/// Section "#GASPARAM": fuel-can placement; lengths in metres.
struct AutoGas_Config
{
    std::string name;
    int fuelValue = 0;
    float gapStart = 0.0f;
    float gapIncrement = 0.0f; ///< gap growth per can already placed
    float gapJitter = 0.0f;
};

/// Section "#COINPARAM": coin groups, endless maps and challenge maps (named after the map).
struct AutoCoin_Config
{
    std::string name;
    float groupGapStart = 0.0f; ///< metres, ramp `rampDistance`
    float groupGapFar = 0.0f;
    float groupGapJitter = 0.0f;
    int groupValueStart = 0; ///< coin total of a group
    int groupValueFar = 0;
    float groupValueJitter = 0.0f; ///< spread of a group's total, as a fraction
    float rampDistance = 0.0f;
};

/// Section "#BRIDGEPARAM": bridge gaps; lengths in metres, slopes in degrees.
struct AutoBridge_Config
{
    std::string name;
    std::string plankBridgeParamName;
    std::string rollerBridgeParamName;
    float plankBridgeChance = 0.0f; ///< share of plank bridges (the rest have rollers)
    float gapLengthStart = 0.0f;    ///< ramp `rampDistance`
    float gapLengthFar = 0.0f;
    float gapLengthJitter = 0.0f;
    float column7 = 0.0f; ///< read, unused
    float column8 = 0.0f; ///< read, unused
    float rampDistance = 0.0f;
    float slopeStart = 0.0f; ///< degrees
    float slopeFar = 0.0f;   ///< degrees
    float column12 = 0.0f;   ///< read, unused
    float bridgeChance = 0.0f; ///< chance per generated segment
};

/// Section "#CHECKPOINTPARAM": checkpoints; lengths in metres.
struct AutoCheckPoint_Config
{
    std::string name;
    int valueStart = 0;     ///< experience value of the first checkpoint
    int valueIncrement = 0; ///< added per checkpoint already created
    float distanceStart = 0.0f;
    float distanceIncrement = 0.0f;
    float distanceJitter = 0.0f;
};

/// Section "#STONEPARAM": stone heaps; lengths in metres.
struct AutoStone_Config
{
    std::string name;
    float groupGapStart = 0.0f; ///< ramp `rampDistance`
    float groupGapFar = 0.0f;
    float groupGapJitter = 0.0f;
    int groupSizeStart = 0;
    int groupSizeFar = 0;
    float groupSizeJitter = 0.0f; ///< spread of a group's size, as a fraction
    float rampDistance = 0.0f;
};
