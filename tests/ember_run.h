// Running the built ember binary from a test: a temporary folder per test, the command run in
// it under a kill timeout with its exit status, standard output and standard error captured,
// and reading back the files it writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>

namespace ember_run {

/// The whole of a file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A file of the source tree, e.g. "scenes/uboat.json".
inline std::string SourcePath(const std::string& relative) {
    std::string path = EMBER_SOURCE_DIR;
    path += "/";
    path += relative;
    return path;
}

/// The ember binary, quoted for the shell.
inline std::string Binary() {
    std::string quoted = "'";
    quoted += EMBER_BINARY;
    quoted += "'";
    return quoted;
}

struct Result {
    int status = -1;
    std::string out, err;
};

/// Runs a shell command line in dir with no input; a hang is killed after timeoutSeconds and
/// counts as a failure (status -1). env is put before the command, e.g. "XDG_DATA_HOME=/x".
inline Result Shell(const std::filesystem::path& dir, const std::string& command, const std::string& env = "",
                    int timeoutSeconds = 120) {
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::string cmd = "cd '";
    cmd += dir.string();
    cmd += "' && ";
    cmd += env;
    cmd += " timeout -s KILL ";
    cmd += std::to_string(timeoutSeconds);
    cmd += " ";
    cmd += command;
    cmd += " >'";
    cmd += out.string();
    cmd += "' 2>'";
    cmd += err.string();
    cmd += "' </dev/null";
    const int rc = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(err, ec);
    return r;
}

/// A test with its own temporary folder, named after the test and the process, removed after it.
class EmberRunTest : public testing::Test {
protected:
    EmberRunTest() {
        std::string name = "ember";
        if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
            name += "-";
            name += info->test_suite_name();
            name += "-";
            name += info->name();
        }
        for (char& c : name)
            if (c == '/' || c == ' ') c = '_';
        name += "-";
        name += std::to_string(::getpid());
        name += "-XXXXXX";
        std::string pattern = (std::filesystem::temp_directory_path() / name).string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        dir = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~EmberRunTest() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /// Writes a file in the folder (making its parent folders); returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    /// Runs ember with args in the folder (so the default output folder lands there).
    Result Ember(const std::string& args, const std::string& env = "", int timeoutSeconds = 120) const {
        return Shell(dir, Binary() + " " + args, env, timeoutSeconds);
    }

    /// The names of the entries of a folder below the temporary one.
    std::set<std::string> Files(const std::string& folder) const {
        std::set<std::string> names;
        if (std::filesystem::is_directory(dir / folder))
            for (const auto& e : std::filesystem::directory_iterator(dir / folder))
                names.insert(e.path().filename().string());
        return names;
    }
    /// A JSON file below the temporary folder.
    nlohmann::json Dump(const std::string& file) const { return nlohmann::json::parse(ReadText(dir / file)); }

    std::filesystem::path dir;
};

}  // namespace ember_run
