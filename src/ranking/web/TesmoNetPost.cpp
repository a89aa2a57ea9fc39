// TesmoNetInterfacePortable::Post in the browser: the page's XMLHttpRequest, synchronous like
// every request of the game (the frame waits), the same form bodies, the answer's raw bytes.
#include "ranking/TesmoNetInterfacePortable.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/system/Log.h"

namespace {

// Returns the HTTP status (0: no answer: network error, refused by CORS, or no such server) and
// hands the answer's bytes over in a malloc'd buffer. The response is read as "x-user-defined"
// text, each character one byte, so that no decoding of the browser's changes it.
// NOTE: a synchronous request on the page's thread cannot carry a time-out (the browser refuses
// one); the browser's own limit applies.
EM_JS(int, pelloraHttpPost, (const char* url, const char* body, int hasBody, char** answer, int* answerLength), {
    try {
        var xhr = new XMLHttpRequest();
        xhr.open(hasBody ? "POST" : "GET", UTF8ToString(url), false);
        xhr.overrideMimeType("text/plain; charset=x-user-defined");
        if (hasBody) {
            xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
            xhr.send(UTF8ToString(body));
        } else {
            xhr.send();
        }
        var text = xhr.responseText || "";
        var n = text.length;
        var p = _malloc(n + 1);
        for (var i = 0; i < n; ++i) HEAPU8[p + i] = text.charCodeAt(i) & 0xff;
        HEAPU8[p + n] = 0;
        HEAP32[answer >> 2] = p;
        HEAP32[answerLength >> 2] = n;
        return xhr.status | 0;
    } catch (e) {
        HEAP32[answer >> 2] = 0;
        HEAP32[answerLength >> 2] = 0;
        return 0;
    }
});

} // namespace

bool TesmoNetInterfacePortable::Post(const std::string& url, const std::string& body, std::string& response,
                                     long /*timeoutMs*/)
{
    char* answer = nullptr;
    int length = 0;
    m_httpStatus = pelloraHttpPost(url.c_str(), body.c_str(), body.empty() ? 0 : 1, &answer, &length);
    const bool tooLong = length > 0 && static_cast<size_t>(length) > kMaxAnswerBytes;
    if (answer && !tooLong) response.append(answer, static_cast<size_t>(length));
    std::free(answer);
    if (tooLong) {
        // As natively: an answer this long is no answer of the service, and nothing of it is kept.
        m_httpStatus = 0;
        engine::log("%s http_status_code = %ld", "answer longer than 1 MiB", m_httpStatus);
        return false;
    }
    if (m_httpStatus != 200) {
        // WARNING: never log the answer: it can carry the player's password.
        engine::log("%s http_status_code = %ld", m_httpStatus ? "request failed" : "no answer", m_httpStatus);
        return false;
    }
    return true;
}
