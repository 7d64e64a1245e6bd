/*
 * Plays one background track and overlapping sound effects through an AudioBackend: an OpenAL
 * device or, when none opens or silence is forced, an output that only keeps time. Music has one
 * source of its own, fed by a stream on a device and by a silent buffer of the track's length
 * otherwise. Effects are decoded whole into one buffer per path, and their sources go back to a
 * small idle pool when a sound ends or is stopped. Regular calls to update keep the stream going
 * and collect ended effects. Throughout, sources are let go before the buffers they may hold.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioBackend.h"
#include "audio/Mp3Decoder.h"
#include "audio/MusicStream.h"
#include "base/Log.h"

#include <algorithm>
#include <cmath>

namespace eng
{

AudioEngine* AudioEngine::m_instance = nullptr;
bool AudioEngine::s_forceSilent = false;
// Valid from openDeviceAhead until getInstance or end takes the result with get().
std::future<std::unique_ptr<AudioBackend>> AudioEngine::s_deviceAhead;

namespace
{

// NaN and infinities become 0, since std::clamp would pass NaN through; 1.5 becomes 1.
float clampVolume(float volume)
{
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

bool isValidPitch(float pitch)
{
    return std::isfinite(pitch) && pitch > 0.0f;
}

} // namespace

AudioEngine* AudioEngine::getInstance()
{
    if (!m_instance)
    {
        // Asked before get(), which waits for the opening thread and leaves the future invalid. A
        // device opened ahead that came back null is not tried again; the silent output takes
        // over.
        const bool openedAhead = s_deviceAhead.valid();
        std::unique_ptr<AudioBackend> backend = openedAhead ? s_deviceAhead.get() : nullptr;
        if (s_forceSilent)
        {
            // Silence may have been forced after the device was opened ahead, so that device is
            // closed here.
            backend.reset();
        }
        else if (!openedAhead)
        {
            backend = createOpenALAudioBackend();
        }
        m_instance = new AudioEngine(backend ? std::move(backend) : createSilentAudioBackend());
    }
    return m_instance;
}

void AudioEngine::end()
{
    if (s_deviceAhead.valid())
    {
        s_deviceAhead.get(); // a device nobody took closes here, not at exit
    }
    delete m_instance;
    m_instance = nullptr;
}

void AudioEngine::openDeviceAhead()
{
    // One attempt at a time: assigning over a pending std::async future would block until the
    // earlier one finished.
    if (!m_instance && !s_forceSilent && !s_deviceAhead.valid())
    {
        s_deviceAhead = std::async(std::launch::async, &createOpenALAudioBackend);
    }
}

// Read only when an instance is created or a device opened ahead; a running engine keeps its
// output until end().
void AudioEngine::setForceSilent(bool silent)
{
    s_forceSilent = silent;
}

void AudioEngine::updateIfRunning()
{
    if (m_instance)
    {
        m_instance->update();
    }
}

// m_silent is worked out from m_backend, so m_backend must stay declared before it in the class.
AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend)
    : m_backend(std::move(backend)), m_silent(std::string(m_backend->getName()) == "silent")
{
}

AudioEngine::~AudioEngine()
{
    // The order matters: stopAllEffects may park sources in the idle pool, so the pool is emptied
    // after it, and the effect buffers go last, when no source can hold them.
    stopAllEffects();
    destroyIdleSources();
    stopBackgroundMusic(true);
    if (m_musicSource != 0)
    {
        m_backend->destroySource(m_musicSource);
    }
    for (const auto& [path, buffer] : m_effectSounds)
    {
        m_backend->destroyBuffer(buffer);
    }
}

bool AudioEngine::isSilent() const
{
    return m_silent;
}

const char* AudioEngine::getBackendName() const
{
    return m_backend->getName();
}

unsigned AudioEngine::loadBuffer(const std::string& path)
{
    const PcmData pcm = Mp3Decoder::decodeFile(path);
    if (pcm.empty())
    {
        eng::log("AudioEngine: cannot load %s", path.c_str());
        return 0;
    }
    return m_backend->createBuffer(pcm);
}

void AudioEngine::PlayHistory::push(std::string_view path, bool music, bool loop)
{
    // Ring buffer: the slot is computed before m_first moves. With a size of 4, m_first 1 and a
    // count of 4, the slot is (1 + 4) % 4 = 1, the oldest record, which is overwritten while
    // m_first moves on to 2.
    size_t slot = (m_first + m_count) % kPlayHistorySize;
    if (m_count == kPlayHistorySize)
    {
        m_first = (m_first + 1) % kPlayHistorySize;
    }
    else
    {
        ++m_count;
    }
    PlayRecord& record = m_slots[slot];
    record.path.assign(path); // keeps the slot's storage when the text fits
    record.music = music;
    record.loop = loop;
}

// ---- Background music ----

bool AudioEngine::preloadBackgroundMusic(const std::string& path)
{
    if (m_musicLengths.contains(path))
    {
        return true;
    }
    const std::unique_ptr<Mp3Stream> file = Mp3Stream::open(path);
    if (!file)
    {
        eng::log("AudioEngine: cannot load %s", path.c_str());
        return false;
    }
    // Only the length is kept; the opened file closes on return.
    m_musicLengths[path] = file->getLengthSeconds();
    return true;
}

// Expects the previous output to be released already. In silent mode the path must also be in
// m_musicLengths, because operator[] would otherwise insert a length of 0.
bool AudioEngine::startMusic(const std::string& path, bool loop)
{
    if (m_musicSource == 0)
    {
        // Created on first use and then reused for every track until the engine is destroyed.
        m_musicSource = m_backend->createSource();
    }
    if (m_musicSource == 0)
    {
        return false;
    }
    // Set before the stream starts, because playQueue takes no gain and keeps the one the source
    // has.
    m_backend->setGain(m_musicSource, m_musicVolume);
    if (!m_silent)
    {
        m_musicStream = MusicStream::start(*m_backend, m_musicSource, path, loop);
        if (m_musicStream)
        {
            m_musicLengths[path] = m_musicStream->getLengthSeconds(); // checked by opening it
        }
        return m_musicStream != nullptr;
    }
    // Nothing to hear: keep time with a stand-in of the track's length instead of decoding it.
    m_musicSilence = m_backend->createSilenceBuffer(m_musicLengths[path]);
    return m_musicSilence != 0 && m_backend->play(m_musicSource, m_musicSilence, loop, m_musicVolume, 1.0f);
}

void AudioEngine::releaseMusicOutput()
{
    m_musicStream.reset();
    if (m_musicSilence != 0)
    {
        // The source has to let go of the silent buffer before the buffer can be destroyed.
        m_backend->stop(m_musicSource);
        m_backend->destroyBuffer(m_musicSilence);
        m_musicSilence = 0;
    }
}

bool AudioEngine::playBackgroundMusic(const std::string& path, bool loop)
{
    // A track already playing goes on undisturbed, even if loop differs this time. A paused one
    // does not count as playing, so it starts again from the beginning.
    if (path == m_musicPath && isBackgroundMusicPlaying())
    {
        return true;
    }
    stopBackgroundMusic(false);
    // The silent output times the track by the length the check reads. A device's stream
    // opens the file itself: checking it first would open and parse it twice at every start.
    if (m_silent && !preloadBackgroundMusic(path))
    {
        return false;
    }
    if (!startMusic(path, loop))
    {
        // Drops whatever startMusic got hold of before failing. The path and flags were already
        // cleared by the stop above, so the engine is left with no music.
        releaseMusicOutput();
        eng::log("AudioEngine: cannot play music %s", path.c_str());
        return false;
    }
    m_musicPath = path;
    m_musicStarted = true;
    m_musicPaused = false;
    m_playHistory.push(path, true, loop);
    return true;
}

void AudioEngine::stopBackgroundMusic(bool releaseData)
{
    if (m_musicStarted)
    {
        m_backend->stop(m_musicSource);
    }
    releaseMusicOutput();
    if (releaseData)
    {
        // Must come before the path is cleared, as the path is the key. Without releaseData the
        // length stays known for the next silent start.
        m_musicLengths.erase(m_musicPath);
    }
    m_musicPath.clear();
    m_musicStarted = false;
    m_musicPaused = false;
}

void AudioEngine::pauseBackgroundMusic()
{
    if (isBackgroundMusicPlaying())
    {
        m_backend->pause(m_musicSource);
        m_musicPaused = true;
    }
}

void AudioEngine::resumeBackgroundMusic()
{
    if (m_musicStarted && m_musicPaused)
    {
        m_backend->resume(m_musicSource);
        m_musicPaused = false;
    }
}

bool AudioEngine::isBackgroundMusicPlaying() const
{
    if (!m_musicStarted || m_musicPaused)
    {
        return false;
    }
    // A stream that ran dry for a moment is still playing; the next update restarts it.
    return m_musicStream ? !m_musicStream->hasEnded() : !m_backend->isStopped(m_musicSource);
}

bool AudioEngine::isBackgroundMusicPaused() const
{
    return m_musicStarted && m_musicPaused;
}

void AudioEngine::setBackgroundMusicVolume(float volume)
{
    m_musicVolume = clampVolume(volume);
    if (m_musicSource != 0)
    {
        // With no source yet the volume is just remembered; startMusic applies it.
        m_backend->setGain(m_musicSource, m_musicVolume);
    }
}

// ---- Effects ----

unsigned AudioEngine::loadEffect(std::string_view path)
{
    const auto it = m_effectSounds.find(path);
    if (it != m_effectSounds.end())
    {
        return it->second;
    }
    if (m_brokenEffects.find(path) != m_brokenEffects.end())
    {
        return 0;
    }
    std::string file(path);
    const unsigned buffer = loadBuffer(file);
    if (buffer == 0)
    {
        // Remembered so that a sound played every frame does not reread and relog each time.
        m_brokenEffects.insert(std::move(file));
        return 0;
    }
    m_effectSounds.emplace(std::move(file), buffer);
    return buffer;
}

bool AudioEngine::preloadEffect(std::string_view path)
{
    return loadEffect(path) != 0;
}

void AudioEngine::unloadEffect(std::string_view path)
{
    // Forgetting a failed load lets the next play try the file again.
    if (const auto broken = m_brokenEffects.find(path); broken != m_brokenEffects.end())
    {
        m_brokenEffects.erase(broken);
    }
    const auto sound = m_effectSounds.find(path);
    if (sound == m_effectSounds.end())
    {
        return;
    }
    // Playing effects are released first, which may park their sources in the idle pool; the pool
    // is emptied next, and only then is the buffer destroyed.
    const unsigned buffer = sound->second;
    releaseEffectsIf([buffer](const Effect& effect) { return effect.buffer == buffer; });
    // A kept source may still hold the buffer, and an output cannot free a buffer in use.
    destroyIdleSources();
    m_backend->destroyBuffer(buffer);
    m_effectSounds.erase(sound);
}

unsigned AudioEngine::nextEffectId()
{
    // Skips 0, which playEffect returns for failure, when the counter wraps, and skips ids still
    // held by long-running effects.
    do
    {
        ++m_lastEffectId;
    } while (m_lastEffectId == 0 || findEffect(m_lastEffectId) != m_effects.end());
    return m_lastEffectId;
}

unsigned AudioEngine::takeSource()
{
    if (m_idleSources.empty())
    {
        return m_backend->createSource();
    }
    const unsigned source = m_idleSources.back();
    m_idleSources.pop_back();
    return source;
}

void AudioEngine::destroyIdleSources()
{
    for (const unsigned source : m_idleSources)
    {
        m_backend->destroySource(source);
    }
    m_idleSources.clear();
}

unsigned AudioEngine::playEffect(std::string_view path, bool loop, float pitch)
{
    // Done first so that the sources of ended sounds are in the pool when takeSource looks for
    // one.
    reapEndedEffects();
    if (!isValidPitch(pitch))
    {
        eng::log("AudioEngine: pitch %f for %.*s is not positive, using 1", static_cast<double>(pitch),
                 static_cast<int>(path.size()), path.data());
        pitch = 1.0f;
    }
    const unsigned buffer = loadEffect(path);
    if (buffer == 0)
    {
        return 0;
    }
    const unsigned source = takeSource();
    if (source == 0)
    {
        return 0;
    }
    if (!m_backend->play(source, buffer, loop, m_effectsVolume, pitch))
    {
        eng::log("AudioEngine: cannot play effect %.*s", static_cast<int>(path.size()), path.data());
        // A source that failed to play is destroyed, not put back in the pool.
        m_backend->destroySource(source);
        return 0;
    }
    const unsigned id = nextEffectId();
    m_effects.push_back(Effect{id, buffer, source, pitch, loop, false});
    m_playHistory.push(path, false, loop);
    return id;
}

bool AudioEngine::hasEnded(const Effect& effect) const
{
    // The backend's answer is defined only for unpaused sources, so a paused effect counts as
    // live.
    return !effect.paused && m_backend->isStopped(effect.source);
}

std::vector<AudioEngine::Effect>::iterator AudioEngine::findEffect(unsigned id)
{
    return std::find_if(m_effects.begin(), m_effects.end(), [id](const Effect& effect) { return effect.id == id; });
}

std::vector<AudioEngine::Effect>::const_iterator AudioEngine::findEffect(unsigned id) const
{
    return std::find_if(m_effects.begin(), m_effects.end(), [id](const Effect& effect) { return effect.id == id; });
}

// Also releases an effect found to have ended, which changes m_effects. The pointer returned holds
// only until effects are next added or removed.
AudioEngine::Effect* AudioEngine::findLiveEffect(unsigned id)
{
    const auto it = findEffect(id);
    if (it == m_effects.end())
    {
        return nullptr;
    }
    if (hasEnded(*it))
    {
        releaseEffect(it);
        return nullptr;
    }
    return &*it;
}

// Cannot release from a const call, so an ended effect is only reported as missing and waits for
// the next reap.
const AudioEngine::Effect* AudioEngine::findLiveEffect(unsigned id) const
{
    const auto it = findEffect(id);
    return it == m_effects.end() || hasEnded(*it) ? nullptr : &*it;
}

void AudioEngine::releaseEffect(std::vector<Effect>::iterator it)
{
    // Copied out first, because erasing invalidates the iterator; callers must not use theirs
    // afterwards either.
    const unsigned source = it->source;
    m_effects.erase(it);
    if (m_idleSources.size() < kIdleSourceLimit)
    {
        // A looping or unfinished sound would otherwise keep playing from the pool.
        m_backend->stop(source);
        m_idleSources.push_back(source);
    }
    else
    {
        m_backend->destroySource(source);
    }
}

template <class Pred> void AudioEngine::releaseEffectsIf(Pred doomed)
{
    for (size_t i = 0; i < m_effects.size();)
    {
        if (doomed(m_effects[i]))
        {
            // Erasing shifts the next effect into slot i, so i stays put: with slot 0 of three
            // released, the old slot 1 is tested next at 0.
            releaseEffect(m_effects.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

void AudioEngine::reapEndedEffects()
{
    releaseEffectsIf([this](const Effect& effect) { return hasEnded(effect); });
}

void AudioEngine::update()
{
    // A paused stream is left alone. The silent output has no stream, so there only effects are
    // handled.
    if (m_musicStream && !m_musicPaused)
    {
        m_musicStream->update();
    }
    reapEndedEffects();
}

void AudioEngine::stopEffect(unsigned id)
{
    const auto it = findEffect(id);
    if (it != m_effects.end())
    {
        releaseEffect(it);
    }
}

void AudioEngine::pauseEffect(unsigned id)
{
    Effect* effect = findLiveEffect(id);
    if (effect && !effect->paused)
    {
        m_backend->pause(effect->source);
        effect->paused = true;
    }
}

void AudioEngine::resumeEffect(unsigned id)
{
    Effect* effect = findLiveEffect(id);
    if (effect && effect->paused)
    {
        m_backend->resume(effect->source);
        effect->paused = false;
    }
}

void AudioEngine::pauseAllEffects()
{
    // An ended effect marked as paused would no longer count as ended, and would keep its source
    // until resumed or stopped.
    reapEndedEffects();
    for (Effect& effect : m_effects)
    {
        if (!effect.paused)
        {
            m_backend->pause(effect.source);
            effect.paused = true;
        }
    }
}

void AudioEngine::resumeAllEffects()
{
    for (Effect& effect : m_effects)
    {
        if (effect.paused)
        {
            m_backend->resume(effect.source);
            effect.paused = false;
        }
    }
}

void AudioEngine::stopAllEffects()
{
    while (!m_effects.empty())
    {
        // Taken from the back, so no remaining effect has to be moved.
        releaseEffect(m_effects.end() - 1);
    }
}

void AudioEngine::setEffectsVolume(float volume)
{
    m_effectsVolume = clampVolume(volume);
    // Paused effects are included, so they resume at the new volume.
    for (const Effect& effect : m_effects)
    {
        m_backend->setGain(effect.source, m_effectsVolume);
    }
}

bool AudioEngine::setEffectPitch(unsigned id, float pitch)
{
    Effect* effect = findLiveEffect(id);
    // A bad pitch is refused here and the old one kept, whereas playEffect falls back to 1.
    if (!effect || !isValidPitch(pitch))
    {
        return false;
    }
    m_backend->setPitch(effect->source, pitch);
    effect->pitch = pitch;
    return true;
}

// ---- State ----

bool AudioEngine::isEffectPlaying(unsigned id) const
{
    const Effect* effect = findLiveEffect(id);
    return effect && !effect->paused;
}

bool AudioEngine::isEffectPaused(unsigned id) const
{
    const Effect* effect = findLiveEffect(id);
    return effect && effect->paused;
}

float AudioEngine::getEffectPitch(unsigned id) const
{
    const Effect* effect = findLiveEffect(id);
    // 0 is never a valid pitch, so it marks an effect that is unknown or over.
    return effect ? effect->pitch : 0.0f;
}

size_t AudioEngine::getActiveEffectCount() const
{
    // Paused effects count; ended ones not yet reaped do not.
    return static_cast<size_t>(
        std::count_if(m_effects.begin(), m_effects.end(), [this](const Effect& effect) { return !hasEnded(effect); }));
}

} // namespace eng
