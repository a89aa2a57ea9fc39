// Shared pieces of the SDL backend tests: dummy drivers, PNGs drawn with cairo.
#pragma once

#include "engine/Engine.h"
#include "support/TempDir.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace sdltest {

// No display and no sound card needed: set before any SDL call of the test program.
inline const bool kDummyDrivers = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

// Writes a w x h RGBA PNG painted by `paint` (cairo coordinates: origin top-left, pixels).
inline std::string writePng(const std::string& path, int w, int h, const std::function<void(cairo_t*)>& paint)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

inline void fill(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b, double a = 1.0)
{
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Puts the director into the game's display set-up (design 320 x 480, content scale 2) with
// nothing running, and clears it again at the end.
class DirectorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::Director* d = engine::Director::getInstance();
        d->reset();
        d->setContentScaleFactor(2.f);
        d->setFrameSize(640.f, 960.f);
        d->setDesignResolutionSize(320.f, 480.f, engine::ResolutionPolicy::SHOW_ALL);
    }
    void TearDown() override
    {
        engine::Director::getInstance()->reset();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    }
    testsupport::TempDir tmp;
};

inline ::testing::AssertionResult near(const engine::Color4B& got, const engine::Color4B& want, int tol = 6)
{
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    if (d(got.r, want.r) <= tol && d(got.g, want.g) <= tol && d(got.b, want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

} // namespace sdltest
