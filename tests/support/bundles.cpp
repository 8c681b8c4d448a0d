/*
 * Writes bundle folders to disk and opens them through platform::Bundle. writeBundle lays down the
 * property lists; makeModelBundle builds on it, adds a model file and, for one identifier, a
 * nested application bundle, then opens the root once everything is in place.
 */
#include "bundles.h"

#include <stdexcept>

#include "platform/foundation/plist.h"
#include "test_home.h"

namespace qvtest {

platform::Bundle writeBundle(const std::filesystem::path& root, platform::Dictionary info, const StringTables& tables) {
    bool written = platform::writePlistFile(root / "Contents/Info.plist", platform::Value(std::move(info)));
    // After one failed write the && skips the later ones, and the failure surfaces as the
    // exception below.
    for (const auto& [lang, byTable] : tables)
        for (const auto& [table, strings] : byTable)
            written = written &&
                      platform::writePlistFile(root / "Contents/Resources" / (lang + ".lproj") / (table + ".strings"),
                                               platform::Value(strings));
    auto bundle = written ? platform::Bundle::open(root) : std::nullopt;
    if (!bundle) throw std::runtime_error("cannot write the bundle " + root.string());
    return *bundle;
}

std::optional<platform::Bundle> makeModelBundle(const std::filesystem::path& dir, bool withModel,
                                                const std::string& identifier) {
    namespace fs = std::filesystem;
    const fs::path root = dir / "Test.bundle";
    writeBundle(root, platform::Dictionary{{"CFBundleIdentifier", identifier}});
    // writeBundle got no tables, so it wrote nothing under Resources, and copy_file does not
    // create missing folders.
    fs::create_directories(root / "Contents/Resources");
    if (withModel)
        fs::copy_file(fs::path(QV_SOURCE_DIR) / "resources/Device.model.plist",
                      root / "Contents/Resources/Device.model.plist", fs::copy_options::overwrite_existing);
    if (identifier == "vantorel.prefpane.Quorvel") {
        const fs::path agent = root / "Contents/Resources/Quorvel Manager.app";
        // The file is empty: it gives the executable named below a path, but there is no program
        // in it to run.
        writeFile(agent / "Contents/MacOS/Quorvel Manager", "");
        writeBundle(agent, platform::Dictionary{{"CFBundleIdentifier", "vantorel.tarn.Quorvel"},
                                                {"CFBundleExecutable", "Quorvel Manager"},
                                                {"CFBundleVersion", "5.2.1"}});
    }
    // A root that fails to open here gives an empty optional, whereas failed writes above throw.
    return platform::Bundle::open(root);
}

}  // namespace qvtest
