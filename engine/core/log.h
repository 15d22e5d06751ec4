#pragma once
// The engine log: every message of a run, in order, with the frame it was logged in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };
const char* LogLevelName(LogLevel level);  ///< "info", "warning", "error"

struct LogEntry {
    uint64_t frame = 0;  ///< frame number at the time of logging; 0 during start-up
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    void Info(std::string text) { Write(LogLevel::Info, std::move(text)); }
    void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
    void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }
    void Write(LogLevel level, std::string text);

    const std::vector<LogEntry>& Entries() const { return m_entries; }
    void SetFrame(uint64_t frame) { m_frame = frame; }
    /// Called for every message as it is logged (the runner prints; tests capture).
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    size_t Count(LogLevel level) const;
    bool Contains(const std::string& text) const;  ///< any message with exactly this text

private:
    std::vector<LogEntry> m_entries;
    uint64_t m_frame = 0;
    Sink m_sink;
};

/// "[frame F] LEVEL: TEXT", the form the runner prints.
std::string FormatLogLine(const LogEntry& e);

}  // namespace engine
