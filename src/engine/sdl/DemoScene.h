// The engine demo the desktop program shows until the game's application delegate exists.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <optional>

namespace engine {
class Scene;
}

namespace engine::sdl::demo {

// Tag of the demo's hit button (the game's hit button has the same tag).
constexpr int kHitButtonTag = 14;

// A splash picture that fades (through black) into a play scene: the arm, a walking mosquito
// that turns (mirrored) at the edges, Japanese labels, a tinting title, a rotating fist, a bitmap
// font score, a name field, and a hit button that plays a slap with particles; the back button
// returns to the splash with the tiled transition. Frames missing from the asset pack are drawn
// as coloured boxes. Loads the sheets it uses (asset names relative to the asset root).
Ptr<Scene> createSplashScene();
Ptr<Scene> createPlayScene();

} // namespace engine::sdl::demo
