#pragma once
// A temporary folder holding a bundle that carries the source tree's store
// model, for the benchmarks that open a settings store; the folder goes with
// it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvbench {

struct ModelBundle {
    qvtest::TempDir dir;
    std::filesystem::path root;
    std::optional<platform::Bundle> bundle;

    // tag goes into the folder's name.
    ModelBundle(const std::string& tag, const std::string& identifier)
        : dir("bench-" + tag), root(dir.path()), bundle(qvtest::makeModelBundle(root, true, identifier)) {}
};

}  // namespace qvbench
