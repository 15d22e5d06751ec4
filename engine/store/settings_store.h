#pragma once
// The persistent settings store: integer values by string key, kept in an SQLite file.
//
// Every write is its own transaction with synchronous=FULL, so a process killed during a
// write leaves either the old or the new value. A file that cannot be opened, is not an
// SQLite database, fails the integrity check or has a foreign schema is reported and never
// overwritten.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace engine {

class SettingsStore {
public:
    /// Opens (creating if missing) the store at path. On failure returns null and sets error
    /// to a message naming the file and the cause.
    static std::unique_ptr<SettingsStore> Open(const std::string& path, std::string& error);
    /// A store that lives only in memory (tests, benchmarks, ensembles).
    static std::unique_ptr<SettingsStore> InMemory();
    ~SettingsStore();

    int32_t GetInt(const std::string& key) const;           ///< 0 for a missing key
    bool HasKey(const std::string& key) const;
    /// Writes durably. On failure returns false and sets error; the old value stays.
    bool SetInt(const std::string& key, int32_t value, std::string* error = nullptr);
    bool DeleteKey(const std::string& key, std::string* error = nullptr);
    std::map<std::string, int32_t> All() const;              ///< every key, in key order
    const std::string& Path() const { return m_path; }      ///< ":memory:" for an in-memory store

private:
    SettingsStore() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

}  // namespace engine
