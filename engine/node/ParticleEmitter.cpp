/*
 * Simulates and draws particles as a scene node. update ages the particles, drops the dead ones,
 * turns elapsed time into new ones through emit and leaves the scheduler once the emitter is
 * finished. A particle stores its start state and rates of change, and positionOf and draw work
 * out its place, size and colour from its age. The position formula reads the gravity in m_config
 * and the frame time in m_stepTime, so rebaseParticles must run before either changes while
 * particles are kept.
 */
#include "node/ParticleEmitter.h"

#include "render/TexCoords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng
{

// ---------------------------------------------------------------------------------------
// ParticleRandom

void ParticleRandom::setSeed(uint64_t seed)
{
    // splitmix64 spreads small seeds over the state and never yields the dead state 0.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The mixing steps are reversible, so exactly one seed ends at 0 and needs this replacement;
    // from 0 the shifts in next01 would give 0 for ever.
    m_state = z != 0 ? z : 0x2545F4914F6CDD1Dull;
}

float ParticleRandom::next01()
{
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const uint64_t value = m_state * 0x2545F4914F6CDD1Dull;
    // A float holds 24 significant bits, so the top 24 bits convert exactly and the largest
    // result, 16777215 / 16777216, stays below 1. More bits could round up to 1.
    return static_cast<float>(value >> 40) / static_cast<float>(1u << 24);
}

// ---------------------------------------------------------------------------------------
// ParticleEmitter

uint64_t ParticleEmitter::s_nCreated = 0;

namespace
{

Color4F varied(const Color4F& base, const Color4F& variance, ParticleRandom& random)
{
    auto channel = [&](float value, float spread) { return std::clamp(value + spread * random.nextSigned(), 0.0f, 1.0f); };
    // Braced initialisers run left to right, so the channels draw their random numbers in the
    // order r, g, b, a, even where the variance is 0.
    return {channel(base.r, variance.r), channel(base.g, variance.g), channel(base.b, variance.b),
            channel(base.a, variance.a)};
}

uint8_t toByte(float unit, uint8_t scale)
{
    // The scale is the node's displayed colour or opacity: 0.5 with a scale of 200 gives 100.
    // Clamping first keeps the cast from wrapping.
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * static_cast<float>(scale)));
}

} // namespace

ParticleEmitter* ParticleEmitter::create(const ParticleConfig& config, Texture2D* texture)
{
    return createAutoreleased<ParticleEmitter>(config, texture);
}

bool ParticleEmitter::init()
{
    return init(ParticleConfig(), nullptr);
}

bool ParticleEmitter::init(const ParticleConfig& config, Texture2D* texture)
{
    if (!Node::init())
    {
        return false;
    }
    // The counter is shared by all emitters, so the first gets seed 1, the next seed 2.
    setRandomSeed(++s_nCreated);
    m_config = config;
    m_texture = texture;
    resetSystem();
    return true;
}

void ParticleEmitter::setTexture(Texture2D* texture)
{
    m_texture = texture;
    // An earlier rectangle stays stored, but draw ignores it while this flag is set.
    m_wholeTexture = true;
}

void ParticleEmitter::setTexture(Texture2D* texture, const Rect& rect)
{
    m_texture = texture;
    m_wholeTexture = false;
    m_pictureRect = rect;
}

void ParticleEmitter::setConfig(const ParticleConfig& config)
{
    const bool spaceChanged = config.positionType != m_config.positionType;
    if (!spaceChanged && !(config.gravity == m_config.gravity))
    {
        // Has to come before m_config is replaced, because positionOf and velocityOf read the old
        // gravity from it. Life, size and colour rates were fixed at emission and do not follow
        // the new configuration.
        rebaseParticles();
    }
    m_config = config;
    if (spaceChanged)
    {
        m_particles.clear();
    }
}

void ParticleEmitter::setPositionType(ParticlePositionType type)
{
    if (type != m_config.positionType)
    {
        // Positions kept so far belong to the other space.
        m_particles.clear();
        m_config.positionType = type;
    }
}

size_t ParticleEmitter::getMaxParticles() const
{
    if (m_config.maxParticles > 0)
    {
        return m_config.maxParticles;
    }
    // A negative variance spreads as far as a positive one, hence the absolute value. Rate 10,
    // life 1 and variance 0.5 give ceil(15) + 1 = 16.
    const float longestLife = m_config.life + std::fabs(m_config.lifeVariance);
    const float bound = std::ceil(std::max(0.0f, m_config.emissionRate) * std::max(0.0f, longestLife));
    // The cap comes before the cast, since converting a float too large for size_t is undefined.
    // The added 1 leaves room for a particle even at rate 0.
    return static_cast<size_t>(std::min(bound, 100000.0f)) + 1;
}

void ParticleEmitter::resetSystem()
{
    // The random source is not reset, so a restart continues its sequence unless setRandomSeed is
    // called too.
    m_particles.clear();
    m_elapsed = 0.0f;
    m_emitCarry = 0.0f;
    m_active = true;
    if (m_running)
    {
        scheduleUpdate(); // an idle emitter had left the scheduler
    }
}

void ParticleEmitter::stopSystem()
{
    // If no particle is alive, the next update finds the emitter finished.
    m_active = false;
    m_emitCarry = 0.0f;
}

void ParticleEmitter::onEnter()
{
    Node::onEnter();
    // Again on every entry: removal with cleanup drops the schedule.
    scheduleUpdate();
}

void ParticleEmitter::update(float dt)
{
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(dt > 0.0f))
    {
        return;
    }
    if (m_stepTime != dt && !m_particles.empty())
    {
        rebaseParticles(); // the steps so far were of the old frame time
    }
    // Set only after the rebase, which still needs the old step, and before ageing, so that the
    // new time counts in steps of the new length.
    m_stepTime = dt;
    for (size_t i = 0; i < m_particles.size();)
    {
        Particle& particle = m_particles[i];
        particle.age += dt;
        if (particle.age >= particle.life)
        {
            // The last particle fills the gap, which avoids shifting the rest but changes the
            // drawing order. The index stays where it is because the moved particle has not been
            // aged in this update yet.
            particle = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        ++i;
    }

    if (m_active)
    {
        // Only the part of this frame that lies inside the duration emits.
        float emitTime = dt;
        if (m_config.duration >= 0.0f)
        {
            // With duration 1, 0.95 elapsed and dt 0.1, only 0.05 s emits. The lower bound covers
            // a duration that was shortened below the elapsed time.
            emitTime = std::clamp(m_config.duration - m_elapsed, 0.0f, dt);
        }
        m_elapsed += dt;
        if (m_config.emissionRate > 0.0f)
        {
            // The fraction is carried between frames: at rate 30 and dt 0.05 the first frame makes
            // 1.5, emits one and keeps 0.5, and the second reaches 2 and emits two.
            m_emitCarry += emitTime * m_config.emissionRate;
            const AffineTransform toStorage = m_config.positionType == ParticlePositionType::Free
                                                  ? nodeToParentTransform()
                                                  : AffineTransform::identity();
            const size_t limit = getMaxParticles();
            while (m_emitCarry >= 1.0f)
            {
                m_emitCarry -= 1.0f;
                // At the limit the carry is still used up, so surplus particles are dropped
                // instead of bursting out when room appears.
                if (m_particles.size() < limit)
                {
                    emit(toStorage);
                }
            }
        }
        // Stands outside the rate check so that an emitter with rate 0 also ends on time.
        if (m_config.duration >= 0.0f && m_elapsed >= m_config.duration)
        {
            stopSystem();
        }
    }
    if (isFinished())
    {
        // This may detach the node from its parent; the retain inside keeps the object valid for
        // the call that follows.
        finish();
        // Idle until reset: nothing left to move or emit, so no update until then.
        unscheduleUpdate();
    }
}

void ParticleEmitter::emit(const AffineTransform& toStorage)
{
    const ParticleConfig& c = m_config;
    const float life = c.life + c.lifeVariance * m_random.nextSigned();
    // A variance larger than the life can give zero or less. Skipping such a particle also
    // protects the divisions by life below.
    if (!(life > 0.0f))
    {
        return;
    }
    const Vec2 offset(c.positionVariance.x * m_random.nextSigned(), c.positionVariance.y * m_random.nextSigned());
    const float radians = (c.angle + c.angleVariance * m_random.nextSigned()) * std::numbers::pi_v<float> / 180.0f;
    const float speed = c.speed + c.speedVariance * m_random.nextSigned();
    const Vec2 local(std::cos(radians) * speed, std::sin(radians) * speed);

    Particle particle;
    particle.origin = toStorage.apply(offset);
    particle.originAge = 0.0f;
    // Uses only the linear part of the transform: a velocity turns and scales with the emitter but
    // must not pick up its translation, as the origin does.
    particle.velocity = Vec2(toStorage.a * local.x + toStorage.c * local.y, toStorage.b * local.x + toStorage.d * local.y);
    particle.age = 0.0f;
    particle.life = life;
    particle.size = std::max(0.0f, c.startSize + c.startSizeVariance * m_random.nextSigned());
    // A negative configured end size makes the delta 0 and draws no random number, so the later
    // draws shift in the sequence.
    const float endSize =
        c.endSize < 0.0f ? particle.size : std::max(0.0f, c.endSize + c.endSizeVariance * m_random.nextSigned());
    // Shrinking from 8 to 2 over 3 seconds gives -2 per second.
    particle.sizeDelta = (endSize - particle.size) / life;
    particle.color = varied(c.startColor, c.startColorVariance, m_random);
    const Color4F end = varied(c.endColor, c.endColorVariance, m_random);
    particle.colorDelta = {(end.r - particle.color.r) / life, (end.g - particle.color.g) / life,
                           (end.b - particle.color.b) / life, (end.a - particle.color.a) / life};
    m_particles.push_back(particle);
}

Vec2 ParticleEmitter::velocityOf(const Particle& particle) const
{
    return particle.velocity + m_config.gravity * (particle.age - particle.originAge);
}

Vec2 ParticleEmitter::positionOf(const Particle& particle) const
{
    // Each step adds gravity to the velocity and then the velocity to the position: after
    // n steps of h the position is origin + v n h + g h² n (n + 1) / 2, with t = n h.
    const float t = particle.age - particle.originAge;
    // With velocity 50 up, gravity -10, steps of 0.1 and t = 1 the height is 50 - 10 * 0.55 =
    // 44.5, the same as summing ten steps at speeds 49 down to 40.
    return particle.origin + particle.velocity * t + m_config.gravity * (0.5f * t * (t + m_stepTime));
}

void ParticleEmitter::rebaseParticles()
{
    for (Particle& particle : m_particles)
    {
        // Taken before the velocity is overwritten, since positionOf needs the old one. The age
        // itself stays, so lifetime, size and colour carry on undisturbed.
        const Vec2 position = positionOf(particle);
        particle.velocity = velocityOf(particle);
        particle.origin = position;
        particle.originAge = particle.age;
    }
}

void ParticleEmitter::finish()
{
    if (!m_autoRemoveOnFinish || !m_parent)
    {
        return;
    }
    // Keep this object alive until the end of the frame: the scheduler is still inside
    // this node's update.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
}

void ParticleEmitter::draw(Renderer& renderer, const AffineTransform& transform)
{
    if (m_particles.empty())
    {
        return;
    }
    // Free particles are kept in the parent's space: undo this node's own transform.
    const AffineTransform toWorld = m_config.positionType == ParticlePositionType::Free
                                        ? nodeToParentTransform().inverted().concat(transform)
                                        : transform;
    // The picture's texture coordinates (v = 0 on its top row).
    const auto [u0, u1, vTop, vBottom] = m_wholeTexture ? TexCoords() : TexCoords::of(m_texture.get(), m_pictureRect);
    // Corners run bottom left, bottom right, top left, top right; both coordinate arrays and the
    // positions below must keep this order.
    const float cornerU[4] = {u0, u1, u0, u1};
    const float cornerV[4] = {vBottom, vBottom, vTop, vTop};
    m_vertices.resize(m_particles.size() * 4);
    Vertex* out = m_vertices.data();
    for (const Particle& particle : m_particles)
    {
        const float age = particle.age;
        // The particle's age, not the time since originAge, drives size and colour, so a rebase
        // does not disturb them.
        const float half = std::max(0.0f, particle.size + particle.sizeDelta * age) * 0.5f;
        const Color4F c{particle.color.r + particle.colorDelta.r * age, particle.color.g + particle.colorDelta.g * age,
                        particle.color.b + particle.colorDelta.b * age, particle.color.a + particle.colorDelta.a * age};
        const Color4B color{toByte(c.r, m_displayedColor.r), toByte(c.g, m_displayedColor.g),
                            toByte(c.b, m_displayedColor.b), toByte(c.a, m_displayedOpacity)};
        const Vec2 p = positionOf(particle);
        const Vec2 corners[4] = {{p.x - half, p.y - half}, {p.x + half, p.y - half}, {p.x - half, p.y + half},
                                 {p.x + half, p.y + half}};
        for (int corner = 0; corner < 4; ++corner)
        {
            // The squares are upright in the storage space, so relative ones turn and scale with
            // the emitter while free ones follow only the parent.
            const Vec2 world = toWorld.apply(corners[corner]);
            *out++ = Vertex{world.x, world.y, cornerU[corner], cornerV[corner], color};
        }
    }
    // The count is in quads, not vertices.
    renderer.drawQuads(m_texture.get(), m_vertices.data(), m_particles.size());
}

} // namespace eng
