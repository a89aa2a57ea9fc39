// TesmoNetInterfacePortable::Post in the browser: the page's fetch, with the same time-out and
// the same answer cap as natively. The game's call waits for the answer as on every front end
// (the frame waits), but the page does not: Asyncify suspends the frame's call while the fetch
// runs, and the page goes on answering (index.html starts no frame while one waits).
#include "ranking/TesmoNetInterfacePortable.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/system/Log.h"

namespace {

// Returns the HTTP status (0: no answer: network error, refused by CORS, no such server, a
// redirect, or the time-out; -1: the answer is longer than `cap`) and hands the answer's bytes
// over in a malloc'd buffer. The fetch is aborted at `timeoutMs`, while waiting for the status
// line as while reading the answer; an answer is read no further than one byte past the cap.
EM_ASYNC_JS(int, pelloraHttpPost,
            (const char* url, const char* body, int hasBody, int timeoutMs, int cap, char** answer, int* answerLength), {
    HEAP32[answer >> 2] = 0;
    HEAP32[answerLength >> 2] = 0;
    var controller = new AbortController();
    var timer = setTimeout(function() { controller.abort(); }, timeoutMs);
    var status = 0;
    var chunks = [];
    var total = 0;
    try {
        var init = { method: hasBody ? "POST" : "GET", signal: controller.signal, cache: "no-store", redirect: "manual",
                     credentials: "omit" };
        if (hasBody) {
            init.headers = { "Content-Type": "application/x-www-form-urlencoded" };
            init.body = UTF8ToString(body);
        }
        var response = await fetch(UTF8ToString(url), init);
        var reader = response.body ? response.body.getReader() : null;
        while (reader) {
            var part = await reader.read();
            if (part.done) break;
            total += part.value.length;
            if (total > cap) {
                controller.abort();
                clearTimeout(timer);
                return -1;
            }
            chunks.push(part.value);
        }
        status = response.status;
    } catch (e) {
        status = 0;
        chunks = [];
        total = 0;
    }
    clearTimeout(timer);
    var p = _malloc(total + 1);
    var at = p;
    for (var i = 0; i < chunks.length; ++i) {
        HEAPU8.set(chunks[i], at);
        at += chunks[i].length;
    }
    HEAPU8[p + total] = 0;
    HEAP32[answer >> 2] = p;
    HEAP32[answerLength >> 2] = total;
    return status;
});

} // namespace

bool TesmoNetInterfacePortable::Post(const std::string& url, const std::string& body, std::string& response,
                                     long timeoutMs)
{
    char* answer = nullptr;
    int length = 0;
    const int status = pelloraHttpPost(url.c_str(), body.c_str(), body.empty() ? 0 : 1, static_cast<int>(timeoutMs),
                                       static_cast<int>(kMaxAnswerBytes), &answer, &length);
    if (status < 0) {
        // As natively: an answer this long is no answer of the service, and nothing of it is kept.
        std::free(answer);
        m_httpStatus = 0;
        engine::log("%s http_status_code = %ld", "answer longer than 1 MiB", m_httpStatus);
        return false;
    }
    m_httpStatus = status;
    if (answer) response.append(answer, static_cast<size_t>(length));
    std::free(answer);
    if (m_httpStatus != 200) {
        // WARNING: never log the answer: it can carry the player's password.
        engine::log("%s http_status_code = %ld", m_httpStatus ? "request failed" : "no answer", m_httpStatus);
        return false;
    }
    return true;
}
