/*
 * Works out from a recorded run when its car reached the finish, if it did, and judges the
 * player's race against that. `of` scans the samples in order for the first one at the line and,
 * failing that, extends the last stretch a little; beatenBy then works from the stored result
 * alone.
 */
#include "race/GhostFinish.h"

#include "replay/RepPlayer.h"
#include "world/Box2dCompat.h"

#include <algorithm>
#include <limits>
#include <vector>

using TURVELO::REP_POS_SEQUENCE;

namespace
{

/// The x of the sample's foremost part (m).
float leadOf(const REP_POS_SEQUENCE& sample)
{
    // Stays this low for a sample without parts, so such a sample is never taken as being at the
    // line.
    float lead = -std::numeric_limits<float>::max();
    for (const auto& [name, pose] : sample.poses)
        lead = std::max(lead, pose.position.x / kPTMRatio);
    return lead;
}

/// The x of the sample's car body, its foremost part when it has none (m).
float bodyOf(const REP_POS_SEQUENCE& sample)
{
    const auto body = sample.poses.find(CRepPlayer::kMainPart);
    return body != sample.poses.end() ? body->second.position.x / kPTMRatio : leadOf(sample);
}

} // namespace

GhostFinish GhostFinish::of(const TURVELO::CTurveloRepObj& run, float startX, float finishX)
{
    GhostFinish ghost;
    const std::vector<REP_POS_SEQUENCE>& samples = run.getSamples();
    if (samples.empty() || samples.back().poses.empty())
        return ghost;
    ghost.raced = true;
    ghost.distance = bodyOf(samples.back()) - startX;

    const float line = finishX - kFinishReach;
    float before = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float lead = leadOf(samples[i]);
        if (lead >= line)
        {
            ghost.reachedFinish = true;
            ghost.finishTime = samples[i].time;
            if (i > 0 && lead > before)
            {
                // With the line at 99 m and leads of 98 m at 10.0 s and 100 m at 10.125 s, u is
                // 0.5 and the finish time 10.0625 s.
                const float u = (line - before) / (lead - before);
                ghost.finishTime = samples[i - 1].time + u * (samples[i].time - samples[i - 1].time);
            }
            return ghost;
        }
        before = lead;
    }

    // Short of the line at the last sample: carried on at its last speed for the gap.
    if (samples.size() < 2)
        return ghost;
    const REP_POS_SEQUENCE& a = samples[samples.size() - 2];
    const REP_POS_SEQUENCE& b = samples.back();
    const float dt = b.time - a.time;
    const float speed = dt > 0.0f ? (leadOf(b) - leadOf(a)) / dt : 0.0f;
    if (speed <= 0.0f)
        return ghost;
    // A gap of 0.5 m at 10 m/s needs 0.05 s, within kLastSampleGap (about 0.158 s), so it counts
    // as finished; 2 m needs 0.2 s and does not.
    const float needed = (line - leadOf(b)) / speed;
    if (needed <= kLastSampleGap)
    {
        ghost.reachedFinish = true;
        ghost.finishTime = b.time + needed;
    }
    return ghost;
}

bool GhostFinish::beatenBy(bool finished, float raceTime, float playerDistance) const
{
    if (!raced)
        return false;
    if (reachedFinish)
        return finished && raceTime < finishTime;
    return finished || playerDistance > distance;
}
