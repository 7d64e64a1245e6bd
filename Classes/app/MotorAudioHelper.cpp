/*
 * Starts the engine sound and remembers, in two maps, the latest id of a path and the last pitch
 * of an id. playSoundEffect drops ended effects before it records a new one, modifyPitch uses the
 * record to skip needless platform calls, and stopSoundEffect removes it.
 */
#include "app/MotorAudioHelper.h"

#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"

void MotorAudioHelper::init()
{
    eng::AudioEngine::getInstance()->preloadEffect(SoundPaths::kEngineMotor);
}

unsigned MotorAudioHelper::playSoundEffect(const std::string& path, bool loop)
{
    forgetEnded();
    const unsigned id = eng::AudioEngine::getInstance()->playEffect(path, loop);
    if (id != 0)
    {
        m_effectIds[path] = id;
        m_effectStates[id] = EffectState{path, loop, 1.0f};
    }
    return id;
}

void MotorAudioHelper::modifyPitch(unsigned id, float pitch)
{
    const auto state = m_effectStates.find(id);
    // The engine asks every frame; the platform hears only a pitch that changed.
    if (state == m_effectStates.end() || state->second.pitch == pitch)
    {
        return;
    }
    PlatFormUtil::modifyEffectPitch(static_cast<int>(id), pitch);
    state->second.pitch = pitch;
}

void MotorAudioHelper::stopSoundEffect(unsigned id)
{
    eng::AudioEngine::getInstance()->stopEffect(id);
    forget(id);
}

void MotorAudioHelper::forget(unsigned id)
{
    const auto state = m_effectStates.find(id);
    if (state == m_effectStates.end())
    {
        return;
    }
    const auto path = m_effectIds.find(state->second.path);
    // If one path was started as id 5 and then as id 6, the path now points at 6, and forgetting 5
    // must leave that entry alone.
    if (path != m_effectIds.end() && path->second == id)
    {
        m_effectIds.erase(path);
    }
    m_effectStates.erase(state);
}

void MotorAudioHelper::forgetEnded()
{
    const eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    for (auto it = m_effectStates.begin(); it != m_effectStates.end();)
    {
        // Steps to the next entry first, because forget may erase this one and so invalidate an
        // iterator still on it.
        const unsigned id = (it++)->first;
        // A paused effect has not ended: without its record, later pitch changes would be ignored.
        if (!audio->isEffectPlaying(id) && !audio->isEffectPaused(id))
        {
            forget(id);
        }
    }
}
