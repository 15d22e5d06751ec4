/*
 * Keeps integer settings under text keys in one SQLite table, prefs, and reports failures as text
 * that names the store's path. Open screens the path before SQLite touches it, then Create opens
 * the connection and Setup checks the schema, creates it in an empty database and prepares four
 * statements. Reads and writes reuse those statements under one mutex, and each use must end in a
 * reset before the next can bind. The functions at the end reach a store through a service of the
 * World and write its contents as JSON.
 */
#include "engine/store/settings_store.h"

#include "engine/core/json_writer.h"
#include "engine/scene/world.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace engine {

namespace {

// CreateSchema writes this number as a literal in its SQL, so the two must change together;
// otherwise CheckSchema would refuse the stores made here.
constexpr int kSchemaVersion = 1;
constexpr const char* kMemoryPath = ":memory:";
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its terminating NUL: the first 16 bytes

std::string Describe(const std::string& path, const std::string& cause) {
    return "settings store '" + path + "': " + cause;
}

// Reading has no error channel, so a value outside int32 in a foreign-but-valid file is
// saturated rather than rejected: the setting stays usable and the nearest value wins.
int32_t ClampToInt32(int64_t value) {
    // The clamp works on 64 bits before the cast, so 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Ties a one-off statement to a scope, so every early return finalizes it. A failed prepare does
// not throw; callers must ask Prepared before they step.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return m_rc == SQLITE_OK && m_stmt != nullptr; }
    int Step() { return sqlite3_step(m_stmt); }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Writes cause only on failure, so a text left by an earlier step survives a success.
bool Exec(sqlite3* db, const char* sql, std::string& cause) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    cause = sqlite3_errmsg(db);
    return false;
}

// Runs a query expected to yield one integer.
std::optional<int64_t> QueryInt(sqlite3* db, const char* sql, std::string& cause) {
    Statement stmt(db, sql);
    if (!stmt.Prepared() || stmt.Step() != SQLITE_ROW) {
        // A query that yields no row counts as a failure too. The message is copied while the
        // statement is still alive, before finalizing can disturb the connection's error state.
        cause = sqlite3_errmsg(db);
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt.Get(), 0);
}

// The text must be fetched before its length, because sqlite3_column_text may convert the value
// and the byte count has to describe the converted form. SQL NULL becomes an empty string, and
// embedded NULs are kept.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// kEmpty means no schema objects and user_version 0, so a schema may be created; kOurs means every
// check passed. Anything else is an empty optional with the reason in cause.
enum class Schema { kEmpty, kOurs };

// Only reads: a file that turns out to be foreign must leave this function untouched.
std::optional<Schema> CheckSchema(sqlite3* db, std::string& cause) {
    {
        // A sound database gives the single row "ok". Otherwise the rows describe problems, and
        // the first one is enough for the message. The block finalizes the statement before the
        // next query runs.
        Statement check(db, "PRAGMA quick_check");
        if (!check.Prepared()) {
            cause = sqlite3_errmsg(db);
            return std::nullopt;
        }
        const int rc = check.Step();
        if (rc != SQLITE_ROW) {
            cause = sqlite3_errmsg(db);
            return std::nullopt;
        }
        const std::string verdict = ColumnText(check.Get(), 0);
        if (verdict != "ok") {
            cause = "integrity check failed: " + verdict;
            return std::nullopt;
        }
    }
    const std::optional<int64_t> version = QueryInt(db, "PRAGMA user_version", cause);
    if (!version) return std::nullopt;
    const std::optional<int64_t> objects = QueryInt(db, "SELECT count(*) FROM sqlite_master", cause);
    if (!objects) return std::nullopt;
    // With no objects, only version 0 passes as a new database; version 7 without tables belongs
    // to something else. Likewise a file that has tables but version 0 fails the version test
    // below.
    if (*objects == 0) {
        if (*version == 0) return Schema::kEmpty;
        cause = "not a settings store (user_version " + std::to_string(*version) + " but no tables)";
        return std::nullopt;
    }
    if (*version != kSchemaVersion) {
        cause = "not a settings store (user_version " + std::to_string(*version) + ", expected " +
                std::to_string(kSchemaVersion) + ")";
        return std::nullopt;
    }
    const std::optional<int64_t> tables =
        QueryInt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", cause);
    if (!tables) return std::nullopt;
    if (*tables != 1) {
        cause = "not a settings store (no prefs table)";
        return std::nullopt;
    }
    bool hasKey = false;
    bool hasValue = false;
    {
        Statement columns(db, "SELECT name, pk FROM pragma_table_info('prefs')");
        if (!columns.Prepared()) {
            cause = sqlite3_errmsg(db);
            return std::nullopt;
        }
        int rc;
        while ((rc = columns.Step()) == SQLITE_ROW) {
            const std::string name = ColumnText(columns.Get(), 0);
            // The pk column is the 1-based position within the primary key, 0 for columns outside
            // it. A composite key that starts with key also gives 1 here; preparing the upsert in
            // Setup rejects that one, since ON CONFLICT(key) needs a unique constraint on key
            // alone.
            if (name == "key" && sqlite3_column_int(columns.Get(), 1) == 1) hasKey = true;
            if (name == "value") hasValue = true;
        }
        // The loop also ends on an error, which must not be mistaken for a missing column.
        if (rc != SQLITE_DONE) {
            cause = sqlite3_errmsg(db);
            return std::nullopt;
        }
    }
    if (!hasKey || !hasValue) {
        cause = "not a settings store (prefs table lacks a key primary key or a value column)";
        return std::nullopt;
    }
    return Schema::kOurs;
}

bool CreateSchema(sqlite3* db, std::string& cause) {
    // IMMEDIATE takes the write lock first, so of two processes creating the same store at
    // once the second sees the first's table instead of failing on CREATE TABLE.
    if (!Exec(db, "BEGIN IMMEDIATE", cause)) return false;
    const std::optional<int64_t> objects = QueryInt(db, "SELECT count(*) FROM sqlite_master", cause);
    bool ok = objects.has_value();
    // If another process created the schema first, nothing is left to do and the transaction
    // commits empty. Setup runs CheckSchema again afterwards to see whether what is there fits.
    if (ok && *objects == 0) {
        // Table and version are set in one transaction, so no other connection can see the table
        // without its version number.
        ok = Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)", cause) &&
             Exec(db, "PRAGMA user_version = 1", cause);
    }
    if (ok && Exec(db, "COMMIT", cause)) return true;
    // A failed statement or COMMIT can leave the transaction open, so it is rolled back. The
    // rollback's own error goes to a separate string to keep the first cause.
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return false;
}

}  // namespace

// Owns the connection and the statements prepared on it.
struct SettingsStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* all = nullptr;
    // The cached statements carry state between calls, so the store serialises its own use;
    // that is why the connection is opened with SQLITE_OPEN_NOMUTEX.
    std::mutex mutex;

    ~Impl() {
        // Statements go before their connection. Both SQLite calls accept null, so an Impl whose
        // Setup stopped halfway is destroyed the same way.
        for (sqlite3_stmt* stmt : {get, set, del, all}) sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }

    static std::unique_ptr<SettingsStore> Create(const std::string& path, std::string& error);
    bool Setup(std::string& cause);
    bool Write(sqlite3_stmt* stmt, const std::string& path, std::string* error);
};

bool SettingsStore::Impl::Setup(std::string& cause) {
    // Result codes now carry detail in their upper bits, so a comparison with a primary error code
    // needs a mask, as in ReadAll.
    sqlite3_extended_result_codes(db, 1);
    // Set before the first query, so that the schema checks also wait for another process's lock.
    sqlite3_busy_timeout(db, SettingsStore::kBusyTimeoutMs);
    if (!Exec(db, "PRAGMA synchronous = FULL", cause)) return false;

    const std::optional<Schema> schema = CheckSchema(db, cause);
    if (!schema) return false;

    // Rollback journal rather than WAL: writes are rare, so WAL's concurrent readers buy
    // nothing, while WAL keeps -wal/-shm files beside the store and needs shared memory, which
    // fails on read-only files and network folders. With synchronous=FULL a commit is on disk
    // when the write returns, and the journal a killed writer leaves behind is rolled back by
    // the next opener.
    {
        // Changing the journal mode can write to the file, so this comes only after CheckSchema
        // has accepted it.
        Statement mode(db, "PRAGMA journal_mode = DELETE");
        const bool ok = mode.Prepared() && mode.Step() == SQLITE_ROW;
        const std::string journal = ok ? ColumnText(mode.Get(), 0) : std::string();
        // An in-memory database answers "memory". A read-only file may keep whatever mode it has,
        // because Write refuses to write to it.
        if (journal != "delete" && journal != "memory" && sqlite3_db_readonly(db, "main") != 1) {
            cause = ok ? "cannot use a rollback journal (journal_mode is " + journal + ")"
                       : std::string(sqlite3_errmsg(db));
            return false;
        }
    }

    if (*schema == Schema::kEmpty) {
        if (!CreateSchema(db, cause)) return false;
        if (CheckSchema(db, cause) != Schema::kOurs) return false;
    }

    // Each statement runs in autocommit mode, so every write is exactly one transaction.
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&get, "SELECT value FROM prefs WHERE key = ?1"},
        {&set, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&del, "DELETE FROM prefs WHERE key = ?1"},
        {&all, "SELECT key, value FROM prefs ORDER BY key"},
    };
    for (const auto& [stmt, sql] : statements) {
        // Preparing is also a last schema test, since SQL that does not fit the table fails here
        // rather than at first use. The persistent flag tells SQLite that the statements will be
        // kept for long.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
            cause = "not a settings store (" + std::string(sqlite3_errmsg(db)) + ")";
            return false;
        }
    }
    return true;
}

// Runs a statement whose parameters are already bound; the caller must hold the mutex. Both
// success and failure leave the statement reset for the next call.
bool SettingsStore::Impl::Write(sqlite3_stmt* stmt, const std::string& path, std::string* error) {
    std::string cause;
    if (sqlite3_db_readonly(db, "main") == 1) {
        cause = "file is read-only";
    } else if (sqlite3_step(stmt) != SQLITE_DONE) {
        // Copied before the reset below, as later calls on the connection may replace the message.
        cause = sqlite3_errmsg(db);
    }
    sqlite3_reset(stmt);
    // The key was bound as SQLITE_STATIC, so the statement points into the caller's string and
    // must not keep that pointer after the call.
    sqlite3_clear_bindings(stmt);
    if (cause.empty()) return true;
    if (error) *error = Describe(path, cause);
    return false;
}

std::unique_ptr<SettingsStore> SettingsStore::Impl::Create(const std::string& path, std::string& error) {
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->m_path = path;
    store->m_impl = std::make_unique<Impl>();
    Impl& impl = *store->m_impl;

    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    std::string cause;
    if (sqlite3_open_v2(path.c_str(), &impl.db, flags, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails, and the message is read
        // from it. It stays null only if it could not be allocated.
        cause = impl.db ? sqlite3_errmsg(impl.db) : "out of memory";
    } else {
        impl.Setup(cause);
    }
    if (!cause.empty()) {
        error = Describe(path, cause);
        return nullptr;
    }
    error.clear();
    return store;
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        error = Describe(path, "empty path");
        return nullptr;
    }
    if (path != kMemoryPath) {
        // SQLite would report either case as "unable to open database file"; say which.
        std::error_code ec;
        const fs::path file(path);
        if (fs::is_directory(file, ec)) {
            error = Describe(path, "is a folder, not a file");
            return nullptr;
        }
        // A FIFO would block the first read for ever, a device such as /dev/zero never ends.
        if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
            error = Describe(path, "not a regular file");
            return nullptr;
        }
        const fs::path parent = file.parent_path();
        // A bare file name has an empty parent and refers to the working directory, so there is no
        // folder to test.
        if (!fs::exists(file, ec) && !parent.empty() && !fs::is_directory(parent, ec)) {
            error = Describe(path, "folder '" + parent.string() + "' does not exist");
            return nullptr;
        }
        // SQLite takes a 1-byte file for an empty database and would initialise over it.
        if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec) {
            std::ifstream in(file, std::ios::binary);
            char header[sizeof(kSqliteMagic)] = {};
            const bool read = in && in.read(header, sizeof(header));
            // A file shorter than 16 bytes fails the read and is refused as well. One that cannot
            // be opened here is left for SQLite to report.
            if (in.is_open() && (!read || !std::equal(header, header + sizeof(header), kSqliteMagic))) {
                error = Describe(path, "file is not a database");
                return nullptr;
            }
        }
    }
    return Impl::Create(path, error);
}

std::unique_ptr<SettingsStore> SettingsStore::InMemory() {
    std::string error;
    return Impl::Create(kMemoryPath, error);
}

// Defined here because destroying m_impl needs the complete Impl type.
SettingsStore::~SettingsStore() = default;

// Gives 0 for a missing key and also when the read fails; HasKey tells a stored 0 from an absent
// key.
int32_t SettingsStore::GetInt(const std::string& key) const {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_stmt* stmt = m_impl->get;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int32_t value = sqlite3_step(stmt) == SQLITE_ROW ? ClampToInt32(sqlite3_column_int64(stmt, 0)) : 0;
    // After a row the statement is still active and holds its read lock; the reset releases it, so
    // writers are not blocked.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return value;
}

bool SettingsStore::HasKey(const std::string& key) const {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_stmt* stmt = m_impl->get;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return found;
}

bool SettingsStore::SetInt(const std::string& key, int32_t value, std::string* error) {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_stmt* stmt = m_impl->set;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, value);
    return m_impl->Write(stmt, m_path, error);
}

// Deleting a key that does not exist succeeds, since the statement completes with no rows changed.
bool SettingsStore::DeleteKey(const std::string& key, std::string* error) {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_stmt* stmt = m_impl->del;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return m_impl->Write(stmt, m_path, error);
}

std::map<std::string, int32_t> SettingsStore::All() const {
    std::map<std::string, int32_t> out;
    std::string ignored;
    // ReadAll takes the mutex itself, and it is not recursive, so it must not be held here. Rows
    // read before a failure are dropped.
    if (!ReadAll(out, ignored)) out.clear();
    return out;
}

// On failure, out keeps the rows read so far and error says why; on success error is left as it
// was.
bool SettingsStore::ReadAll(std::map<std::string, int32_t>& out, std::string& error) const {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_stmt* stmt = m_impl->all;
    out.clear();
    int rc;
    // Rows arrive sorted by key, so each normally belongs at the end of the map and the hint
    // spares a search.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out.emplace_hint(out.end(), ColumnText(stmt, 0), ClampToInt32(sqlite3_column_int64(stmt, 1)));
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
        std::string cause = "cannot read the settings: ";
        cause += sqlite3_errmsg(m_impl->db);
        // The low byte is the primary code: SQLITE_BUSY_RECOVERY is 261, and 261 & 0xff gives 5,
        // SQLITE_BUSY.
        if ((rc & 0xff) == SQLITE_BUSY)
            cause += " (another process held its lock for more than " + std::to_string(kBusyTimeoutMs) + " ms)";
        error = Describe(m_path, cause);
    }
    sqlite3_reset(stmt);
    return ok;
}

void StoreService::Dump(JsonWriter& w) const {
    std::string ignored;
    TryDump(w, ignored);
}

// The object is closed even when the read fails, so the JSON stays well formed but may hold only
// some of the settings; the result tells the caller which it is.
bool StoreService::TryDump(JsonWriter& w, std::string& error) const {
    std::map<std::string, int32_t> all;
    const bool read = m_store->ReadAll(all, error);
    w.BeginObject();
    for (const auto& [k, v] : all) {
        w.Key(k);
        w.Int(v);
    }
    w.EndObject();
    return read;
}

SettingsStore& Store(World& world) { return world.GetService<StoreService>().Store(); }

void SetStore(World& world, std::unique_ptr<SettingsStore> store) {
    world.GetService<StoreService>().SetStore(std::move(store));
}

}  // namespace engine
