// Message boxes through the installed sink, or the log when none is installed.
#include "engine/system/MessageBox.h"

#include "engine/system/Log.h"

namespace engine {

namespace {
MessageBoxSink& sink()
{
    static MessageBoxSink s;
    return s;
}
} // namespace

void messageBox(const std::string& message, const std::string& title)
{
    if (sink()) {
        // Copy first: the sink may replace itself while it runs.
        MessageBoxSink s = sink();
        s(message, title);
    } else {
        log("MessageBox [%s]: %s", title.c_str(), message.c_str());
    }
}

MessageBoxSink setMessageBoxSink(MessageBoxSink s)
{
    MessageBoxSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = setMessageBoxSink([this](const std::string& m, const std::string& t) {
        m_entries.push_back({m, t});
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { setMessageBoxSink(std::move(m_previous)); }

} // namespace engine
