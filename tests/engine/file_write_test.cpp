// Output files written whole or not at all: a good write replaces the file (through a link,
// the file it names), and every way a write can fail leaves the previous file as it was, no
// temporary beside it, and an error naming the path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/audio_fixture.h"
#include "engine/core/file_write.h"

namespace file_write_test {
namespace {

namespace fs = std::filesystem;

// Exercises WriteFileWhole and OutputFile on real files inside a temporary folder. Read and
// Entries are the two probes: one shows which text survived, the other exposes a stray temporary
// as one entry too many. Success has a test of its own, while the failures are rows of a table,
// each bringing a function that makes the write fail in its own way before one shared body checks
// the result.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Entries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(OutputFileTest, ReplacesTheFileWholeAndFollowsLinks) {
    engine_test::TempDir dir;
    dir.WriteText("a.txt", "old");
    std::string error;
    ASSERT_TRUE(engine::WriteFileWhole(dir.File("a.txt"), "new text", error)) << error;
    EXPECT_EQ(Read(dir.File("a.txt")), "new text");
    fs::create_symlink(dir.File("a.txt"), dir.File("link.txt"));
    ASSERT_TRUE(engine::WriteFileWhole(dir.File("link.txt"), "through the link", error)) << error;
    // Replacing the link itself would leave link.txt a plain file and a.txt with its earlier text.
    EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(Read(dir.File("a.txt")), "through the link");
    // a.txt and link.txt; a third entry would be a leftover temporary.
    EXPECT_EQ(Entries(dir.Path()), 2u);
}

struct FailCase {
    const char* name;
    const char* target;  ///< relative to the folder, or absolute
    /// Writes through an OutputFile and returns Commit's result (or an earlier false).
    std::function<bool(const std::string& path, std::string& error)> write;
    // Text the error must contain besides the path.
    const char* cause;
};

bool Whole(const std::string& path, std::string& error) { return engine::WriteFileWhole(path, "new", error); }

class OutputFileFailureTest : public testing::TestWithParam<FailCase> {};

TEST_P(OutputFileFailureTest, KeepsThePreviousFileAndNamesThePath) {
    const FailCase& c = GetParam();
    engine_test::TempDir dir;
    dir.WriteText("a.txt", "old");
    // An absolute target such as /dev/full is used as it stands; "sub" becomes a path inside the
    // temporary folder.
    const std::string path = c.target[0] == '/' ? std::string(c.target) : dir.File(c.target);
    std::string error;
    EXPECT_FALSE(c.write(path, error));
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    EXPECT_EQ(Read(dir.File("a.txt")), "old");
    // The "sub" row creates that folder itself, so a.txt and sub make 2; in the other rows only
    // a.txt may remain. The std::string makes == compare text, not pointers.
    EXPECT_EQ(Entries(dir.Path()), c.target == std::string("sub") ? 2u : 1u) << "no temporary is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFileFailureTest,
    testing::Values(
        FailCase{"missingFolder", "none/a.txt", Whole, "No such file"},
        FailCase{"folder", "sub",
                 [](const std::string& p, std::string& e) {
                     fs::create_directory(p);
                     return Whole(p, e);
                 },
                 "is a folder"},
        FailCase{"deviceFull", "/dev/full", Whole, "No space left"},
        FailCase{"libraryFailure", "a.txt",
                 [](const std::string& p, std::string& e) {
                     engine::OutputFile f;
                     if (!f.Open(p, e) || !f.Write("partial", e)) return false;
                     // Open and Write have succeeded by now, so Commit can fail only because of
                     // this mark, and must report its text.
                     f.MarkFailed("the encoder gave up");
                     return f.Commit(e);
                 },
                 "the encoder gave up"},
        FailCase{"closeFailure", "a.txt",
                 [](const std::string& p, std::string& e) {
                     engine::OutputFile f;
                     // The false passed to Commit brings about the close failure. If Open or Write
                     // fails first, the chain stops there and the error lacks the expected cause.
                     return f.Open(p, e) && f.Write("partial", e) && f.Commit(e, false);
                 },
                 "could not be closed"},
        FailCase{"notCommitted", "a.txt",
                 [](const std::string& p, std::string& e) {
                     {
                         // Leaving this scope destroys f without a Commit, which must drop the
                         // partial text.
                         engine::OutputFile f;
                         if (!f.Open(p, e) || !f.Write("partial", e)) return false;
                     }
                     // Composed here to satisfy the shared error checks; the old text and the
                     // entry count are what test the dropped file.
                     e = "cannot write " + p + ": dropped";
                     return false;
                 },
                 "dropped"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace file_write_test
