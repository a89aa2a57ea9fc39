// Particle property lists: the common keys of the particle designer tools.
#include "engine/resource/ParticleConfig.h"

#include "engine/resource/Plist.h"
#include "engine/system/Log.h"

namespace engine {

namespace {
// The fallback covers both an absent key and a value that does not convert. A number written as a
// string, such as "12.5", is accepted; "abc" or a nested dict yields the fallback.
float num(const PlistValue& d, const char* key, float fallback)
{
    const PlistValue* v = d.get(key);
    if (!v) return fallback;
    bool ok = false;
    const float f = v->asFloat(&ok);
    return ok ? f : fallback;
}

// Builds four keys from the prefix, so "startColor" reads startColorRed, startColorGreen,
// startColorBlue and startColorAlpha. A missing component is 0, including alpha. Values are not
// clamped.
Color4F colour(const PlistValue& d, const std::string& prefix)
{
    Color4F c;
    c.r = num(d, (prefix + "Red").c_str(), 0.f);
    c.g = num(d, (prefix + "Green").c_str(), 0.f);
    c.b = num(d, (prefix + "Blue").c_str(), 0.f);
    c.a = num(d, (prefix + "Alpha").c_str(), 0.f);
    return c;
}
} // namespace

// The checks that can fail all come before the first member is written, so a false return leaves
// the existing settings unchanged.
bool ParticleConfig::loadFromFile(const std::string& plist)
{
    PlistValue d;
    std::string error;
    if (!readPlistFile(plist, d, &error)) {
        log("ParticleSystem: cannot read particle file %s (%s)", plist.c_str(), error.c_str());
        return false;
    }
    if (!d.isDict()) {
        log("ParticleSystem: particle file %s is not a dictionary", plist.c_str());
        return false;
    }
    // The fallbacks lie outside the accepted ranges, so a missing or unreadable required key fails
    // the test below in the same way as a bad value.
    const float max = num(d, "maxParticles", 0.f);
    const float life = num(d, "particleLifespan", -1.f);
    // A lifespan of 0 is accepted, and emissionRate() then returns 0 instead of dividing by it.
    // The count must lie between 1 and 100000; its fraction is cut off afterwards, so 250.7
    // becomes 250.
    if (!(max >= 1.f && max <= 100000.f) || life < 0.f) {
        log("ParticleSystem: particle file %s lacks maxParticles or particleLifespan", plist.c_str());
        return false;
    }
    maxParticles = int(max);
    particleLifespan = life;
    particleLifespanVariance = num(d, "particleLifespanVariance", 0.f);
    // An absent duration becomes -1, which means endless emission.
    duration = num(d, "duration", -1.f);
    angle = num(d, "angle", 0.f);
    angleVariance = num(d, "angleVariance", 0.f);
    sourcePosition = Vec2(num(d, "sourcePositionx", 0.f), num(d, "sourcePositiony", 0.f));
    sourcePositionVariance = Vec2(num(d, "sourcePositionVariancex", 0.f), num(d, "sourcePositionVariancey", 0.f));
    startColor = colour(d, "startColor");
    startColorVariance = colour(d, "startColorVariance");
    finishColor = colour(d, "finishColor");
    finishColorVariance = colour(d, "finishColorVariance");
    startParticleSize = num(d, "startParticleSize", 0.f);
    startParticleSizeVariance = num(d, "startParticleSizeVariance", 0.f);
    // The fallback is -1 and not 0, because 0 is a real size (particles shrink to nothing) while
    // -1 stands for the start size.
    finishParticleSize = num(d, "finishParticleSize", -1.f);
    finishParticleSizeVariance = num(d, "finishParticleSizeVariance", 0.f);
    rotationStart = num(d, "rotationStart", 0.f);
    rotationStartVariance = num(d, "rotationStartVariance", 0.f);
    rotationEnd = num(d, "rotationEnd", 0.f);
    rotationEndVariance = num(d, "rotationEndVariance", 0.f);
    // These fallbacks repeat the member defaults in the header; keep the two in step.
    blendFuncSource = int(num(d, "blendFuncSource", 770.f));
    blendFuncDestination = int(num(d, "blendFuncDestination", 771.f));
    // The number is truncated before the comparison, so 1 selects Radius and other values, or a
    // missing key, select Gravity.
    emitterType = int(num(d, "emitterType", 0.f)) == 1 ? EmitterType::Radius : EmitterType::Gravity;
    // The settings of both modes are read whatever the emitter type, with 0 for those the file
    // leaves out.
    gravity = Vec2(num(d, "gravityx", 0.f), num(d, "gravityy", 0.f));
    speed = num(d, "speed", 0.f);
    speedVariance = num(d, "speedVariance", 0.f);
    radialAcceleration = num(d, "radialAcceleration", 0.f);
    radialAccelVariance = num(d, "radialAccelVariance", 0.f);
    tangentialAcceleration = num(d, "tangentialAcceleration", 0.f);
    tangentialAccelVariance = num(d, "tangentialAccelVariance", 0.f);
    maxRadius = num(d, "maxRadius", 0.f);
    maxRadiusVariance = num(d, "maxRadiusVariance", 0.f);
    minRadius = num(d, "minRadius", 0.f);
    rotatePerSecond = num(d, "rotatePerSecond", 0.f);
    rotatePerSecondVariance = num(d, "rotatePerSecondVariance", 0.f);
    if (const PlistValue* t = d.get("textureFileName")) textureFileName = t->asString();
    texturePath.clear();
    if (!textureFileName.empty()) {
        // The folder comes from the plist name as the caller passed it, not from a resolved full
        // path: "effects/fire.plist" with "fire.png" gives "effects/fire.png". An absolute texture
        // name, or a plist name without a slash, leaves the texture name as written. The enclosing
        // test for an empty name makes reading its first character valid.
        const size_t slash = plist.find_last_of('/');
        texturePath = textureFileName[0] == '/' || slash == std::string::npos
                          ? textureFileName
                          : plist.substr(0, slash + 1) + textureFileName;
    }
    return true;
}

} // namespace engine
