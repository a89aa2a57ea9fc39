// What pellora-sim and the browser build share about a running game: the round's JSON line and
// how a line goes out, when a screen has settled enough to photograph, the layer a scene shows
// and the node of a tag.
#pragma once

#include "engine/Engine.h"
#include "play/PlayLayer.h"

#include <cstdio>
#include <string>

namespace bot {

// One JSON line on standard output, flushed at once (the tests read lines as they come).
inline void printLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The first node below `root` (depth first) with the tag.
inline engine::Node* findTag(engine::Node* root, int tag)
{
    for (const engine::Ptr<engine::Node>& c : root->getChildren()) {
        if (c->getTag() == tag) return c.get();
        if (engine::Node* n = findTag(c.get(), tag)) return n;
    }
    return nullptr;
}

// {"round":N,"total":T,"rank":R,"points":[...8],"outcomes":[...8],"trophies":[...]}
inline std::string roundLine(long round, PlayLayer* play)
{
    std::string points, outcomes, trophies;
    for (int i = 0; i < PlayLayer::kMosquitoCount; ++i) {
        const PlayLayer::_tMosquitoResult& r = play->getResult(i);
        if (i) {
            points += ',';
            outcomes += ',';
        }
        points += std::to_string(r.points);
        outcomes += r.great ? "\"great\"" : r.noticed ? "\"noticed\"" : r.sucked ? "\"sucked\"" : "\"hit\"";
    }
    for (int id : play->getAwardedTrophies()) {
        if (!trophies.empty()) trophies += ',';
        trophies += std::to_string(id);
    }
    return "{\"round\":" + std::to_string(round) + ",\"total\":" + std::to_string(play->getTotalScore()) +
           ",\"rank\":" + std::to_string(play->getResultRank()) + ",\"points\":[" + points + "],\"outcomes\":[" +
           outcomes + "],\"trophies\":[" + trophies + "]}";
}

// No action that ends runs in the tree and no particle system emits: the screen has settled.
inline bool settledTree(engine::Node* node, engine::ActionManager* actions)
{
    if (actions->hasEndingActionsInTarget(node)) return false;
    if (auto* particles = dynamic_cast<engine::ParticleSystem*>(node))
        if (particles->isActive()) return false;
    for (const engine::Ptr<engine::Node>& c : node->getChildren())
        if (!settledTree(c.get(), actions)) return false;
    return true;
}

// The layer of class T that the scene shows.
template <class T>
T* layerOf(engine::Scene* scene)
{
    if (!scene) return nullptr;
    for (const engine::Ptr<engine::Node>& child : scene->getChildren())
        if (T* layer = dynamic_cast<T*>(child.get())) return layer;
    return nullptr;
}

} // namespace bot
