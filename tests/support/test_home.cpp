/*
 * Gives temporary folders and environment settings that undo themselves, plus small file helpers.
 * Constructors save the old state and destructors put it back. The environment belongs to the
 * whole process, so overlapping objects must go in reverse order of creation for the first values
 * to return.
 */
#include "test_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {
namespace {

// The order must match the values array in TempHome's constructor, which pairs the two by index.
const char* const kVariables[5] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

std::filesystem::path makeTempDir(const std::string& pattern) {
    std::string tmpl = (std::filesystem::temp_directory_path() / pattern).string();
    // mkdtemp replaces the six trailing X characters in place, so tmpl then holds the real folder
    // name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace

TempHome::TempHome() : root_(makeTempDir("qv-home-XXXXXX")) {
    const std::filesystem::path values[5] = {root_, dataHome(), configHome(), root_ / ".cache", root_ / ".local/state"};
    for (int i = 0; i < 5; ++i) {
        const char* old = std::getenv(kVariables[i]);
        // had tells an unset variable from an empty one, as both store "". The value is copied
        // before setenv can invalidate the pointer.
        saved_[i] = {kVariables[i], old != nullptr, old ? old : ""};
        std::filesystem::create_directories(values[i]);
        setenv(kVariables[i], values[i].c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (const Saved& s : saved_) {
        if (s.had)
            setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            unsetenv(s.name.c_str());
    }
    // With an error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempDir::TempDir(const std::string& tag) : path_(makeTempDir("qv-" + tag + "-XXXXXX")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures" / name;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // A bare name such as a.txt has an empty parent path, so there is no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace qvtest
