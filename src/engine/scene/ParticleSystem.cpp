// ParticleSystem: emission at maxParticles / lifespan, gravity and radius modes, auto removal.
#include "engine/scene/ParticleSystem.h"

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"
#include "engine/resource/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Simulates short-lived particles in the node's own space and draws each as one textured quad.
// Initialisation copies a config, places the node and calls resetSystem(); entering a scene then
// schedules update(), which emits through addParticle(), ages and moves what is alive, and may
// finally detach the node. addParticle() makes all the random draws and turns start and end values
// into per-second deltas, so update() only has to add delta times dt. draw() reads the particle
// list without changing it.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.f;
float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
const char* kUpdateKey = "particles";
} // namespace

Ptr<ParticleSystem> ParticleSystem::create(const std::string& plist)
{
    Ptr<ParticleSystem> p(new ParticleSystem);
    if (!p->initWithFile(plist)) return nullptr;
    return p;
}

Ptr<ParticleSystem> ParticleSystem::createWithConfig(const ParticleConfig& config)
{
    Ptr<ParticleSystem> p(new ParticleSystem);
    if (!p->initWithConfig(config)) return nullptr;
    return p;
}

ParticleSystem::ParticleSystem() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

bool ParticleSystem::initWithFile(const std::string& plist)
{
    ParticleConfig c;
    if (!c.loadFromFile(plist)) return false;
    return initWithConfig(c);
}

bool ParticleSystem::initWithConfig(const ParticleConfig& config)
{
    // The capacity must be positive: it is cast to size_t below and in update(), where a negative
    // value would become a huge limit.
    if (config.maxParticles <= 0) return false;
    m_config = config;
    // NOTE: a particle file places its emitter; callers that add the system without a position
    // (the result screen's stars) rely on this.
    setPosition(config.sourcePosition);
    m_emissionRate = config.emissionRate();
    m_particles.clear();
    m_particles.reserve(size_t(config.maxParticles));
    // A missing texture is logged by the cache; the system then still simulates, drawing nothing.
    m_texture = config.texturePath.empty() ? nullptr : Ptr<Texture2D>(TextureCache::getInstance()->addImage(config.texturePath));
    resetSystem();
    return true;
}

float ParticleSystem::random01()
{
    // xorshift32: small, fast, and reproducible across platforms.
    m_rng ^= m_rng << 13;
    m_rng ^= m_rng >> 17;
    m_rng ^= m_rng << 5;
    // The top 24 bits divided by 2^24 fit a float exactly, so the result can reach
    // 16777215/16777216 but not 1. A zero state would stay zero for good, which is why
    // setRandomSeed() swaps a zero seed for 1.
    return float(m_rng >> 8) / 16777216.f;
}

float ParticleSystem::randomMinus11() { return random01() * 2.f - 1.f; }

// Restarts emission from time zero and drops living particles at once. The generator's state is
// left alone, so a restarted system continues its random sequence instead of repeating it.
void ParticleSystem::resetSystem()
{
    m_active = true;
    m_elapsed = 0.f;
    m_emitCounter = 0.f;
    m_particles.clear();
}

// Ends emission only: living particles play out in update(), and auto removal waits for the last
// one.
void ParticleSystem::stopSystem()
{
    m_active = false;
    m_elapsed = m_config.duration;
    m_emitCounter = 0.f;
}

void ParticleSystem::onEnter()
{
    Node::onEnter();
    // The callback holds a bare this, so onExit() has to take it out under the same key. Having
    // its own key also keeps a schedule made under Node's default key from replacing it.
    schedule([this](float dt) { update(dt); }, 0.f, kUpdateKey);
}

void ParticleSystem::onExit()
{
    unschedule(kUpdateKey);
    Node::onExit();
}

// Each random draw advances the one generator, so adding, dropping or moving a draw here changes
// the particles that follow for a given seed.
void ParticleSystem::addParticle()
{
    const ParticleConfig& c = m_config;
    Particle p;
    p.timeToLive = std::max(0.f, c.particleLifespan + c.particleLifespanVariance * randomMinus11());
    p.pos = Vec2(c.sourcePositionVariance.x * randomMinus11(), c.sourcePositionVariance.y * randomMinus11());

    auto colour = [this](const Color4F& base, const Color4F& var) {
        Color4F o;
        o.r = clamp01(base.r + var.r * randomMinus11());
        o.g = clamp01(base.g + var.g * randomMinus11());
        o.b = clamp01(base.b + var.b * randomMinus11());
        o.a = clamp01(base.a + var.a * randomMinus11());
        return o;
    };
    const Color4F start = colour(c.startColor, c.startColorVariance);
    const Color4F end = colour(c.finishColor, c.finishColorVariance);
    p.color = start;
    // A lifetime clamped to zero would divide by zero below, so 1 stands in; update() removes such
    // a particle in the same step that created it.
    const float life = p.timeToLive > 0.f ? p.timeToLive : 1.f;
    p.deltaColor.r = (end.r - start.r) / life;
    p.deltaColor.g = (end.g - start.g) / life;
    p.deltaColor.b = (end.b - start.b) / life;
    p.deltaColor.a = (end.a - start.a) / life;

    const float startSize = std::max(0.f, c.startParticleSize + c.startParticleSizeVariance * randomMinus11());
    p.size = startSize;
    // A negative finish size means the particle keeps its starting size. Otherwise a start of 20
    // and an end of 5 over 3 seconds give -5 per second.
    if (c.finishParticleSize < 0.f) {
        p.deltaSize = 0.f;
    } else {
        const float endSize = std::max(0.f, c.finishParticleSize + c.finishParticleSizeVariance * randomMinus11());
        p.deltaSize = (endSize - startSize) / life;
    }
    const float rs = c.rotationStart + c.rotationStartVariance * randomMinus11();
    const float re = c.rotationEnd + c.rotationEndVariance * randomMinus11();
    p.rotation = rs;
    p.deltaRotation = (re - rs) / life;

    const float a = (c.angle + c.angleVariance * randomMinus11()) * kDegToRad;
    if (c.emitterType == ParticleConfig::EmitterType::Gravity) {
        const float speed = c.speed + c.speedVariance * randomMinus11();
        p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
        p.radialAccel = c.radialAcceleration + c.radialAccelVariance * randomMinus11();
        p.tangentialAccel = c.tangentialAcceleration + c.tangentialAccelVariance * randomMinus11();
    } else {
        const float startRadius = c.maxRadius + c.maxRadiusVariance * randomMinus11();
        p.radius = startRadius;
        // Shrinks or grows the radius to minRadius exactly over the lifetime: 100 to 0 in 2
        // seconds is -50 per second.
        p.deltaRadius = (c.minRadius - startRadius) / life;
        p.angle = a;
        p.degreesPerSecond = (c.rotatePerSecond + c.rotatePerSecondVariance * randomMinus11()) * kDegToRad;
        p.pos = Vec2(std::cos(a), std::sin(a)) * -startRadius;  // as the update places it
    }
    m_particles.push_back(p);
}

void ParticleSystem::update(float dt)
{
    if (m_active && m_emissionRate > 0.f) {
        // Despite its name this is the seconds between two particles. Time is banked only while
        // there is room, so a full system does not save up a burst. At 50 particles per second the
        // gap is 0.02, and a step of 0.05 emits two and carries 0.01 over.
        const float rate = 1.f / m_emissionRate;
        if (m_particles.size() < size_t(m_config.maxParticles)) m_emitCounter += dt;
        while (m_particles.size() < size_t(m_config.maxParticles) && m_emitCounter > rate) {
            addParticle();
            m_emitCounter -= rate;
        }
        m_elapsed += dt;
        // A negative duration never ends emission. Elapsed time counts only inside this block, so
        // an emission rate of zero holds the clock as well.
        if (m_config.duration >= 0.f && m_config.duration < m_elapsed) stopSystem();
    }

    const bool gravity = m_config.emitterType == ParticleConfig::EmitterType::Gravity;
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.f) {
            // The last particle fills the gap and i stays put, so the moved one still gets its
            // step. This avoids shifting the vector but changes the drawing order, and p must not
            // be used afterwards.
            m_particles[i] = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        if (gravity) {
            Vec2 radial;
            // The length is zero at the emitter's origin, so the division is skipped there. From
            // (3, 4) radial is (0.6, 0.8) and tangential (-0.8, 0.6), a quarter turn
            // counter-clockwise.
            if (p.pos.x != 0.f || p.pos.y != 0.f) radial = p.pos / p.pos.length();
            Vec2 tangential(-radial.y, radial.x);
            const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + m_config.gravity;
            // Velocity changes first, so the position step already uses the new velocity.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The position is rebuilt from angle and radius, on the far side of the origin: angle
            // 0 with radius 100 gives (-100, 0).
            p.pos = Vec2(std::cos(p.angle), std::sin(p.angle)) * -p.radius;
        }
        p.color.r = clamp01(p.color.r + p.deltaColor.r * dt);
        p.color.g = clamp01(p.color.g + p.deltaColor.g * dt);
        p.color.b = clamp01(p.color.b + p.deltaColor.b * dt);
        p.color.a = clamp01(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(0.f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // This has to stay the last step: once keep goes out of scope the system may be destroyed, so
    // no member can be touched after this block.
    if (!m_active && m_particles.empty() && m_autoRemove && getParent()) {
        unschedule(kUpdateKey);
        Ptr<ParticleSystem> keep(this);  // removal releases the parent's reference
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t opacity = displayedOpacity(parentOpacity);
    if (!m_texture || opacity == 0) return;
    const Rect texRect(0, 0, float(m_texture->getPixelsWide()), float(m_texture->getPixelsHigh()));
    constexpr int kGlOne = 1;
    // Only the destination factor is looked at; any value but GL_ONE draws without additive
    // blending.
    const bool additive = m_config.blendFuncDestination == kGlOne;
    for (const Particle& p : m_particles) {
        if (p.size <= 0.f) continue;
        TextureQuad q;
        q.texture = m_texture.get();
        q.textureRect = texRect;
        q.additive = additive;
        // Centred on zero, so the rotation below turns the quad about its own middle before it
        // moves to the particle's position.
        q.quad = Rect(-p.size * 0.5f, -p.size * 0.5f, p.size, p.size);
        q.color = Color3B(uint8_t(p.color.r * 255.f + 0.5f), uint8_t(p.color.g * 255.f + 0.5f),
                          uint8_t(p.color.b * 255.f + 0.5f));
        // Alpha 0.5 under a displayed opacity of 200 gives 100. Alpha is kept within 0 to 1, so
        // the rounded result cannot pass 255.
        q.opacity = uint8_t(p.color.a * float(opacity) + 0.5f);
        // Rotation is clockwise in degrees, as for nodes.
        const float r = -p.rotation * kDegToRad;
        const AffineTransform local =
            AffineTransform::make(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), p.pos.x, p.pos.y);
        renderer.drawQuad(q, concat(local, world));
    }
}

} // namespace engine
