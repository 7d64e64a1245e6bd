#pragma once

#include "base/Service.h"

#include <map>
#include <string>

/// The car's engine sound: a looping effect whose pitch follows the engine. Re-pitching goes
/// through the platform side ("modifyEffectPitch"); without it the pitch stays as it was.
class MotorAudioHelper : public eng::Service<MotorAudioHelper>
{
public:
    /// What the helper knows of one effect it started.
    struct EffectState
    {
        std::string path;
        bool loop = false;
        float pitch = 1.0f; ///< the last pitch asked for
    };


    /// Preloads the engine loop sound.
    void init();

    /// Starts `path`; its effect id, 0 when it cannot play.
    unsigned playSoundEffect(const std::string& path, bool loop);
    /// Sets the playback pitch of a playing effect started here (1 is the recorded pitch).
    void modifyPitch(unsigned id, float pitch);
    void stopSoundEffect(unsigned id);

    /// Sound path to the id of its latest effect.
    const std::map<std::string, unsigned>& getEffectIds() const { return m_effectIds; }
    /// Effect id to what was asked of it.
    const std::map<unsigned, EffectState>& getEffectStates() const { return m_effectStates; }

private:
    friend class eng::Service<MotorAudioHelper>;
    MotorAudioHelper() = default;
    /// Forgets effects that ended on their own.
    void forgetEnded();
    void forget(unsigned id);

    std::map<std::string, unsigned> m_effectIds;
    std::map<unsigned, EffectState> m_effectStates;
};
