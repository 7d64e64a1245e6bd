#pragma once

#include "base/Service.h"

#include <string>
#include <string_view>

/// Music and one-shot effects for the whole game, on top of the engine's audio engine.
/// Volumes are 0 to 1 (the settings window turns them to 0 or 1).
class AudioHelper : public eng::Service<AudioHelper>
{
public:
    /// Checks the two background musics (their headers). The one-shot effects are small and
    /// decode when first played, which keeps their decoding off the start.
    void init();

    /// Plays `path` as looping music.
    void playBackgroundMusic(const std::string& path);
    /// Stops the music and frees it.
    void stopBackgroundMusic();

    /// Decodes the effect `path` now, so its first play does not; false (logged) when it
    /// cannot be read. For a screen that plays it while it must keep its frame time.
    bool preloadSoundEffect(std::string_view path);
    /// Plays `path` once; the effect id, 0 when it cannot play.
    unsigned playSoundEffect(std::string_view path);
    void stopSoundEffect(unsigned id);
    void stopAllSoundEffect();

    float getEffectsVolume() const;
    void setEffectsVolume(float volume);
    void setBackgroundMusicVolume(float volume);

private:
    friend class eng::Service<AudioHelper>;
    AudioHelper() = default;
};
