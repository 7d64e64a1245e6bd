#pragma once

// A small recorded run as the game writes it, for the tests that send, store or download runs.

#include "replay/TurveloRepObj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport
{

/// A run on `map` of one car driving 80 design units a sample, `samples` samples long.
inline std::string runBytes(const std::string& map, int samples = 4)
{
    TURVELO::CTurveloRepObj run;
    run.setMapKey(map);
    run.addCarChange("newcar1", 0.0f);
    run.addCarComponents({"newcar1", {"carBody"}});
    for (int i = 1; i <= samples; ++i)
    {
        TURVELO::REP_POS_SEQUENCE sample;
        sample.time = 0.125f * static_cast<float>(i);
        sample.poses["carBody"] = {{80.0f * static_cast<float>(i), 100.0f}, 0.0f};
        run.addSample(sample);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(run.serialize(bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace testsupport
