// Writers of the pack's files: sprite sheets with their atlases, plain pictures, the bitmap font, particle files, sounds, settings.
#pragma once

#include "AssetList.h"

#include <string>

namespace pack {

// Each writer puts its files under `root` (the asset folder) and returns false, after one line on
// stderr naming the file, when one cannot be written.
bool writeSheet(const std::string& root, const assetlist::Sheet& sheet);
bool writePicture(const std::string& root, const assetlist::Picture& picture);
bool writeBitmapFont(const std::string& root, const assetlist::BitmapFont& font);
bool writeParticle(const std::string& root, const assetlist::Particle& particle);
bool writeSound(const std::string& root, const assetlist::Sound& sound);
// The settings file every front end reads at launch, with the game's defaults.
bool writeSettings(const std::string& root);

// Creates the folders of `path` (a file path) below `root`.
bool makeParents(const std::string& root, const std::string& path);

} // namespace pack
