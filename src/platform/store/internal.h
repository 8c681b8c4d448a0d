#pragma once
// Shared between the store's own sources only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/context.h"

namespace platform::store {

// One raw edit, as recorded for undo.
struct Context::Op {
    enum class Kind : uint8_t { Attribute, One, ManyInsert, ManyRemove, Add, Remove };
    Kind kind = Kind::Attribute;
    Object* object = nullptr;
    std::size_t index = 0;  // attribute or relationship index
    Value oldValue;
    Value newValue;
    Object* oldObject = nullptr;
    Object* newObject = nullptr;  // the member inserted or removed, for the to-many kinds
    std::size_t pos = 0;
};

namespace file {

struct Record {
    int64_t pk = 0;
    std::vector<Value> values;         // per attribute of the current entity
    std::vector<detail::RawBlob> raw;  // undecoded dictionary blobs, in Snapshot::blobs
};

struct Link {
    std::size_t entity = 0;        // source entity index (current version)
    std::size_t relationship = 0;  // index in that entity
    int64_t source = 0;
    int64_t dest = 0;
};

struct Snapshot {
    std::string version;
    std::string uuid;
    bool exists = false;
    std::vector<std::vector<Record>> records;  // per entity of the current version, pk order
    std::vector<Link> links;                   // source and position order
    std::shared_ptr<const std::string> blobs;  // the dictionary blobs of every record
};

// Reads the whole store. A read-write read migrates an earlier version in
// the file first.
Status read(const std::filesystem::path& path, const Model& model, Mode mode, Snapshot& out, std::string* message);

struct RowWrite {
    std::size_t entity = 0;
    int64_t pk = 0;
    bool insert = false;
    const std::vector<Value>* values = nullptr;
    const std::vector<detail::RawBlob>* raw = nullptr;  // attributes still in their stored form
    const std::string* blobs = nullptr;
};
struct LinkWrite {
    std::size_t entity = 0;
    std::size_t relationship = 0;
    int64_t source = 0;
    std::vector<int64_t> dests;
};
struct ChangeSet {
    std::vector<RowWrite> rows;
    std::vector<std::pair<std::size_t, int64_t>> deletes;  // entity, pk
    std::vector<LinkWrite> links;
};

// Writes one transaction. build receives the next free key, takes keys
// from it for the inserted objects and describes the changes. uuid names
// the store the context read (empty: it read no file, and the file is made
// now, under a temporary name and linked into place only when complete).
Status write(const std::filesystem::path& path, const ModelVersion& version, std::string& uuid,
             const std::function<ChangeSet(int64_t& nextPk)>& build, std::string* message);

}  // namespace file
}  // namespace platform::store
