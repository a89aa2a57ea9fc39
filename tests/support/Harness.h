// The headless test harness: runs a scene (or the whole app) on the null backend with a
// temporary data directory and a fixed seed, steps frames, taps, and records what happened.
#pragma once

#include "engine/Engine.h"
#include "support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Usage:
//     harness::Harness h;                       // temp data dir, srand48(12345), 320 x 480 show-all
//     h.launch(TitleScene::scene());            // or h.launchApp([] { app.applicationDidFinishLaunching(); })
//     h.stepSeconds(0.6f);                      // frames of 1/60 s through Director::mainLoop
//     ASSERT_TRUE(h.tapNode(7));                // centre of tag 7's box, through the director
//     h.step(1);
//     EXPECT_TRUE(h.played("Sound/decide.wav"));
//     EXPECT_TRUE(h.stepUntil([&] { return h.sceneName() == "RankingScene"; }));
//     EXPECT_EQ(h.sceneChanges().back(), "RankingScene");
namespace harness {

constexpr float kFrameTime = 1.f / 60.f;

struct Options {
    // Seeds lrand48 (srand48) at construction.
    long seed = 12345;
    // Window in pixels; the design space is fitted into it with the show-all policy.
    float frameWidth = 640.f;
    float frameHeight = 960.f;
    // Set the game's display configuration (design 320 x 480 show-all, content scale 2) at once;
    // off for tests that run the app's own launch, which sets it.
    bool configureDisplay = true;
    float contentScaleFactor = 2.f;
    // Asset root; empty = $PELLORA_ASSETS (as CTest sets it), else left as it is.
    std::string assetRoot;
    // Echo captured log lines to stderr as well.
    bool echoLog = false;
};

class Harness {
public:
    Harness();
    explicit Harness(const Options& options);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The temporary writable directory (ends with '/'); removed with its content at the end.
    const std::string& dataDir() const { return m_dataDir.path(); }

    // ---- running ----
    // Makes `scene` the running scene at once (replacing one that runs, without transition).
    void launch(const engine::Ptr<engine::Scene>& scene);
    // Runs an app launch function (which sets up the director and runs its first scene), then
    // seeds lrand48 again with the fixed seed: the app's launch seeds it with the time.
    void launchApp(const std::function<void()>& launch);
    // Steps `frames` frames of 1/60 s through Director::mainLoop.
    void step(int frames = 1);
    // Steps whole frames until at least `seconds` have passed.
    void stepSeconds(float seconds);
    // Steps until `done` is true (checked before each frame); false if it never was.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 600);
    unsigned long framesStepped() const { return m_frames; }

    // ---- touches (through the same director path a backend uses) ----
    // Touch down and up at a design point (origin bottom-left), no frame in between.
    void tap(const engine::Vec2& designPoint, int id = 0);
    void touchDown(const engine::Vec2& designPoint, int id = 0);
    void touchMove(const engine::Vec2& designPoint, int id = 0);
    void touchUp(const engine::Vec2& designPoint, int id = 0);
    // ---- the keyboard (through the director, as a backend pushes it) ----
    // Typed text for the edit box that takes the keyboard; false when none does.
    bool type(const std::string& utf8);
    // Taps the centre of the node's bounding box in world space; false if there is no such node.
    bool tapNode(int tag);
    bool tapNode(const engine::Node* node);

    // ---- reading nodes ----
    // The scene a player sees: the running scene, or during a transition its incoming scene.
    engine::Scene* scene() const;
    // The first node with the tag, depth first in child order, under `root` (default: scene()).
    engine::Node* find(int tag, engine::Node* root = nullptr) const;
    // Follows tags from the scene down: find({99999, 14}) is child 14 of child 99999.
    engine::Node* findPath(std::initializer_list<int> tags) const;
    // The first child of scene() that is a T (a game screen's layer), or null.
    template <class T>
    T* layer() const
    {
        if (engine::Scene* s = scene())
            for (const auto& c : s->getChildren())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // find() cast to T (null when missing or of another class).
    template <class T>
    T* findAs(int tag, engine::Node* root = nullptr) const { return dynamic_cast<T*>(find(tag, root)); }
    // Centre of the node's bounding box in world (design) space.
    static engine::Vec2 worldCenter(const engine::Node* node);
    // Bounding box in world space.
    static engine::Rect worldBox(const engine::Node* node);

    // ---- what happened ----
    // Effects played, as asset names ("Sound/decide.wav") when under the asset root.
    std::vector<std::string> sounds() const;
    bool played(const std::string& assetName) const;
    std::string music() const;
    engine::NullAudioBackend* audio() const;
    const std::vector<engine::MessageBoxRecorder::Entry>& messages() const { return m_messages->entries(); }
    const std::vector<std::string>& logs() const { return m_logs; }
    bool logged(const std::string& substring) const;
    // Class names (Node::className) of each non-transition scene that became the running one.
    const std::vector<std::string>& sceneChanges() const { return m_sceneChanges; }
    // Class names of the transitions that ran.
    const std::vector<std::string>& transitions() const { return m_transitions; }
    // Class name of scene().
    std::string sceneName() const;
    void clearRecords();

    engine::NullRenderer& renderer() { return m_renderer; }

private:
    std::string assetName(const std::string& fullPath) const;

    Options m_options;
    testsupport::TempDir m_dataDir;
    std::string m_prevWritable, m_prevLegacy, m_prevAssetRoot;
    engine::NullRenderer m_renderer;
    std::unique_ptr<engine::MessageBoxRecorder> m_messages;
    engine::LogSink m_prevLog;
    std::vector<std::string> m_logs;
    std::vector<std::string> m_sceneChanges;
    std::vector<std::string> m_transitions;
    unsigned long m_frames = 0;
    size_t m_soundOffset = 0; // effects played before the last clearRecords
};

} // namespace harness
