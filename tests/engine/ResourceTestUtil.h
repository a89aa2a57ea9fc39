// Test fixtures for the resource, widget and audio tests: a temporary asset folder with small
// files written by the tests, captured log lines, and a reset director and caches.
#pragma once

#include "engine/Engine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace restest {

class AssetTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_oldRoot = engine::FileUtils::getInstance()->getAssetRoot();
        engine::FileUtils::getInstance()->setAssetRoot(m_dir.path());
        engine::Director::getInstance()->reset();
        m_oldSink = engine::setLogSink([this](const std::string& line) { logs.push_back(line); });
        engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
        engine::SimpleAudioEngine::end();
    }
    void TearDown() override
    {
        engine::Director::getInstance()->reset();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::BMFontCache::getInstance()->removeAll();
        engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
        engine::setLogSink(m_oldSink);
        engine::FileUtils::getInstance()->setAssetRoot(m_oldRoot);
    }

    const std::string& dir() const { return m_dir.path(); }

    // Writes `text` to the asset-relative `name`, creating folders.
    void write(const std::string& name, const std::string& text)
    {
        const std::string full = m_dir / name;
        const size_t slash = full.find_last_of('/');
        std::string cmd = "mkdir -p '" + full.substr(0, slash) + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream out(full, std::ios::binary);
        out << text;
        ASSERT_TRUE(out.good()) << full;
    }

    // The first 33 bytes of a PNG (signature and IHDR chunk): all the null backend reads.
    void writePng(const std::string& name, uint32_t w, uint32_t h)
    {
        std::string b("\x89PNG\r\n\x1a\n", 8);
        b += std::string("\0\0\0\x0d", 4) + "IHDR";
        for (uint32_t v : {w, h})
            for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xff);
        b += std::string("\x08\x06\0\0\0", 5);
        b += std::string(4, '\0');  // CRC, never checked
        write(name, b);
    }

    // Log lines captured since the last call, then cleared.
    std::vector<std::string> takeLogs()
    {
        std::vector<std::string> out;
        out.swap(logs);
        return out;
    }

    std::vector<std::string> logs;

private:
    testsupport::TempDir m_dir;
    std::string m_oldRoot;
    engine::LogSink m_oldSink;
};

inline std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

} // namespace restest
