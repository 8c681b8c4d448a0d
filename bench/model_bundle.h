#pragma once
// A temporary folder holding a bundle that carries the source tree's store
// model, for the benchmarks that open a settings store; the folder goes with
// it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/bundle.h"

namespace qvbench {

struct ModelBundle {
    std::filesystem::path root;
    std::optional<platform::Bundle> bundle;

    // tag goes into the folder's name.
    ModelBundle(const std::string& tag, const std::string& identifier) {
        namespace fs = std::filesystem;
        std::string folder = "/tmp/qv-bench-" + tag + "-XXXXXX";
        root = mkdtemp(folder.data());
        const fs::path bundleRoot = root / "Bench.bundle";
        fs::create_directories(bundleRoot / "Contents/Resources");
        std::ofstream(bundleRoot / "Contents/Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
               "<string>" + identifier + "</string></dict></plist>";
        fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "resources/Device.model.plist",
                      bundleRoot / "Contents/Resources/Device.model.plist");
        bundle = platform::Bundle::open(bundleRoot);
    }
    ~ModelBundle() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ModelBundle(const ModelBundle&) = delete;
    ModelBundle& operator=(const ModelBundle&) = delete;
};

}  // namespace qvbench
