/*
 * Stores each message stamped with the current frame, then passes it to the sink if one is set;
 * the queries scan the stored entries.
 */
#include "engine/core/log.h"

namespace engine {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string text) {
    m_entries.push_back({m_frame, level, std::move(text)});
    // The sink gets a reference into the vector, which a later Write may reallocate, so it must
    // copy what it keeps.
    if (m_sink) m_sink(m_entries.back());
}

size_t Log::Count(LogLevel level) const {
    size_t n = 0;
    for (const LogEntry& e : m_entries) n += e.level == level;
    return n;
}

bool Log::Contains(const std::string& text) const {
    for (const LogEntry& e : m_entries)
        if (e.text == text) return true;
    return false;
}

std::string FormatLogLine(const LogEntry& e) {
    return "[frame " + std::to_string(e.frame) + "] " + LogLevelName(e.level) + ": " + e.text;
}

}  // namespace engine
