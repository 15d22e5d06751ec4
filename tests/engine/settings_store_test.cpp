/*
 * Checks SettingsStore, a store of int32 values under string keys kept in an SQLite file or in
 * memory, through its public calls and through the bytes it leaves on disk. The fixture gives each
 * test a folder of its own, and most tests open a store, write, close it by leaving a scope, and
 * open the file again to see what was really kept. Unusable files are made by patching the bytes
 * of a genuine store, then compared before and after a refused open. The last tests bring in other
 * writers: forked processes, a child killed in the middle of its writes, and a second connection
 * that holds the lock.
 */
#include "engine/store/settings_store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error, so a caller that needs content has to check for it.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. Writing an empty string still creates the file, with a size of
// zero, which is how EmptyFileBecomesAStore gets its starting point.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry below a folder with its bytes, so a test can tell that nothing was touched,
// created or left behind (journals included).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    // Entries are keyed by their path relative to the folder, and the map sorts them, so two
    // snapshots compare equal whatever order the file system lists them in.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // A folder has no bytes to read, so it gets a marker; what lies inside it appears under
        // entries of its own.
        entries[name] = entry.is_directory() ? std::string("<folder>") : ReadBytes(entry.path());
    }
    return entries;
}

// Patches text inside a raw database image. SQLite records carry their lengths and pages hold
// offsets to them, so a replacement of another length would damage the file instead of giving a
// valid but foreign one. "prefs" to "other" and "value" to "worth" are five bytes each. The search
// goes on behind the text just written, so a replacement is not scanned again.
void ReplaceAll(std::string& bytes, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size()) << "a patch must keep every record the same length";
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

// PRAGMA user_version lives big-endian at offset 60 of the database header.
void SetUserVersion(std::string& bytes, uint32_t version) {
    // The database header is 100 bytes long; anything shorter can't be a genuine store image.
    ASSERT_GE(bytes.size(), 100u);
    // The highest byte goes first: for version 2, i = 0 to 2 write zeros at offsets 60 to 62, and
    // i = 3 shifts by 0 and writes 2 at offset 63.
    for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<char>((version >> (8 * (3 - i))) & 0xFF);
}

// The page size is a big-endian 16-bit number at offset 16 of the header. Bytes 0x10 0x00 give
// 4096; 65536 doesn't fit in 16 bits, so the format stores it as 1. The casts to uint8_t keep a
// byte of 0x80 or more from being sign-extended where char is signed.
uint32_t PageSize(const std::string& bytes) {
    const uint32_t raw = (static_cast<uint8_t>(bytes[16]) << 8) | static_cast<uint8_t>(bytes[17]);
    return raw == 1 ? 65536u : raw;
}

// Owns the folder m_dir for the length of one test. Tests put all their files below it, which is
// what lets Snapshot notice a stray journal.
class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id separates test processes that run at the same time, and the counter
        // separates repeated runs of a test within one process.
        static std::atomic<int> counter{0};
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("ember_settings_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(getpid()) + "_" + std::to_string(counter++);
        // Names of parameterized tests contain slashes, which would turn the one folder into
        // nested ones.
        for (char& c : name)
            if (c == '/') c = '_';
        m_dir = fs::path(testing::TempDir()) / name;
        // Process ids are reused, so a run that died before TearDown may have left a folder of the
        // same name.
        fs::remove_all(m_dir);
        ASSERT_TRUE(fs::create_directories(m_dir));
    }

    void TearDown() override {
        // ReadOnlyFileReadsButRefusesWrites takes write permission away, so the owner's rights are
        // given back before the removal. The error_code overloads keep a failed cleanup from
        // throwing out of TearDown.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    std::string StorePath(const std::string& name = "settings.db") const { return (m_dir / name).string(); }

    // Error starts out as "stale" so that the check for an empty message proves a successful Open
    // clears it, not merely that nobody wrote to it. A failure is recorded but doesn't end the
    // test, so callers still check the pointer before using it.
    static std::unique_ptr<SettingsStore> OpenOk(const std::string& path) {
        std::string error = "stale";
        auto store = SettingsStore::Open(path, error);
        EXPECT_NE(store, nullptr) << error;
        EXPECT_EQ(error, "");
        return store;
    }

    // A genuine store file to derive valid-but-foreign databases from.
    std::string MakeStoreBytes() const {
        // The inner scope closes the store before its bytes are read, so the image is that of a
        // store at rest. The template is then removed, or it would show up in the snapshots of the
        // caller's folder. An empty result means the store couldn't be opened.
        const std::string path = StorePath("template.db");
        {
            auto store = OpenOk(path);
            if (!store) return {};
            // Neither key contains "prefs" or "value", so the later text patches leave the keys
            // alone.
            EXPECT_TRUE(store->SetInt("volume", 7));
            EXPECT_TRUE(store->SetInt("width", 1280));
        }
        std::string bytes = ReadBytes(path);
        fs::remove(path);
        return bytes;
    }

    fs::path m_dir;
};

// Both kinds of store go through the same steps, and SCOPED_TRACE names the one that failed.
TEST_F(SettingsStoreTest, ReadsWritesAndDeletesOnDiskAndInMemory) {
    std::vector<std::unique_ptr<SettingsStore>> stores;
    stores.push_back(SettingsStore::InMemory());
    stores.push_back(OpenOk(StorePath()));
    for (auto& store : stores) {
        ASSERT_NE(store, nullptr);
        SCOPED_TRACE(store->Path());

        EXPECT_EQ(store->GetInt("missing"), 0);
        EXPECT_FALSE(store->HasKey("missing"));
        EXPECT_TRUE(store->All().empty());

        // The keys cover the awkward cases: an empty key, two that differ only in case, one with a
        // NUL inside, whose length of 7 must be given or the literal would end at "nul", and one
        // in UTF-8. A stored 0 reads like a missing key through GetInt, so only HasKey tells them
        // apart.
        const std::map<std::string, int32_t> values = {
            {"zoom", 3},
            {"", 11},
            {"audio.volume", -40},
            {"Audio", std::numeric_limits<int32_t>::min()},
            {"audio", std::numeric_limits<int32_t>::max()},
            {std::string("nul\0key", 7), 5},
            {"zero", 0},
            {"\xc3\xa4rger", 9},
        };
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            std::string error;
            EXPECT_TRUE(store->SetInt(it->first, it->second, &error)) << error;
        }
        for (const auto& [key, value] : values) {
            EXPECT_EQ(store->GetInt(key), value) << key;
            EXPECT_TRUE(store->HasKey(key)) << key;
        }
        EXPECT_FALSE(store->HasKey("nul")) << "a key must not be cut at an embedded NUL";
        EXPECT_EQ(store->All(), values);

        EXPECT_TRUE(store->SetInt("zoom", -8));
        EXPECT_EQ(store->GetInt("zoom"), -8);

        std::string error;
        EXPECT_TRUE(store->DeleteKey("audio", &error)) << error;
        EXPECT_EQ(store->GetInt("audio"), 0);
        EXPECT_FALSE(store->HasKey("audio"));
        // Deleting a key that was never set counts as success, not as an error.
        EXPECT_TRUE(store->DeleteKey("never-set", &error)) << error;

        std::map<std::string, int32_t> expected = values;
        expected.erase("audio");
        expected["zoom"] = -8;
        EXPECT_EQ(store->All(), expected);
    }
}

// Each scope destroys its store before the next one opens, so the values can only come from the
// file. Overwriting b and deleting c must last as well as the plain writes do.
TEST_F(SettingsStoreTest, ValuesSurviveReopening) {
    const std::string path = StorePath();
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Path(), path);
        EXPECT_TRUE(store->SetInt("a", 1));
        EXPECT_TRUE(store->SetInt("b", 2));
        EXPECT_TRUE(store->SetInt("b", 20));
        EXPECT_TRUE(store->SetInt("c", 3));
        EXPECT_TRUE(store->DeleteKey("c"));
    }
    EXPECT_TRUE(fs::is_regular_file(path));
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->All(), (std::map<std::string, int32_t>{{"a", 1}, {"b", 20}}));
        EXPECT_TRUE(store->SetInt("d", 4));
    }
    auto store = OpenOk(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->All(), (std::map<std::string, int32_t>{{"a", 1}, {"b", 20}, {"d", 4}}));
}

// Two in-memory stores share nothing even though both report the path ":memory:". Two stores open
// on one file at the same time see each other's writes and deletions at once.
TEST_F(SettingsStoreTest, StoresShareOnlyTheirFile) {
    auto first = SettingsStore::InMemory();
    auto second = SettingsStore::InMemory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Path(), ":memory:");
    EXPECT_TRUE(first->SetInt("k", 1));
    EXPECT_EQ(second->GetInt("k"), 0);

    auto a = OpenOk(StorePath("a.db"));
    auto b = OpenOk(StorePath("b.db"));
    auto sameAsA = OpenOk(StorePath("a.db"));
    ASSERT_TRUE(a && b && sameAsA);
    EXPECT_TRUE(a->SetInt("k", 5));
    EXPECT_FALSE(b->HasKey("k"));
    EXPECT_EQ(sameAsA->GetInt("k"), 5) << "reads must come from the file, not a cache";
    EXPECT_TRUE(sameAsA->DeleteKey("k"));
    EXPECT_FALSE(a->HasKey("k"));
}

TEST_F(SettingsStoreTest, EmptyFileBecomesAStore) {
    const std::string path = StorePath();
    // SQLite takes a file of zero length for a new, empty database, so this one must be accepted,
    // unlike the one-byte file among the rejected cases below.
    WriteBytes(path, "");
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->SetInt("k", 42));
    }
    EXPECT_GT(fs::file_size(path), 0u);
    auto store = OpenOk(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("k"), 42);
}

// Each case builds one bad path, takes a snapshot, and expects Open to return null with a message
// while leaving every byte below the folder as it was.
TEST_F(SettingsStoreTest, RejectsUnusableFilesWithoutTouchingThem) {
    const std::string store = MakeStoreBytes();
    ASSERT_FALSE(store.empty());
    std::string garbage;
    for (int i = 0; i < 64; ++i) garbage += "these are not the settings you are looking for\n";

    struct Case {
        const char* name;
        const char* file;  // relative to the test folder
        std::function<void(const fs::path&)> make;
        const char* cause;  // expected part of the message
    };
    const Case cases[] = {
        {"text file", "settings.db", [&](const fs::path& p) { WriteBytes(p, garbage); }, "file is not a database"},
        {"one byte", "settings.db", [&](const fs::path& p) { WriteBytes(p, "x"); }, "file is not a database"},
        {"sqlite magic, then garbage", "settings.db",
         [&](const fs::path& p) { WriteBytes(p, std::string("SQLite format 3\0", 16) + garbage); }, ""},
        {"corrupted table page", "settings.db",
         [&](const fs::path& p) {
             // The lambdas share the genuine image by reference, so each patches a copy and the
             // next case starts from unspoiled bytes.
             std::string bytes = store;
             const uint32_t page = PageSize(bytes);
             ASSERT_GE(bytes.size(), 2u * page);
             // SQLite counts pages from 1, so the second page starts at offset page. Overwriting
             // only bytes page to 2 * page - 1 keeps the header and the schema on page 1 intact,
             // and the damage has to be found beyond them.
             for (uint32_t i = 0; i < page; ++i) bytes[page + i] = static_cast<char>(0xA5 ^ (i * 7));
             WriteBytes(p, bytes);
         },
         ""},
        {"foreign table, user_version 1", "settings.db",
         [&](const fs::path& p) {
             // The table is renamed in the schema while user_version stays as the store wrote it,
             // so a matching version alone must not be enough to accept a file.
             std::string bytes = store;
             ReplaceAll(bytes, "prefs", "other");
             WriteBytes(p, bytes);
         },
         "no prefs table"},
        {"foreign table, user_version 0", "settings.db",
         [&](const fs::path& p) {
             std::string bytes = store;
             ReplaceAll(bytes, "prefs", "other");
             // Table and version are both wrong here, and the message has to name the version.
             SetUserVersion(bytes, 0);
             WriteBytes(p, bytes);
         },
         "user_version 0"},
        {"prefs table, user_version 0", "settings.db",
         [&](const fs::path& p) {
             std::string bytes = store;
             SetUserVersion(bytes, 0);
             WriteBytes(p, bytes);
         },
         "user_version 0"},
        {"prefs table, newer user_version", "settings.db",
         [&](const fs::path& p) {
             std::string bytes = store;
             SetUserVersion(bytes, 2);
             WriteBytes(p, bytes);
         },
         "user_version 2"},
        {"prefs table without a value column", "settings.db",
         [&](const fs::path& p) {
             std::string bytes = store;
             // Only the column's name in the schema changes; the table's name and the version
             // still match, so the columns themselves have to be checked.
             ReplaceAll(bytes, "value", "worth");
             WriteBytes(p, bytes);
         },
         "value"},
        {"path is a folder", "settings.db", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
        {"missing parent folder", "missing/settings.db", [](const fs::path&) {}, "does not exist"},
        {"missing grandparent folder", "missing/deeper/settings.db", [](const fs::path&) {}, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / c.file;
        c.make(path);
        // Taken after make and before Open, so a difference later on can only come from Open.
        const auto before = Snapshot(m_dir);

        // The second attempt shows that a refusal is repeatable: the first must not have turned
        // the file into something that opens.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            EXPECT_EQ(SettingsStore::Open(path.string(), error), nullptr);
            const std::string prefix = "settings store '" + path.string() + "': ";
            // rfind with position 0 matches only at the start, so this tests that the message
            // begins with the prefix.
            EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
            EXPECT_GT(error.size(), prefix.size()) << "the cause is missing";
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        }
        EXPECT_EQ(Snapshot(m_dir), before) << "a rejected file was modified or files were created";

        // Most cases use the name settings.db, once even for a folder, so the test folder is
        // emptied before the next one is made.
        for (const auto& entry : fs::directory_iterator(m_dir)) fs::remove_all(entry.path());
    }
}

TEST_F(SettingsStoreTest, ReadOnlyFileReadsButRefusesWrites) {
    const std::string path = StorePath();
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->SetInt("k", 3));
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root may write to a file whatever its mode says, and the refusals expected below would then
    // not happen.
    if (access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "this user can write read-only files (root?)";
    const std::string bytes = ReadBytes(path);

    auto store = OpenOk(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("k"), 3);
    // Changing a key, adding one and deleting one must each be refused.
    for (const auto& write : std::vector<std::function<bool(std::string*)>>{
             [&](std::string* e) { return store->SetInt("k", 4, e); },
             [&](std::string* e) { return store->SetInt("new", 1, e); },
             [&](std::string* e) { return store->DeleteKey("k", e); },
         }) {
        std::string error;
        EXPECT_FALSE(write(&error));
        EXPECT_EQ(error.rfind("settings store '" + path + "': ", 0), 0u) << error;
        EXPECT_FALSE(write(nullptr)) << "a null error pointer must be allowed";
    }
    EXPECT_EQ(store->GetInt("k"), 3);
    EXPECT_FALSE(store->HasKey("new"));
    // Closes the store before the comparison, so that anything written on closing would be noticed
    // too.
    store.reset();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// Writes a value beyond int32 with the sqlite3 shell, since only the store's own code may
// link SQLite here.
TEST_F(SettingsStoreTest, OutOfRangeValuesInAValidFileAreClamped) {
    if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
    const std::string path = StorePath();
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        // The UPDATE statements below change only rows that exist, so the keys are created through
        // the store first.
        for (const char* key : {"big", "small", "fits"}) EXPECT_TRUE(store->SetInt(key, 1));
    }
    // SQLite integers hold up to 64 bits, so the file stays valid with values that don't fit an
    // int32.
    const std::string command = "sqlite3 '" + path +
                                "' \"UPDATE prefs SET value = 5000000000 WHERE key = 'big';"
                                " UPDATE prefs SET value = -5000000000 WHERE key = 'small';\"";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto store = OpenOk(path);
    ASSERT_NE(store, nullptr);
    // The value must stop at the limit, not wrap: cutting 5000000000 down to its low 32 bits would
    // give 705032704.
    EXPECT_EQ(store->GetInt("big"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(store->GetInt("small"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store->All(), (std::map<std::string, int32_t>{{"big", std::numeric_limits<int32_t>::max()},
                                                            {"fits", 1},
                                                            {"small", std::numeric_limits<int32_t>::min()}}));
}

// The children only use the store and then _exit, so no test machinery runs twice.
[[noreturn]] void WriteInChild(const std::string& path, const std::string& key, int count) {
    std::string error;
    auto store = SettingsStore::Open(path, error);
    // Exit codes tell the parent what failed through the wait status: 2 for opening, 3 for a
    // write.
    if (!store) _exit(2);
    for (int i = 1; i <= count; ++i)
        if (!store->SetInt(key, i, &error)) _exit(3);
    _exit(0);
}

TEST_F(SettingsStoreTest, TwoProcessesWriteTheSameStore) {
    const std::string path = StorePath();
    // Creates the file and closes it at once, since the returned pointer is dropped. The children
    // thus find a finished store, and no SQLite connection is carried across fork, which SQLite
    // forbids.
    OpenOk(path);
    constexpr int kWrites = 25;
    std::vector<pid_t> children;
    for (const char* key : {"first", "second"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // WriteInChild never returns, so only the parent reaches the next line and forks again.
        if (pid == 0) WriteInChild(path, key, kWrites);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed, status " << status;
    }
    auto store = OpenOk(path);
    ASSERT_NE(store, nullptr);
    // Each child counts its own key from 1 to 25, so a write lost to the other process at the end
    // would leave a smaller number or a missing key.
    EXPECT_EQ(store->All(), (std::map<std::string, int32_t>{{"first", kWrites}, {"second", kWrites}}));
}

// In each round a child writes without end until it is killed, and the parent then checks that the
// file holds a state the child really passed through.
TEST_F(SettingsStoreTest, KilledWriterLeavesOldOrNewValue) {
    const std::string path = StorePath();
    {
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetInt("k", 0));
        ASSERT_TRUE(store->SetInt("mirror", 0));
    }
    std::minstd_rand random(std::random_device{}());
    int32_t previous = 0;
    for (int round = 0; round < 5; ++round) {
        // Round 0 kills as soon as the child reports; later rounds wait 100 to 6000 microseconds
        // so that the cut falls at different points of a write. The trace shows the delay because
        // the seed differs on every run.
        const auto delay =
            std::chrono::microseconds(round == 0 ? 0 : std::uniform_int_distribution<int>(100, 6000)(random));
        SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(delay.count()) + " us");

        // The child sends one byte through this pipe once its first pair of writes is done, so the
        // kill can't come before there is anything to check.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            std::string error;
            auto store = SettingsStore::Open(path, error);
            if (!store) _exit(2);
            // k runs one write ahead of mirror, so a cut anywhere leaves mirror == k or k - 1.
            for (int32_t i = store->GetInt("k") + 1;; ++i) {
                // The order matters: k first, then mirror. If k is 5 and mirror 4 when the child
                // dies, the next child starts at 6 and sets both to 6 before it reports, so the
                // gap never grows beyond one.
                if (!store->SetInt("k", i) || !store->SetInt("mirror", i)) _exit(3);
                if (ready[1] >= 0) {
                    const char byte = 1;
                    if (write(ready[1], &byte, 1) != 1) _exit(4);
                    close(ready[1]);
                    ready[1] = -1;
                }
            }
        }
        // With the parent's copy of the write end closed, read returns 0 if the child exits early;
        // otherwise it would wait forever.
        close(ready[1]);
        char byte = 0;
        const ssize_t got = read(ready[0], &byte, 1);
        close(ready[0]);
        if (got == 1) std::this_thread::sleep_for(delay);
        // The child is killed and reaped before got is checked. If it had already exited by
        // itself, the signal changes nothing and the status still holds its exit code, which says
        // more than a missing byte.
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself, status " << status;
        ASSERT_EQ(got, 1);

        // Open runs the integrity check and rolls back whatever the kill interrupted.
        auto store = OpenOk(path);
        ASSERT_NE(store, nullptr);
        const int32_t k = store->GetInt("k");
        const int32_t mirror = store->GetInt("mirror");
        // The child reported only after writing previous + 1 to both keys, so k must have grown in
        // every round.
        EXPECT_GT(k, previous) << "a write the child finished was lost";
        EXPECT_TRUE(mirror == k || mirror == k - 1) << "k " << k << ", mirror " << mirror;
        EXPECT_EQ(store->All().size(), 2u);
        previous = k;
    }
}

// Another process holding the store's lock while a dump is written: the read waits a bounded
// time and then fails with a message naming the store, and the dump fails with it rather than
// showing no prefs.
TEST_F(SettingsStoreTest, ALockHeldTooLongFailsTheReadAndTheDump) {
    const std::string path = StorePath();
    auto store = OpenOk(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->SetInt("LastLevel", 2));
    std::map<std::string, int32_t> all;
    std::string error;
    ASSERT_TRUE(store->ReadAll(all, error)) << error;
    EXPECT_EQ(all, (std::map<std::string, int32_t>{{"LastLevel", 2}}));

    engine::TypeRegistry registry;
    engine::RegisterEngineTypes(registry);
    engine::World world(registry);
    // The world takes the store over, so from here on it is reached through engine::Store(world)
    // and the local pointer is empty.
    engine::SetStore(world, std::move(store));
    std::string dump;
    ASSERT_TRUE(world.Dump(dump, error)) << error;
    EXPECT_NE(dump.find("\"LastLevel\": 2"), std::string::npos) << dump;

    sqlite3* other = nullptr;  // a second connection locks like another process
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock right away, without waiting for a first write, and keeps it
    // until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine::Store(world).ReadAll(all, error));
    EXPECT_NE(error.find("settings store '" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_FALSE(world.Dump(dump, error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two calls ran into the lock, ReadAll and Dump, and each must wait out the timeout; the
    // factor 0.9 leaves room for timers that fire a little early. The limit of 30 seconds shows
    // that the wait ends.
    EXPECT_GE(waited, 2 * SettingsStore::kBusyTimeoutMs / 1000.0 * 0.9);
    EXPECT_LT(waited, 30);

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The failure must not stick: once the lock is gone, the same world dumps again.
    EXPECT_TRUE(world.Dump(dump, error)) << error;
}

}  // namespace
