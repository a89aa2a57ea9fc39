// TextureCache: textures by full path; sizes come from the image header, pixels from the backend.
#include "engine/resource/TextureCache.h"

#include "engine/image/Image.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

bool decodeTexturePixels(const std::string& fullPath, PixelFormat format, TexturePixels& out, std::string* error)
{
    Image image;
    if (!decodePngFile(fullPath, image, error)) return false;
    out.width = image.width;
    out.height = image.height;
    out.format = format;
    out.opaque = true;
    for (size_t i = 3; i < image.rgba.size() && out.opaque; i += 4) out.opaque = image.rgba[i] == 255;
    if (format == PixelFormat::RGBA8888) out.packed = std::move(image.rgba);
    else packPixels(image, format, out.packed);
    return true;
}

// The workers behind setDecodeAhead. The table of jobs by path is the main thread's alone; a
// job's state and result, and the queue, are guarded by one mutex that the workers share.
class DecodeAhead {
public:
    struct Job {
        enum State { QUEUED, RUNNING, DONE, CANCELLED };
        std::string path;
        PixelFormat format = PixelFormat::RGBA8888;
        std::chrono::steady_clock::time_point started;
        State state = QUEUED;
        bool ok = false;
        TexturePixels pixels;
        std::string error;
    };

    DecodeAhead()
    {
        // Two: the sheet a scene shows first is among the first it loads, and more workers only
        // compete with the game's thread and the GL driver's for the cores.
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        const unsigned n = std::min(2u, cores - 1);
        for (unsigned i = 0; i < n; ++i) m_workers.emplace_back([this] { work(); });
    }

    ~DecodeAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            for (auto& job : m_queue) job->state = Job::CANCELLED;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers) t.join();
    }

    void start(const std::string& path, PixelFormat format)
    {
        if (m_jobs.count(path)) return;
        auto job = std::make_shared<Job>();
        job->path = path;
        job->format = format;
        job->started = std::chrono::steady_clock::now();
        m_jobs[path] = job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_wake.notify_one();
    }

    // The result for `path` in `format` moved into `out` (waiting for a decode in flight); false
    // when there is none to take, and then the caller decodes. A job no worker has started yet is
    // taken back from the queue: the caller decodes it sooner than a busy worker would.
    bool take(const std::string& path, PixelFormat format, TexturePixels& out, bool& ok, std::string& error)
    {
        auto it = m_jobs.find(path);
        if (it == m_jobs.end()) return false;
        std::shared_ptr<Job> job = std::move(it->second);
        m_jobs.erase(it);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (job->state == Job::QUEUED) {
            job->state = Job::CANCELLED;
            m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), job), m_queue.end());
            return false;
        }
        m_done.wait(lock, [&] { return job->state == Job::DONE; });
        // Packed in the format in force when the cache added it; a texture asking for another decodes anew.
        if (job->format != format) return false;
        out = std::move(job->pixels);
        ok = job->ok;
        error = std::move(job->error);
        return true;
    }

    void cancel(const std::string& path)
    {
        auto it = m_jobs.find(path);
        if (it == m_jobs.end()) return;
        cancelJob(*it->second);
        m_jobs.erase(it);
    }

    // Without `olderThanSeconds`: every job; with it, the finished ones started that long ago.
    void drop(double olderThanSeconds)
    {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            Job& job = *it->second;
            bool go = olderThanSeconds <= 0.0;
            if (!go && std::chrono::duration<double>(now - job.started).count() >= olderThanSeconds) {
                std::lock_guard<std::mutex> lock(m_mutex);
                go = job.state == Job::DONE;
            }
            if (!go) {
                ++it;
                continue;
            }
            cancelJob(job);
            it = m_jobs.erase(it);
        }
    }

    size_t count() const { return m_jobs.size(); }

private:
    void cancelJob(Job& job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (job.state == Job::QUEUED) {
            job.state = Job::CANCELLED;
            m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                         [&job](const std::shared_ptr<Job>& j) { return j.get() == &job; }),
                          m_queue.end());
        }
        // A running decode finishes into its job, which goes with the worker's reference.
        job.pixels = TexturePixels();
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            std::shared_ptr<Job> job = m_queue.front();
            m_queue.pop_front();
            job->state = Job::RUNNING;
            const std::string path = job->path;
            const PixelFormat format = job->format;
            lock.unlock();
            TexturePixels pixels;
            std::string error;
            const bool ok = decodeTexturePixels(path, format, pixels, &error);
            lock.lock();
            job->ok = ok;
            job->pixels = std::move(pixels);
            job->error = std::move(error);
            job->state = Job::DONE;
            m_done.notify_all();
        }
    }

    std::unordered_map<std::string, std::shared_ptr<Job>> m_jobs;  // main thread only
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

bool readPngSize(const unsigned char* data, size_t length, int& width, int& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the first chunk: length (4), "IHDR", width (4), height (4), all big-endian.
    if (length < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    const uint32_t w = be32(data + 16), h = be32(data + 20);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int(w);
    height = int(h);
    return true;
}

namespace {
bool readPngFileSize(const std::string& path, int& width, int& height)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[24];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return readPngSize(head, n, width, height);
}
} // namespace

TextureCache* TextureCache::getInstance()
{
    static TextureCache instance;
    return &instance;
}

TextureCache::TextureCache() : m_sizeReader(readPngFileSize) {}

// NOTE: the process-wide cache ends at exit; its workers are joined then at the latest.
TextureCache::~TextureCache() = default;

void TextureCache::setDecodeAhead(bool on)
{
    if (on && !m_ahead) m_ahead = std::make_unique<DecodeAhead>();
    if (!on) m_ahead.reset();
}

void TextureCache::dropDecoded(double olderThanSeconds)
{
    if (m_ahead) m_ahead->drop(olderThanSeconds);
}

size_t TextureCache::decodedAheadCount() const { return m_ahead ? m_ahead->count() : 0; }

bool TextureCache::takePixels(const Texture2D& texture, TexturePixels& out, std::string* error)
{
    bool ok = false;
    std::string why;
    if (m_ahead && m_ahead->take(texture.getFileName(), texture.getPixelFormat(), out, ok, why)) {
        if (!ok && error) *error = why;
        return ok;
    }
    return decodeTexturePixels(texture.getFileName(), texture.getPixelFormat(), out, error);
}

void TextureCache::setImageSizeReader(ImageSizeReader reader)
{
    m_sizeReader = reader ? std::move(reader) : ImageSizeReader(readPngFileSize);
}

Ptr<Texture2D> TextureCache::addImage(const std::string& file, bool logFailure)
{
    if (file.empty()) {
        if (logFailure) log("TextureCache: empty image file name");
        return nullptr;
    }
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    auto it = m_textures.find(full);
    if (it != m_textures.end()) return it->second;
    int w = 0, h = 0;
    if (!m_sizeReader(full, w, h)) {
        if (logFailure) log("TextureCache: cannot load image %s", file.c_str());
        return nullptr;
    }
    Ptr<Texture2D> tex = makePtr<Texture2D>(full, w, h, Texture2D::getDefaultAlphaPixelFormat());
    m_textures[full] = tex;
    if (m_ahead) m_ahead->start(full, tex->getPixelFormat());
    return tex;
}

Ptr<Texture2D> TextureCache::textureForKey(const std::string& file) const
{
    auto it = m_textures.find(FileUtils::getInstance()->fullPathForFilename(file));
    return it == m_textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& file)
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (m_ahead) m_ahead->cancel(full);
    m_textures.erase(full);
}

void TextureCache::removeTexture(Texture2D* texture)
{
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second.get() == texture) {
            if (m_ahead) m_ahead->cancel(it->first);
            m_textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeAllTextures()
{
    if (m_ahead) m_ahead->drop(0.0);
    m_textures.clear();
}

} // namespace engine
