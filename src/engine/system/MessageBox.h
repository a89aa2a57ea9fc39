// A modal message box: delivered to an installable sink (the platform's dialog, or a recorder in tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

using MessageBoxSink = std::function<void(const std::string& message, const std::string& title)>;

// Shows `message` under `title`. Without a sink it goes to the engine log.
void messageBox(const std::string& message, const std::string& title);

// Installs a sink; an empty function restores the log. Returns the previous sink.
MessageBoxSink setMessageBoxSink(MessageBoxSink sink);

// Records every message box while it lives (restores the previous sink when destroyed).
class MessageBoxRecorder {
public:
    struct Entry {
        std::string message;
        std::string title;
    };
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
    MessageBoxSink m_previous;
};

} // namespace engine
