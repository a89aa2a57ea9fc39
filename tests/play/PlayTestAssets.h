// A small asset pack for the play tests: every sheet, frame, font and sound a round names, with
// fixed sizes (pictures are PNG headers only; the null backend never decodes them).
#pragma once

#include <string>

namespace playtest {

// Writes the pack once per process into a temporary folder and returns its path.
const std::string& AssetPack();

// Design-space size of the hit button in the pack (280 x 60 points, centred at (160, 38)).
constexpr float kHitButtonWidth = 280.f;
constexpr float kHitButtonHeight = 60.f;

} // namespace playtest
