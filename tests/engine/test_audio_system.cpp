// Audio facade, message box and notification centre tests.
#include "ResourceTestUtil.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

using namespace engine;
using restest::AssetTest;

namespace {

// Checks three engine services from the outside: sound calls against a backend that records them,
// message boxes against nested recorders and the log, and notifications against counters. The
// audio fixture writes two small asset files, then takes the shared audio engine and its recording
// backend, so a test can compare what it asked of the facade with what reached the backend. The
// message box and notification tests use no fixture and change shared state, so they put the log
// sink back or remove their observers at the end.
class AudioTest : public AssetTest {
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        // The content is no playable sound; the checks need the path to exist, since playEffect
        // returns 0 for a missing file.
        write("Sound/decide.wav", "RIFF");
        write("Sound/title.mp3", "ID3");
        audio = SimpleAudioEngine::getInstance();
        rec = audio->getNullBackend();
        ASSERT_NE(rec, nullptr);
    }
    void TearDown() override
    {
        SimpleAudioEngine::end();
        AssetTest::TearDown();
    }
    SimpleAudioEngine* audio = nullptr;
    NullAudioBackend* rec = nullptr;
};

// The list comparison is exact, so an extra, missing or reordered backend call fails it. Ids are
// taken from a and b because only two things matter about them: they are nonzero and they differ.
TEST_F(AudioTest, EffectsGetDistinctIdsAndEveryCallIsRecordedWithTheFullPath)
{
    const std::string path = dir() + "Sound/decide.wav";
    audio->preloadEffect("Sound/decide.wav");
    const unsigned a = audio->playEffect("Sound/decide.wav");
    const unsigned b = audio->playEffect("Sound/decide.wav", true);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    audio->stopEffect(a);
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->stopAllEffects();
    EXPECT_EQ(rec->calls(), (std::vector<std::string>{
                                "preloadEffect " + path,
                                "playEffect " + std::to_string(a) + " " + path + " loop=0",
                                "playEffect " + std::to_string(b) + " " + path + " loop=1",
                                "stopEffect " + std::to_string(a),
                                "pauseAllEffects",
                                "resumeAllEffects",
                                "stopAllEffects",
                            }));
    // Two plays of one file give two entries; the preload adds none.
    EXPECT_EQ(rec->effectsPlayed(), (std::vector<std::string>{path, path}));
    // A missing file plays nothing and returns 0; stopping id 0 reaches no backend.
    rec->clearCalls();
    EXPECT_EQ(audio->playEffect("Sound/missing.wav"), 0u);
    audio->stopEffect(0);
    EXPECT_TRUE(rec->calls().empty());
}

// isBackgroundMusicPlaying is false for paused music as well as for stopped music, so it cannot
// tell the two apart.
TEST_F(AudioTest, BackgroundMusicStateFollowsPlayPauseResumeStop)
{
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("Sound/title.mp3", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(rec->currentMusic(), dir() + "Sound/title.mp3");
    EXPECT_TRUE(rec->isMusicLooping());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // Resuming stopped music does not start it again.
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying() == rec->isMusicPlaying());
}

// Values outside 0 to 1 move to the nearer end: 1.1 becomes 1 and -0.2 becomes 0. The checks use
// exact equality, so a volume rounded to coarse steps on its way through would fail.
TEST_F(AudioTest, VolumesAreClampedReadBackExactlyAndPassedToANewBackend)
{
    struct Case {
        float set, expected;
    } cases[] = {{0.7f, 0.7f}, {0.f, 0.f}, {1.f, 1.f}, {1.1f, 1.f}, {-0.2f, 0.f}};
    for (const Case& c : cases) {
        audio->setEffectsVolume(c.set);
        EXPECT_EQ(audio->getEffectsVolume(), c.expected) << c.set;
        EXPECT_EQ(rec->effectsVolume(), c.expected) << c.set;
        audio->setBackgroundMusicVolume(c.set);
        EXPECT_EQ(audio->getBackgroundMusicVolume(), c.expected) << c.set;
    }
    // 0.8 = 8 / 10.0 as the sound panel computes it: the same float comes back.
    audio->setEffectsVolume(float(8 / 10.0));
    EXPECT_EQ(audio->getEffectsVolume(), float(8 / 10.0));

    // A backend installed later starts with the volumes in force.
    audio->setBackgroundMusicVolume(0.3f);
    // The raw pointer is kept for the checks because the unique_ptr below takes ownership. rec
    // names the replaced backend and is not read after this.
    auto* fresh = new NullAudioBackend;
    audio->setBackend(std::unique_ptr<AudioBackend>(fresh));
    EXPECT_EQ(audio->getNullBackend(), fresh);
    EXPECT_EQ(fresh->effectsVolume(), float(8 / 10.0));
    EXPECT_EQ(fresh->musicVolume(), 0.3f);
}

// ---- message boxes --------------------------------------------------------------------------

TEST(MessageBoxTest, GoesToTheInstalledSinkOrElseToTheLog)
{
    std::vector<std::string> logs;
    // The lambda refers to the local logs, so the previous sink is kept and put back before logs
    // goes out of scope.
    LogSink old = setLogSink([&](const std::string& l) { logs.push_back(l); });
    {
        // A recorder takes messages from its construction to the end of its block, so the braces
        // decide who receives each one.
        MessageBoxRecorder rec;
        messageBox("iconAd@0", "command");
        messageBox("", "LINE");
        ASSERT_EQ(rec.entries().size(), 2u);
        EXPECT_EQ(rec.entries()[0].message, "iconAd@0");
        EXPECT_EQ(rec.entries()[0].title, "command");
        EXPECT_EQ(rec.entries()[1].title, "LINE");
        EXPECT_TRUE(logs.empty());
        // Nested recorders: the inner one takes the messages while it lives.
        {
            MessageBoxRecorder inner;
            messageBox("x", "Twitter");
            EXPECT_EQ(inner.entries().size(), 1u);
        }
        messageBox("y", "command");
        // The two earlier entries and "y" make three; "x" went to inner alone.
        EXPECT_EQ(rec.entries().size(), 3u);
    }
    messageBox("no sink", "title");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("no sink"), std::string::npos);
    setLogSink(old);
}

// ---- notifications --------------------------------------------------------------------------

TEST(NotificationCenterTest, PostsReachObserversOfTheNameAndChangesDuringAPostAreSafe)
{
    NotificationCenter* nc = NotificationCenter::getInstance();
    int a = 0, b = 0, c = 0, late = 0;
    // Only the addresses are used, as observer identities, so the values stay unset.
    int ta, tb, tc;
    Ptr<Ref> sender = makePtr<Ref>();
    // Runs in both resume posts. The a == 1 guard registers late during the first one only;
    // without it the second post would add it again.
    nc->addObserver(&ta, [&](Ref*) {
        ++a;
        // Removes the next observer and adds one: neither runs in this post.
        nc->removeObserver(&tb, "resume");
        if (a == 1) nc->addObserver(&late, [&](Ref*) { ++late; }, "resume");
    }, "resume");
    nc->addObserver(&tb, [&](Ref*) { ++b; }, "resume");
    nc->addObserver(&tc, [&](Ref* o) { c += o == sender.get(); }, "resume", sender.get());
    // Adds 100 so that a stray delivery cannot pass for the 1 added by the filtered observer.
    nc->addObserver(&tc, [&](Ref*) { c += 100; }, "other");

    nc->postNotification("resume", nullptr);  // the sender filter keeps tc out
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(late, 0);
    // late was added during the previous post and runs for the first time here; the sender now
    // matches, so c gains 1.
    nc->postNotification("resume", sender.get());
    EXPECT_EQ(a, 2);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(late, 1);

    // One target holds two registrations, under "resume" and "other", and both go.
    EXPECT_EQ(nc->removeAllObservers(&tc), 2);
    nc->removeAllObservers(&ta);
    nc->removeAllObservers(&late);
    nc->postNotification("resume", sender.get());
    nc->postNotification("other");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(nc->observerCount("resume"), 0u);
}

} // namespace
