#pragma once
// Test helpers shared by every test program.

#include <filesystem>
#include <optional>
#include <string>

namespace qvtest {

// A fresh, empty home folder for one test: HOME and the XDG variables point
// inside it until the object goes, then the previous values come back and the
// folder is removed. The test program's main already gives the whole process
// such a home, so no test ever reaches the real one.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path dataHome() const { return root_ / ".local/share"; }
    std::filesystem::path configHome() const { return root_ / ".config"; }

private:
    std::filesystem::path root_;
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    Saved saved_[5];
};

// Sets one environment variable (or, with nullptr, clears it) until the
// object goes, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A new, empty temporary folder, removed with the object; tag goes into its
// name.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// tests/fixtures/<name> in the source tree.
std::filesystem::path fixture(const std::string& name);

// Writes bytes to a file, creating its folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace qvtest
