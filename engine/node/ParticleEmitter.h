#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Node.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

#include <cstdint>
#include <vector>

namespace eng
{

/// Where living particles are kept.
enum class ParticlePositionType
{
    /// In the emitter's parent's space: a particle stays where it was emitted when the
    /// emitter moves (wheel dirt trails behind), and moves with the parent (the world layer).
    Free,
    /// In the emitter's own space: particles move, turn and scale with the emitter.
    Relative,
};

/// What an emitter emits. "Variance" values spread a value evenly by ± that much.
struct ParticleConfig
{
    /// Particles alive at most; 0 derives the bound from the rate and the longest life.
    size_t maxParticles = 0;
    /// Particles per second.
    float emissionRate = 10.0f;
    /// Seconds the emitter emits; -1 emits without end.
    float duration = -1.0f;
    /// Seconds a particle lives.
    float life = 1.0f;
    float lifeVariance = 0.0f;
    /// Points per second.
    float speed = 50.0f;
    float speedVariance = 0.0f;
    /// Direction of travel in degrees, counter-clockwise from +x (90: up).
    float angle = 90.0f;
    float angleVariance = 0.0f;
    /// Points per second², in the space particles are kept in.
    Vec2 gravity;
    /// Spread of the emission point around the emitter's origin, points.
    Vec2 positionVariance;
    /// Side of the particle's square in points.
    float startSize = 8.0f;
    float startSizeVariance = 0.0f;
    /// A negative end size keeps the start size for the whole life.
    float endSize = -1.0f;
    float endSizeVariance = 0.0f;
    Color4F startColor;
    Color4F startColorVariance{0.0f, 0.0f, 0.0f, 0.0f};
    Color4F endColor{1.0f, 1.0f, 1.0f, 0.0f};
    Color4F endColorVariance{0.0f, 0.0f, 0.0f, 0.0f};
    ParticlePositionType positionType = ParticlePositionType::Free;
};

/// A small deterministic random source (xorshift*), so runs with the same seed look alike.
class ParticleRandom
{
public:
    explicit ParticleRandom(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    /// Uniform in [0, 1).
    float next01();
    /// Uniform in [-1, 1).
    float nextSigned() { return next01() * 2.0f - 1.0f; }

private:
    uint64_t m_state = 1;
};

/// Emits textured squares that fly, fall, shrink and fade. Runs on the node's per-frame
/// update once it is in a running scene (or when `update` is called directly). With a
/// duration it stops emitting after that many seconds; once its last particle dies it is
/// finished and, with auto-remove on, takes itself out of its parent.
class ParticleEmitter : public Node
{
public:
    /// `texture` may be null: flat-coloured squares.
    static ParticleEmitter* create(const ParticleConfig& config, Texture2D* texture = nullptr);
    bool init() override;
    bool init(const ParticleConfig& config, Texture2D* texture);

    void setConfig(const ParticleConfig& config);
    const ParticleConfig& getConfig() const { return m_config; }
    /// Particles show the whole texture.
    void setTexture(Texture2D* texture);
    /// Particles show `rect` of the texture (pixels, origin top left): a picture on a sheet.
    void setTexture(Texture2D* texture, const Rect& rect);
    Texture2D* getTexture() const { return m_texture.get(); }
    void setPositionType(ParticlePositionType type);
    void setEmissionRate(float perSecond) { m_config.emissionRate = perSecond; }
    void setDuration(float seconds) { m_config.duration = seconds; }

    /// Restarts the random sequence; emitters created one after another get different seeds.
    void setRandomSeed(uint64_t seed)
    {
        m_seed = seed;
        m_random.setSeed(seed);
    }
    /// The seed the random source started from last (set, or given at creation).
    uint64_t getRandomSeed() const { return m_seed; }

    /// Clears every particle and starts emitting again from time 0. A finished emitter
    /// takes no updates until then.
    void resetSystem();
    /// Stops emitting; living particles live out their life.
    void stopSystem();
    /// Emitting now (false after stop or once the duration is over).
    bool isActive() const { return m_active; }
    /// Not emitting and no particle left.
    bool isFinished() const { return !m_active && m_particles.empty(); }
    void setAutoRemoveOnFinish(bool remove) { m_autoRemoveOnFinish = remove; }
    bool isAutoRemoveOnFinish() const { return m_autoRemoveOnFinish; }

    size_t getParticleCount() const { return m_particles.size(); }
    /// The particle limit in force (the configured one, or the derived bound).
    size_t getMaxParticles() const;
    /// A particle's centre in the space it is kept in (see ParticlePositionType).
    Vec2 getParticlePosition(size_t index) const { return positionOf(m_particles[index]); }

    void onEnter() override;
    /// Emits for `dt` seconds and moves every particle.
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    /// A particle as it was made; where it is, its size and colour follow from its age when
    /// they are asked for (a drawn frame), so a frame's update only ages it.
    struct Particle
    {
        /// Where it was, and its velocity, at `originAge` (its emission, or the last change
        /// of gravity).
        Vec2 origin;
        Vec2 velocity;
        float originAge;
        float age;
        float life;
        float size;
        float sizeDelta; // per second
        Color4F color;
        Color4F colorDelta; // per second
    };
    /// As stepping velocity then position by frames of `m_stepTime` would have it.
    Vec2 positionOf(const Particle& particle) const;
    Vec2 velocityOf(const Particle& particle) const;
    /// Carries the particles over to a new gravity from where they are now.
    void rebaseParticles();

    void emit(const AffineTransform& toStorage);
    void finish();

    ParticleConfig m_config;
    /// The last update's frame time (the positions' steps).
    float m_stepTime = 0.0f;
    RefPtr<Texture2D> m_texture;
    bool m_wholeTexture = true;
    Rect m_pictureRect; ///< in the texture's pixels, when not the whole texture
    ParticleRandom m_random;
    uint64_t m_seed = 1;
    std::vector<Particle> m_particles;
    std::vector<Vertex> m_vertices;
    float m_elapsed = 0.0f;
    float m_emitCarry = 0.0f;
    bool m_active = true;
    bool m_autoRemoveOnFinish = false;

    static uint64_t s_nCreated;
};

} // namespace eng
