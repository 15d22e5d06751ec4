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

#include "engine/scene/service.h"

namespace engine {

class World;

class SettingsStore {
public:
    /// Opens (creating if missing) the store at path, which must be a regular file if it
    /// exists. On failure returns null and sets error to a message naming the file and the cause.
    static std::unique_ptr<SettingsStore> Open(const std::string& path, std::string& error);
    /// A store that lives only in memory (tests, benchmarks, ensembles).
    static std::unique_ptr<SettingsStore> InMemory();
    ~SettingsStore();

    int32_t GetInt(const std::string& key) const;           ///< 0 for a missing key
    bool HasKey(const std::string& key) const;
    /// Writes durably. On failure returns false and sets error; the old value stays.
    bool SetInt(const std::string& key, int32_t value, std::string* error = nullptr);
    bool DeleteKey(const std::string& key, std::string* error = nullptr);
    std::map<std::string, int32_t> All() const;              ///< every key, in key order; empty if unreadable
    /// Every key, in key order. Waits at most kBusyTimeoutMs for a lock another process holds;
    /// on failure returns false and sets error to a message naming the file and the cause.
    bool ReadAll(std::map<std::string, int32_t>& out, std::string& error) const;
    static constexpr int kBusyTimeoutMs = 2000;  ///< longest wait for another process's lock
    const std::string& Path() const { return m_path; }      ///< ":memory:" for an in-memory store

private:
    SettingsStore() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

/// A world's settings store (in memory until one is given) and the dump's "prefs" section,
/// which every dump has.
class StoreService final : public Service {
public:
    StoreService() : m_store(SettingsStore::InMemory()) {}
    SettingsStore& Store() { return *m_store; }
    void SetStore(std::unique_ptr<SettingsStore> store) { m_store = std::move(store); }
    const char* DumpSection() const override { return "prefs"; }
    int DumpOrder() const override { return 100; }
    void Dump(JsonWriter& w) const override;
    bool TryDump(JsonWriter& w, std::string& error) const override;

private:
    std::unique_ptr<SettingsStore> m_store;
};

/// The world's settings store (its service is made on first use).
SettingsStore& Store(World& world);
/// Gives the world the store its runs read and write.
void SetStore(World& world, std::unique_ptr<SettingsStore> store);

}  // namespace engine
