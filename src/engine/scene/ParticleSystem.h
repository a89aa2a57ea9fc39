// Particle systems from particle property lists, simulated on the scheduler and drawn as quads.
#pragma once

#include "engine/resource/ParticleConfig.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class ParticleSystem : public Node {
public:
    struct Particle {
        Vec2 pos;    // node-local points, relative to the emitter's origin
        Vec2 dir;    // gravity mode: velocity (points/s)
        float radialAccel = 0.f, tangentialAccel = 0.f;
        float angle = 0.f, degreesPerSecond = 0.f, radius = 0.f, deltaRadius = 0.f;  // radius mode
        Color4F color, deltaColor;
        float size = 0.f, deltaSize = 0.f;
        float rotation = 0.f, deltaRotation = 0.f;
        float timeToLive = 0.f;
    };

    // Null, with one log line naming the file, when the file is missing or malformed.
    [[nodiscard]] static Ptr<ParticleSystem> create(const std::string& plist);
    [[nodiscard]] static Ptr<ParticleSystem> createWithConfig(const ParticleConfig& config);
    ParticleSystem();
    [[nodiscard]] bool initWithFile(const std::string& plist);
    [[nodiscard]] bool initWithConfig(const ParticleConfig& config);
    const char* className() const override { return "ParticleSystem"; }

    const ParticleConfig& getConfig() const { return m_config; }
    float getEmissionRate() const { return m_emissionRate; }
    void setEmissionRate(float r) { m_emissionRate = r; }
    float getDuration() const { return m_config.duration; }
    void setDuration(float d) { m_config.duration = d; }
    int getTotalParticles() const { return m_config.maxParticles; }
    size_t getParticleCount() const { return m_particles.size(); }
    const std::vector<Particle>& getParticles() const { return m_particles; }
    Texture2D* getTexture() const { return m_texture.get(); }

    // Removes the system from its parent once it has stopped emitting and every particle died.
    void setAutoRemoveOnFinish(bool on) { m_autoRemove = on; }
    bool isAutoRemoveOnFinish() const { return m_autoRemove; }
    bool isActive() const { return m_active; }
    void stopSystem();
    void resetSystem();

    // The generator is the system's own (so effects never disturb the game's random sequence);
    // the same seed gives the same particles.
    void setRandomSeed(uint32_t seed) { m_rng = seed ? seed : 1u; }

    // One simulation step; scheduled every frame while the node is running.
    void update(float dt);

    void onEnter() override;
    void onExit() override;
    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;

private:
    float random01();       // [0, 1)
    float randomMinus11();  // [-1, 1)
    void addParticle();

    ParticleConfig m_config;
    Ptr<Texture2D> m_texture;
    std::vector<Particle> m_particles;
    float m_emissionRate = 0.f;
    float m_emitCounter = 0.f;
    float m_elapsed = 0.f;
    bool m_active = true;
    bool m_autoRemove = false;
    uint32_t m_rng = 0x2545F491u;
};

// The name the game code uses.
using ParticleSystemQuad = ParticleSystem;

} // namespace engine
