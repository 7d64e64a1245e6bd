#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace eng
{

class AudioBackend;
class MusicStream;

/// Background music and sound effects. Files are MP3, found through FileUtils, decoded with
/// libmpg123 and played through OpenAL. With no audio device (or when forced silent) the
/// same calls run on a silent output that keeps all the state, so tests can see what played.
///
/// Music: one track at a time, streamed from its file (see MusicStream) and kept full by
/// `update`; preloading only checks that the file opens as MP3. On the silent output a track
/// is timed by the length its headers give and never decoded. Effects: each file is decoded
/// once and cached until
/// `unloadEffect`; every `playEffect` gets its own source and a new id. An effect that ends
/// on its own frees its source in `update` (the frame loop calls `updateIfRunning` once a
/// frame) and, failing that, at the next `playEffect`. A file that cannot be read or decoded
/// logs once and then plays nothing (ids of 0) until it is unloaded.
///
/// Volumes are 0 to 1; pitch 1 is the recorded speed, 2 an octave up. Main thread only.
class AudioEngine
{
public:
    static AudioEngine* getInstance();
    /// Stops every sound, frees every buffer and closes the device; the next getInstance
    /// starts afresh.
    static void end();
    /// Makes instances created from now on use the silent output (tests, a muted run).
    static void setForceSilent(bool silent);
    /// Starts opening the sound device on a thread of its own, so that the first getInstance
    /// finds it open (or waits for the rest). Nothing when an instance exists or it is started.
    static void openDeviceAhead();
    /// For the frame loop: `update` on the engine if one exists, without creating one.
    static void updateIfRunning();

    /// One past play, oldest first, for tests and debugging.
    struct PlayRecord
    {
        std::string path;
        bool music = false;
        bool loop = false;
    };

    // Background music
    /// Checks that `path` opens as MP3 (reading its headers, decoding nothing).
    bool preloadBackgroundMusic(const std::string& path);
    /// Plays `path` from its start; the same track already playing keeps playing.
    bool playBackgroundMusic(const std::string& path, bool loop = true);
    /// Stops the music and closes its file; `releaseData` also forgets that it was checked.
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    /// Continues paused music where it was paused; does nothing when it was not paused.
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool isBackgroundMusicPaused() const;
    /// The track playing or paused; "" when none.
    const std::string& getBackgroundMusicPath() const { return m_musicPath; }
    float getBackgroundMusicVolume() const { return m_musicVolume; }
    void setBackgroundMusicVolume(float volume);

    // Effects
    bool preloadEffect(const std::string& path);
    /// Stops the effects playing `path` and frees its buffer.
    void unloadEffect(const std::string& path);
    /// Starts the effect; returns its id, or 0 when it cannot play.
    unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f);
    void stopEffect(unsigned id);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void pauseAllEffects();
    /// Continues every paused effect where it was paused.
    void resumeAllEffects();
    void stopAllEffects();
    float getEffectsVolume() const { return m_effectsVolume; }
    /// Applies to the effects playing now and to later ones.
    void setEffectsVolume(float volume);
    /// Re-pitches a playing or paused effect; false for an unknown id or a pitch that is not
    /// a positive number.
    bool setEffectPitch(unsigned id, float pitch);

    /// Refills the music's buffers and frees the sources of effects that have ended; call once
    /// a frame.
    void update();

    // State
    bool isSilent() const;
    const char* getBackendName() const;
    bool isEffectPlaying(unsigned id) const;
    bool isEffectPaused(unsigned id) const;
    /// The effect's pitch; 0 for an id that is not playing or paused.
    float getEffectPitch(unsigned id) const;
    /// Effects playing or paused.
    size_t getActiveEffectCount() const;
    /// Output sources held for effects, counting ended ones not yet freed by `update`.
    size_t getEffectSourceCount() const { return m_effects.size(); }
    bool isEffectLoaded(const std::string& path) const { return m_effectSounds.contains(path); }
    /// True once `path` was checked by a preload or a play, until released.
    bool isBackgroundMusicLoaded(const std::string& path) const { return m_musicLengths.contains(path); }
    /// The last plays (at most kPlayHistorySize), oldest first.
    const std::deque<PlayRecord>& getPlayHistory() const { return m_playHistory; }
    void clearPlayHistory() { m_playHistory.clear(); }

    static constexpr size_t kPlayHistorySize = 256;

    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

private:
    struct Effect
    {
        std::string path;
        unsigned source = 0;
        float pitch = 1.0f;
        bool loop = false;
        bool paused = false;
    };

    explicit AudioEngine(std::unique_ptr<AudioBackend> backend);

    /// Decodes `path` into a buffer; 0 with a log line when it cannot.
    unsigned loadBuffer(const std::string& path);
    bool startMusic(const std::string& path, bool loop);
    void releaseMusicOutput();
    unsigned loadEffect(const std::string& path);
    bool hasEnded(const Effect& effect) const;
    Effect* findLiveEffect(unsigned id);
    const Effect* findLiveEffect(unsigned id) const;
    void releaseEffect(std::map<unsigned, Effect>::iterator it);
    void reapEndedEffects();
    unsigned nextEffectId();
    void record(const std::string& path, bool music, bool loop);

    static AudioEngine* m_instance;
    static bool s_forceSilent;
    static std::future<std::unique_ptr<AudioBackend>> s_deviceAhead;

    std::unique_ptr<AudioBackend> m_backend;
    bool m_silent = false;

    std::unordered_map<std::string, double> m_musicLengths; ///< checked tracks: path to seconds
    std::string m_musicPath;
    unsigned m_musicSource = 0;
    std::unique_ptr<MusicStream> m_musicStream; ///< the playing track, on a device
    unsigned m_musicSilence = 0;                ///< the playing track's length, on the silent output
    bool m_musicPaused = false;
    bool m_musicStarted = false;
    float m_musicVolume = 1.0f;

    std::unordered_map<std::string, unsigned> m_effectSounds; ///< path to buffer
    std::unordered_set<std::string> m_brokenEffects;
    std::map<unsigned, Effect> m_effects;
    unsigned m_lastEffectId = 0;
    float m_effectsVolume = 1.0f;

    std::deque<PlayRecord> m_playHistory;
};

} // namespace eng
