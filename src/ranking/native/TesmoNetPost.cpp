// TesmoNetInterfacePortable::Post through libcurl's easy interface.
#include "ranking/TesmoNetInterfacePortable.h"

#include <curl/curl.h>

#include "engine/system/Log.h"

namespace {

// libcurl writes the text of the last failed transfer here; one buffer for all requests.
char g_curlError[CURL_ERROR_SIZE];

// Where one transfer's answer goes, and how much of it has arrived.
struct AnswerSink {
    std::string* response;
    size_t received = 0;
    bool tooLong = false;
};

// WARNING: this runs inside libcurl, which is C: no exception may leave it. Returning less
// than it was given makes libcurl stop the transfer with a write error.
size_t WriteAnswer(void* data, size_t size, size_t count, void* userData)
{
    if (!userData) return 0;
    AnswerSink& sink = *static_cast<AnswerSink*>(userData);
    if (!sink.response) return 0;
    const size_t bytes = size * count;
    if (bytes > TesmoNetInterfacePortable::kMaxAnswerBytes - sink.received) {
        sink.tooLong = true;
        return 0;
    }
    try {
        sink.response->append(static_cast<const char*>(data), bytes);
    } catch (...) {
        return 0;
    }
    sink.received += bytes;
    return bytes;
}

void InitCurlOnce()
{
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
    (void)done;
}

} // namespace

bool TesmoNetInterfacePortable::Post(const std::string& url, const std::string& body, std::string& response,
                                     long timeoutMs)
{
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return false;

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, g_curlError);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    AnswerSink sink{&response};
    const size_t before = response.size();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Only plain web transfers, and a redirect is an answer like any other (not 200: failure).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // NOTE: the library runs inside a Java VM with threads of its own; libcurl must not install
    // signal handlers around a transfer (SIGPIPE, SIGALRM), which would change the VM's under it.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    CURLcode result = curl_easy_perform(curl);
    m_httpStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);
    curl_easy_cleanup(curl);

    if (sink.tooLong) {
        // An answer this long is no answer of the service: what arrived of it is dropped and the
        // request counts as one that got no answer (status 0), whatever its status line said.
        response.resize(before);
        m_httpStatus = 0;
        engine::log("%s http_status_code = %ld", "answer longer than 1 MiB", m_httpStatus);
        return false;
    }
    if (result != CURLE_OK || m_httpStatus != 200) {
        // WARNING: never log the answer: it can carry the player's password.
        engine::log("%s http_status_code = %ld", g_curlError, m_httpStatus);
        return false;
    }
    return true;
}
