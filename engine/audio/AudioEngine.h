#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
/// once and cached until `unloadEffect`; every `playEffect` gets a source of its own and a new
/// id. An effect that ends on its own gives its source back in `update` (the frame loop calls
/// `updateIfRunning` once a frame) and, failing that, at the next `playEffect`. Sources given
/// back are kept (a few) for the next plays, so playing a loaded effect opens no file, decodes
/// nothing and, once the engine has run a while, allocates nothing. A file that cannot be read
/// or decoded logs once and then plays nothing (ids of 0) until it is unloaded.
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

    static constexpr size_t kPlayHistorySize = 256;

    /// The last plays, oldest first: a ring whose slots keep their text's storage, so
    /// recording a play allocates nothing once the ring has gone round.
    class PlayHistory
    {
    public:
        class const_iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = PlayRecord;
            using difference_type = std::ptrdiff_t;
            using pointer = const PlayRecord*;
            using reference = const PlayRecord&;

            const_iterator() = default;
            const_iterator(const PlayHistory* history, size_t index) : m_history(history), m_index(index) {}
            reference operator*() const { return (*m_history)[m_index]; }
            pointer operator->() const { return &(*m_history)[m_index]; }
            const_iterator& operator++()
            {
                ++m_index;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++m_index;
                return before;
            }
            bool operator==(const const_iterator& other) const = default;

        private:
            const PlayHistory* m_history = nullptr;
            size_t m_index = 0;
        };

        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        /// The `i`-th oldest play kept.
        const PlayRecord& operator[](size_t i) const { return m_slots[(m_first + i) % kPlayHistorySize]; }
        const PlayRecord& front() const { return (*this)[0]; }
        const PlayRecord& back() const { return (*this)[m_count - 1]; }
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, m_count}; }
        void clear()
        {
            m_first = 0;
            m_count = 0;
        }
        /// Appends a play, dropping the oldest when full.
        void push(std::string_view path, bool music, bool loop);

    private:
        std::array<PlayRecord, kPlayHistorySize> m_slots;
        size_t m_first = 0;
        size_t m_count = 0;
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
    bool preloadEffect(std::string_view path);
    /// Stops the effects playing `path` and frees its buffer.
    void unloadEffect(std::string_view path);
    /// Starts the effect; returns its id, or 0 when it cannot play.
    unsigned playEffect(std::string_view path, bool loop = false, float pitch = 1.0f);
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
    bool isEffectLoaded(std::string_view path) const { return m_effectSounds.find(path) != m_effectSounds.end(); }
    /// True once `path` was checked by a preload or a play, until released.
    bool isBackgroundMusicLoaded(const std::string& path) const { return m_musicLengths.contains(path); }
    /// The last plays (at most kPlayHistorySize), oldest first.
    const PlayHistory& getPlayHistory() const { return m_playHistory; }
    void clearPlayHistory() { m_playHistory.clear(); }
    /// Sources of ended or stopped effects kept for the next plays (at most kIdleSourceLimit).
    size_t getIdleSourceCount() const { return m_idleSources.size(); }

    /// Idle sources kept at most; more are given back to the output.
    static constexpr size_t kIdleSourceLimit = 8;

    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

private:
    struct Effect
    {
        unsigned id = 0;
        unsigned buffer = 0; ///< the loaded sound it plays, which names its file
        unsigned source = 0;
        float pitch = 1.0f;
        bool loop = false;
        bool paused = false;
    };

    /// Hashes any text form, so a lookup by a literal or a view builds no string.
    struct PathHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    template <class Value> using PathMap = std::unordered_map<std::string, Value, PathHash, std::equal_to<>>;
    using PathSet = std::unordered_set<std::string, PathHash, std::equal_to<>>;

    explicit AudioEngine(std::unique_ptr<AudioBackend> backend);

    /// Decodes `path` into a buffer; 0 with a log line when it cannot.
    unsigned loadBuffer(const std::string& path);
    bool startMusic(const std::string& path, bool loop);
    void releaseMusicOutput();
    unsigned loadEffect(std::string_view path);
    bool hasEnded(const Effect& effect) const;
    /// The effect with `id`, or m_effects.end().
    std::vector<Effect>::iterator findEffect(unsigned id);
    std::vector<Effect>::const_iterator findEffect(unsigned id) const;
    Effect* findLiveEffect(unsigned id);
    const Effect* findLiveEffect(unsigned id) const;
    /// Stops the effect and keeps its source for a later play (or frees it past the limit).
    void releaseEffect(std::vector<Effect>::iterator it);
    /// Releases every effect `doomed` picks.
    template <class Pred> void releaseEffectsIf(Pred doomed);
    void reapEndedEffects();
    /// A kept source, else a new one; 0 when the output has none.
    unsigned takeSource();
    void destroyIdleSources();
    unsigned nextEffectId();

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

    PathMap<unsigned> m_effectSounds; ///< path to buffer
    PathSet m_brokenEffects;
    std::vector<Effect> m_effects;      ///< playing, paused or ended but not yet released
    std::vector<unsigned> m_idleSources; ///< stopped sources kept for the next plays
    unsigned m_lastEffectId = 0;
    float m_effectsVolume = 1.0f;

    PlayHistory m_playHistory;
};

} // namespace eng
