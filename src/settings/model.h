#pragma once
// The settings model: the "Device" model resource of a bundle, and the
// product classes its entities are made as.

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/store/model.h"

namespace platform {
class Bundle;
}

// The resource that holds the model: "Device" of type "model.plist".
inline constexpr char kVT814modelName[] = "Device";
inline constexpr char kVT814modelType[] = "model.plist";

// The model file of the bundle (the main bundle when none is given), or none.
std::optional<std::filesystem::path> VT814modelURL(const platform::Bundle* bundle);
// The model read from that file; none when the bundle has no model or it is
// not a valid one. Models are cached by file, so every context of a process
// shares one.
std::shared_ptr<const platform::store::Model> VT814loadModel(const platform::Bundle* bundle);
// Registers the five entity classes with the store's class registry (once;
// every function that makes a context calls it).
void VT814registerEntityClasses();
