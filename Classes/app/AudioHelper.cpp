/*
 * Passes sound requests straight to the engine's shared audio engine and keeps no state of its
 * own, so effect ids and volumes are the engine's. The flag sent along makes the difference
 * between music, which loops, and effects, which play once.
 */
#include "app/AudioHelper.h"

#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"

void AudioHelper::init()
{
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    // Start-up runs this before the menu music is asked for; a music missing from the array is not
    // preloaded here.
    for (const char* music : SoundPaths::kBackgroundMusics)
    {
        audio->preloadBackgroundMusic(music);
    }
}

void AudioHelper::playBackgroundMusic(const std::string& path)
{
    eng::AudioEngine::getInstance()->playBackgroundMusic(path, true);
}

void AudioHelper::stopBackgroundMusic()
{
    eng::AudioEngine::getInstance()->stopBackgroundMusic(true);
}

bool AudioHelper::preloadSoundEffect(std::string_view path)
{
    return eng::AudioEngine::getInstance()->preloadEffect(path);
}

unsigned AudioHelper::playSoundEffect(std::string_view path)
{
    // false means no looping; the looping engine sound goes through MotorAudioHelper instead.
    return eng::AudioEngine::getInstance()->playEffect(path, false);
}

void AudioHelper::stopSoundEffect(unsigned id)
{
    eng::AudioEngine::getInstance()->stopEffect(id);
}

void AudioHelper::stopAllSoundEffect()
{
    eng::AudioEngine::getInstance()->stopAllEffects();
}

float AudioHelper::getEffectsVolume() const
{
    return eng::AudioEngine::getInstance()->getEffectsVolume();
}

void AudioHelper::setEffectsVolume(float volume)
{
    eng::AudioEngine::getInstance()->setEffectsVolume(volume);
}

void AudioHelper::setBackgroundMusicVolume(float volume)
{
    eng::AudioEngine::getInstance()->setBackgroundMusicVolume(volume);
}
