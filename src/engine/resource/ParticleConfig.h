// The settings of a particle effect, read from a particle property list.
#pragma once

#include "engine/core/Geometry.h"

#include <string>

namespace engine {

struct Color4F {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
};

struct ParticleConfig {
    enum class EmitterType { Gravity = 0, Radius = 1 };

    int maxParticles = 0;
    float duration = -1.f;  // seconds; -1 emits forever
    float particleLifespan = 0.f, particleLifespanVariance = 0.f;
    float angle = 0.f, angleVariance = 0.f;  // degrees, counter-clockwise from +x
    Vec2 sourcePosition;                     // where the system is placed when created (sourcePositionx/y)
    Vec2 sourcePositionVariance;             // x/y variance (sourcePositionVariancex/y)
    Color4F startColor, startColorVariance, finishColor, finishColorVariance;  // 0..1
    float startParticleSize = 0.f, startParticleSizeVariance = 0.f;
    float finishParticleSize = -1.f, finishParticleSizeVariance = 0.f;  // -1: same as start
    float rotationStart = 0.f, rotationStartVariance = 0.f;
    float rotationEnd = 0.f, rotationEndVariance = 0.f;
    int blendFuncSource = 770, blendFuncDestination = 771;  // GL enums (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)
    EmitterType emitterType = EmitterType::Gravity;

    // Gravity mode.
    Vec2 gravity;
    float speed = 0.f, speedVariance = 0.f;
    float radialAcceleration = 0.f, radialAccelVariance = 0.f;
    float tangentialAcceleration = 0.f, tangentialAccelVariance = 0.f;

    // Radius mode.
    float maxRadius = 0.f, maxRadiusVariance = 0.f, minRadius = 0.f;
    float rotatePerSecond = 0.f, rotatePerSecondVariance = 0.f;

    // As written (relative to the plist's folder), and resolved against that folder.
    std::string textureFileName;
    std::string texturePath;

    // maxParticles / particleLifespan (particles per second).
    float emissionRate() const { return particleLifespan > 0.f ? float(maxParticles) / particleLifespan : 0.f; }

    // Reads a particle plist. False, with one log line naming the file, when it is missing,
    // malformed, or lacks maxParticles (> 0) or particleLifespan (>= 0).
    [[nodiscard]] bool loadFromFile(const std::string& plist);
};

} // namespace engine
