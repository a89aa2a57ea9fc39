// The headless test harness (see Harness.h).
#include "support/Harness.h"

#include <cstdio>
#include <cstdlib>

#include "app/Scenes.h"

namespace harness {

using namespace engine;

// Runs the app's scenes without a window so that tests can drive them frame by frame and inspect
// the result. Construction points the engine's shared objects (files, log, message boxes, audio,
// director) at a temporary directory and at recorders owned by the harness, and destruction puts
// the previous paths and log sink back. A test launches a scene, advances it with the step
// methods, sends touches in scene coordinates and then reads nodes or records. Because that engine
// state is global, two harnesses must not overlap unless the inner one ends first.
Harness::Harness() : Harness(Options()) {}

Harness::Harness(const Options& options) : m_options(options)
{
    FileUtils* fu = FileUtils::getInstance();
    m_prevWritable = fu->getWritablePath();
    m_prevLegacy = fu->getLegacyWritablePath();
    m_prevAssetRoot = fu->getAssetRoot();
    fu->setWritablePath(m_dataDir.path());
    fu->setLegacyWritablePath("");
    // The option wins over the PELLORA_ASSETS variable; with neither set, the asset root already
    // in place stays.
    std::string assets = options.assetRoot;
    if (assets.empty())
        if (const char* env = std::getenv("PELLORA_ASSETS")) assets = env;
    if (!assets.empty()) fu->setAssetRoot(assets);

    // A fixed seed makes everything drawn from the drand48 family repeat from run to run.
    srand48(options.seed);
    // The screens reach each other through the scene table, which the app's launch fills.
    RegisterScenes();

    // The previous sink is kept for the destructor. The new one captures this, so it must not stay
    // installed after the harness is gone.
    m_prevLog = setLogSink([this](const std::string& line) {
        m_logs.push_back(line);
        if (m_options.echoLog) std::fprintf(stderr, "%s\n", line.c_str());
    });
    m_messages.reset(new MessageBoxRecorder);
    SimpleAudioEngine::end();
    m_soundOffset = 0;

    Director* d = Director::getInstance();
    d->reset();
    d->setFrameSize(options.frameWidth, options.frameHeight);
    if (options.configureDisplay) {
        d->setContentScaleFactor(options.contentScaleFactor);
        d->setDesignResolutionSize(320.f, 480.f, ResolutionPolicy::SHOW_ALL);
    }
    d->setRenderer(&m_renderer);
    d->setSceneChangeHook([this](Scene* s) {
        if (s->isTransition())
            m_transitions.push_back(s->className());
        else
            m_sceneChanges.push_back(s->className());
    });
}

Harness::~Harness()
{
    // The director is reset first, while the recorders and the log sink still exist, so that
    // whatever the scenes do as they are torn down has somewhere to go.
    Director::getInstance()->reset();
    SimpleAudioEngine::end();
    m_messages.reset();
    setLogSink(m_prevLog);
    FileUtils* fu = FileUtils::getInstance();
    fu->setWritablePath(m_prevWritable);
    fu->setLegacyWritablePath(m_prevLegacy);
    fu->setAssetRoot(m_prevAssetRoot);
}

void Harness::launch(const engine::Ptr<Scene>& scene)
{
    Director* d = Director::getInstance();
    if (!d->getRunningScene()) {
        d->runWithScene(scene);
    } else {
        d->replaceScene(scene);
        // Runs one frame so that the replacement has been taken up before the caller looks at the
        // scene.
        step(1);
    }
}

void Harness::launchApp(const std::function<void()>& launch)
{
    launch();
    // Seeds again, so that the random sequence after launch does not depend on how many numbers
    // the launch drew.
    srand48(m_options.seed);
    // The app's launch may have installed its own display settings; keep drawing through ours.
    Director::getInstance()->setRenderer(&m_renderer);
}

void Harness::step(int frames)
{
    Director* d = Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        d->mainLoop(kFrameTime);
        ++m_frames;
    }
}

void Harness::stepSeconds(float seconds)
{
    // Rounds up to whole frames: 2.1 frames become 3.099 and so 3, while exactly 2 become 2.999
    // and stay 2.
    int frames = static_cast<int>(seconds / kFrameTime + 0.999f);
    step(frames);
}

// The condition is tested before each frame and once more after the last, so maxFrames = 3 runs at
// most 3 frames but up to 4 tests, and 0 tests once without stepping.
bool Harness::stepUntil(const std::function<bool()>& done, int maxFrames)
{
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        step(1);
    }
    return done();
}

// ---- touches ----

void Harness::touchDown(const Vec2& p, int id)
{
    Director::getInstance()->handleTouchBegin(id, Director::getInstance()->convertToWindow(p));
}

void Harness::touchMove(const Vec2& p, int id)
{
    Director::getInstance()->handleTouchMove(id, Director::getInstance()->convertToWindow(p));
}

void Harness::touchUp(const Vec2& p, int id)
{
    Director::getInstance()->handleTouchEnd(id, Director::getInstance()->convertToWindow(p));
}

// No frame runs between the two events; the caller has to step to see what the tap causes over
// time.
void Harness::tap(const Vec2& p, int id)
{
    touchDown(p, id);
    touchUp(p, id);
}

bool Harness::type(const std::string& utf8)
{
    return engine::Director::getInstance()->handleTextInput(utf8);
}

bool Harness::tapNode(int tag) { return tapNode(find(tag)); }

// True means that a tap was sent to the node's centre, not that the node reacted to it.
bool Harness::tapNode(const Node* node)
{
    if (!node) return false;
    tap(worldCenter(node));
    return true;
}

// ---- nodes ----

Scene* Harness::scene() const
{
    Scene* s = Director::getInstance()->getRunningScene();
    if (s && s->isTransition())
        if (Scene* in = static_cast<TransitionScene*>(s)->getInScene()) return in;
    return s;
}

// Searches depth first, so with duplicate tags a match deep under the first child wins over the
// second child. The root's own tag is not tested.
Node* Harness::find(int tag, Node* root) const
{
    if (!root) root = scene();
    if (!root) return nullptr;
    for (const auto& c : root->getChildren()) {
        if (c->getTag() == tag) return c.get();
        if (Node* n = find(tag, c.get())) return n;
    }
    return nullptr;
}

// Each tag is looked up among direct children only, which picks out one node where find could stop
// at another with the same tag.
Node* Harness::findPath(std::initializer_list<int> tags) const
{
    Node* n = scene();
    for (int t : tags) {
        if (!n) return nullptr;
        n = n->getChildByTag(t);
    }
    return n;
}

Rect Harness::worldBox(const Node* node)
{
    const Rect box = node->boundingBox();
    if (!node->getParent()) return box;
    // The bounding box is in the parent's coordinates, so it is the parent's transform that
    // applies, not the node's own.
    return node->getParent()->nodeToWorldTransform().apply(box);
}

Vec2 Harness::worldCenter(const Node* node) { return worldBox(node).center(); }

// ---- records ----

std::string Harness::assetName(const std::string& fullPath) const
{
    std::string root = FileUtils::getInstance()->getAssetRoot();
    // The added slash keeps a root such as /a/res from matching a file in /a/res2.
    if (!root.empty() && root.back() != '/') root += '/';
    if (!root.empty() && fullPath.compare(0, root.size(), root) == 0) return fullPath.substr(root.size());
    return fullPath;
}

NullAudioBackend* Harness::audio() const { return SimpleAudioEngine::getInstance()->getNullBackend(); }

// Lists only the effects played since the last clearRecords.
std::vector<std::string> Harness::sounds() const
{
    std::vector<std::string> out;
    if (NullAudioBackend* a = audio()) {
        const auto& all = a->effectsPlayed();
        for (size_t i = m_soundOffset; i < all.size(); ++i) out.push_back(assetName(all[i]));
    }
    return out;
}

// Needs the whole name relative to the asset root, unlike logged, which accepts any part of a
// line.
bool Harness::played(const std::string& name) const
{
    for (const auto& s : sounds())
        if (s == name) return true;
    return false;
}

std::string Harness::music() const
{
    NullAudioBackend* a = audio();
    return a ? assetName(a->currentMusic()) : std::string();
}

bool Harness::logged(const std::string& substring) const
{
    for (const auto& l : m_logs)
        if (l.find(substring) != std::string::npos) return true;
    return false;
}

std::string Harness::sceneName() const
{
    Scene* s = scene();
    return s ? s->className() : std::string();
}

void Harness::clearRecords()
{
    m_logs.clear();
    m_messages->clear();
    m_sceneChanges.clear();
    m_transitions.clear();
    if (NullAudioBackend* a = audio()) {
        a->clearCalls();
        // Taken after the calls are cleared, so it is right whether or not that shortens the list:
        // if 5 effects remain, sounds starts at index 5.
        m_soundOffset = a->effectsPlayed().size();
    }
}

} // namespace harness
