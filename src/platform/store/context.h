#pragma once
// An object context on one store file (SQLite).
//
// Opening reads the whole store into memory: a context is a snapshot of the
// file as it was at open, and later writes by another context are seen only
// after refresh() (or a new open). A missing file opens as an empty store;
// the file is created by the first save that has something to write.
//
// Read-only contexts never write, create or repair a file and have no undo
// manager; their objects may be edited and new ones inserted in memory, but
// save() refuses. Read-write contexts save every change in one transaction,
// so a process killed during a save leaves the old or the new content.
//
// Main thread only.
//
// File layout (ours): table qv_metadata(key, value) with "format", "version"
// (the model version identifier), "uuid" (the store's identity) and "nextPk";
// one table "e_<Entity>" per entity with key pk (which is also the order of
// insertion) and a column "a_<attribute>" per attribute; relationships in
// qv_link(rel "Entity.name", source, dest, pos), written from the side the
// model marks stored.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/undo.h"
#include "platform/store/fetch.h"
#include "platform/store/model.h"
#include "platform/store/object.h"

namespace platform::store {

enum class Status {
    Ok,
    Missing,          // probe: no file there (a context opens it as empty)
    NotAStore,        // not a store of ours: another kind of file, another SQLite schema
    NewerVersion,     // written with a model version this build does not know
    Unreadable,       // the file cannot be opened or read
    Damaged,          // one of ours, but its content is corrupt
    MigrationFailed,  // migrating an older version failed; a backup is kept beside it
    ReadOnly,         // save() on a read-only context; a read-write open of a store that can only be read
    WriteFailed,      // the save did not commit; nothing was written
    InvalidModel,     // no model given
};
std::string_view statusName(Status status);

// What a store file is, read from its metadata without making a context.
struct StoreInfo {
    Status status = Status::Missing;  // Ok only for a store this model can open
    std::string version;              // the file's model version identifier
    std::string uuid;
    bool needsMigration = false;  // an earlier version of this model
    std::string message;
};
StoreInfo probeStore(const std::filesystem::path& file, const Model& model);

// Entity name -> the product class that its records are made as. Entities
// without a factory are made as plain Objects.
class ClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<Object>()>;
    static ClassRegistry& shared();

    void add(std::string entity, Factory factory);
    template <class T>
    void add(std::string entity) {
        add(std::move(entity), [] { return std::make_unique<T>(); });
    }
    std::unique_ptr<Object> make(std::string_view entity) const;
    // The entity's factory; null when it has none. Valid until the next add.
    const Factory* factory(std::string_view entity) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// What one processPendingChanges delivers. Objects are in insertion order
// within each list.
struct ChangeNotification {
    Context* context = nullptr;
    std::vector<Object*> inserted;
    std::vector<Object*> updated;
    std::vector<Object*> deleted;
    // For each updated object, its keys changed since the last save.
    std::map<const Object*, std::set<std::string>> changedKeys;
    const std::set<std::string>& keysOf(const Object* object) const;
};

enum class Mode { ReadOnly, ReadWrite };

class Context {
public:
    using Observer = std::function<void(const ChangeNotification&)>;

    struct OpenResult {
        std::unique_ptr<Context> context;  // null unless status is Ok
        Status status = Status::Ok;
        std::string message;
    };
    // A read-write open of an earlier model version migrates the file first
    // (in one transaction, leaving "<file>.backup" if that fails); a
    // read-only open migrates in memory only.
    static OpenResult open(const std::filesystem::path& file, std::shared_ptr<const Model> model, Mode mode,
                           const ClassRegistry& classes = ClassRegistry::shared());

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isReadOnly() const { return mode_ == Mode::ReadOnly; }
    const ModelVersion& modelVersion() const { return model_->current(); }
    const std::shared_ptr<const Model>& model() const { return model_; }
    // Empty until the file exists.
    const std::string& storeUUID() const { return uuid_; }
    // Null for a read-only context.
    UndoManager* undoManager() const { return undo_.get(); }

    // A new object in the graph, of the entity's registered class; null for
    // an unknown entity.
    Object* insert(std::string_view entity);
    template <class T>
    T* insertAs(std::string_view entity) {
        return dynamic_cast<T*>(insert(entity));
    }
    // An object of the entity that belongs to no context: never fetched,
    // never saved, without relationships. Null for an unknown entity.
    std::shared_ptr<Object> makeTemporary(std::string_view entity) const;

    // Applies the delete rules: cascades delete the destinations too,
    // nullify removes the object from the inverses, and a deny rule with a
    // destination refuses the whole deletion (false). Also false for an
    // object that is not in this context's graph.
    bool deleteObject(Object* object);

    // Objects in the graph: saved and unsaved, not deleted ones.
    std::vector<Object*> fetch(const FetchRequest& request) const;
    template <class T>
    std::vector<T*> fetchAs(const FetchRequest& request) const {
        std::vector<T*> out;
        for (auto* o : fetch(request))
            if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
        return out;
    }
    Object* objectWithID(ObjectID id) const;

    bool hasChanges() const;
    std::vector<Object*> insertedObjects() const;
    std::vector<Object*> updatedObjects() const;
    std::vector<Object*> deletedObjects() const;

    // Delivers the changes made since the last call to the observers and
    // records them as one undo step. The host calls it at the end of each
    // event-loop pass (see setPassScheduler); save, undo and redo call it
    // first.
    void processPendingChanges();
    int addObserver(Observer observer);
    void removeObserver(int token);
    // With a scheduler, the first change of a pass schedules
    // processPendingChanges through it (the host posts the work to the end
    // of the current event-loop pass). While the undo manager groups by
    // event, each pass's changes are one undo group of their own.
    void setPassScheduler(UndoManager::PassScheduler scheduler);

    // Writes every change in one transaction; with no change, writes (and
    // creates) nothing and answers Ok. A failure leaves the file and the
    // context's changes as they were.
    [[nodiscard]] Status save(std::string* message = nullptr);
    // Drops every unsaved change and the undo stacks.
    void rollback();
    // rollback(), then reads the file again: objects keep their addresses,
    // records new in the file join, records gone from it leave the graph.
    [[nodiscard]] Status refresh(std::string* message = nullptr);

    // processPendingChanges, then the undo manager's undo or redo.
    bool undo();
    bool redo();

private:
    friend class Object;
    friend struct ContextAccess;
    struct Op;

    Context();
    Object* adopt(std::unique_ptr<Object> object);
    Object* make(std::size_t entityIndex);
    Object* findPk(int64_t pk) const;
    // Restores byPk_'s order after entries were appended to its first
    // sortedPrefix ones.
    void sortByPk(std::size_t sortedPrefix);
    [[nodiscard]] Status load(std::string* message, bool merge);
    void record(Op op);
    void noteTouched(Object* o);
    void noteAnnounced(Object* o);
    void revert(const std::vector<Op>& ops);
    void addToGraph(Object* o);
    void removeFromGraph(Object* o);
    void schedulePass();

    std::filesystem::path path_;
    std::shared_ptr<const Model> model_;
    const ClassRegistry* classes_ = nullptr;
    Mode mode_ = Mode::ReadOnly;
    std::string uuid_;
    std::unique_ptr<UndoManager> undo_;
    std::vector<std::unique_ptr<Object>> owned_;
    std::vector<std::vector<Object*>> byEntity_;
    std::vector<uint8_t> entityUnordered_;
    std::vector<std::pair<int64_t, Object*>> byPk_;  // saved objects in key order
    std::vector<Object*> touched_;                   // changed since the last save
    std::vector<Object*> announced_;                 // changed in this pass
    std::vector<Op> passOps_;
    std::vector<std::pair<int, Observer>> observers_;
    UndoManager::PassScheduler scheduler_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int64_t nextSeq_ = 1;
    int nextObserver_ = 1;
    bool passScheduled_ = false;
    bool processing_ = false;
};

}  // namespace platform::store
