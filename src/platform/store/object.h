#pragma once
// A stored object: one record of an entity, held by one context (or by no
// context at all: a temporary object). Product entity classes derive from
// Object and are made by the factory registered for their entity name
// (context.h, ClassRegistry), so every record of that entity that a context
// inserts or fetches is of the product's class.
//
// Attributes are read and written as Values; a value that does not fit the
// attribute's type is refused and nothing is stored. Relationship edits keep
// the inverse side in step. Every edit through setValue and the
// relationship setters is tracked (the keys changed since the last save),
// announced to key observers at once and to the context's change observers
// when pending changes are processed, and recorded for undo;
// setPrimitiveValue is the silent form: saved like any edit, but neither
// announced nor undoable.
//
// Objects live as long as their context: a deleted object, or an insert
// that was undone or rolled back, leaves the graph but keeps its address, so
// a pointer held by the product never dangles while the context exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/model.h"

namespace platform::store {

class Context;
class Object;

// Temporary until the first save that writes the object; permanent (the
// record's key in the file) afterwards.
struct ObjectID {
    int64_t value = 0;
    bool temporary = true;
    friend bool operator==(const ObjectID&, const ObjectID&) = default;
};

namespace detail {
struct ObserverList;
// A dictionary attribute's stored bytes, not parsed yet: a slice of the
// blob text that the load shares between its objects.
struct RawBlob {
    std::size_t attribute = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};
}  // namespace detail

// Ends a key observation when it goes (or on cancel()).
class Observation {
public:
    Observation() = default;
    ~Observation() { cancel(); }
    Observation(Observation&& o) noexcept;
    Observation& operator=(Observation&& o) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    void cancel();

private:
    friend class Object;
    std::weak_ptr<detail::ObserverList> list_;
    int token_ = 0;
};

class Object {
public:
    using KeyObserver = std::function<void(Object& object, const std::string& key)>;

    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Entity& entity() const { return *entity_; }
    const std::string& entityName() const { return entity_->name; }
    // The context whose graph holds the object; null for a temporary object
    // and for one that left the graph (its deletion saved, its insert undone
    // or rolled back).
    Context* context() const;
    // The context that made the object, whatever its state (null for a
    // temporary object).
    Context* owner() const { return context_; }
    ObjectID objectID() const;
    bool isTemporaryObject() const { return state_ == State::Temporary; }
    bool isInserted() const { return state_ == State::Inserted; }
    bool isDeleted() const { return state_ == State::Deleted; }
    // A stored object with changes since the last save.
    bool isUpdated() const { return state_ == State::Persisted && dirtyCount_ > 0; }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }

    // Attributes. value() answers null for an absent value and for a key
    // that is not an attribute.
    const Value& value(std::string_view key) const;
    // The same by the attribute's index in entity().attributes, for reads
    // repeated often enough that finding the name shows; null past the end.
    const Value& valueAt(std::size_t attribute) const {
        if (attribute >= values_.size()) return nullValue();
        if (!raw_.empty()) decode(attribute);
        return values_[attribute];
    }
    bool setValue(std::string_view key, const Value& v);
    bool setPrimitiveValue(std::string_view key, const Value& v);
    // The value as of the last save (or fetch).
    const Value& committedValue(std::string_view key) const;

    // Relationships. Edits are refused (false) for a key that is not a
    // relationship of that kind, for a destination of another entity or in
    // another context, and on a temporary object.
    Object* object(std::string_view key) const;
    const std::vector<Object*>& objects(std::string_view key) const;
    bool setObject(std::string_view key, Object* destination);
    bool addObject(std::string_view key, Object* destination);
    bool removeObject(std::string_view key, Object* destination);

    template <class T>
    T* objectAs(std::string_view key) const {
        return dynamic_cast<T*>(object(key));
    }

    // Attribute and relationship keys changed since the last save (every
    // key with a value, for an inserted object).
    std::set<std::string> changedKeys() const;
    // The changed attributes with their new values (null for cleared ones).
    Dictionary changedValues() const;

    // Calls back after every announced change of the key, and of each key
    // that keysAffecting(key) names. The key need not be stored: a derived
    // key is observed through the keys it is made from.
    [[nodiscard]] Observation observe(std::string key, KeyObserver callback);
    // Tells the key's observers (and those of the keys derived from it) that
    // a value kept beside the object changed; nothing is recorded or saved.
    void didChangeValueForKey(const std::string& key) { announce(key); }

protected:
    // Non-stored per-object state is set up here: after the object was
    // inserted into a context (or made as a temporary object), and after it
    // was made from a fetched record.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    // Before the stored values are replaced from the file (refresh) or the
    // object leaves the graph for good (a saved deletion, a rolled-back
    // insert).
    virtual void willTurnIntoFault() {}
    // The keys whose changes change the derived key; they may be derived
    // keys themselves.
    virtual std::vector<std::string> keysAffecting(std::string_view key) const {
        (void)key;
        return {};
    }

private:
    friend class Context;
    friend struct ContextAccess;

    enum class State : uint8_t { New, Temporary, Inserted, Persisted, Deleted, Detached };
    struct RelSlot {
        Object* one = nullptr;
        std::vector<Object*> many;
        friend bool operator==(const RelSlot&, const RelSlot&) = default;
    };

    // A fetched object gets its values from the record, so they are not
    // filled with defaults first.
    void setUp(const Entity& entity, Context* context, State state, bool fetched = false);
    void decode(std::size_t i) const;
    static const Value& nullValue();
    // The saved state is copied on the first edit after a save, not kept
    // for every object loaded.
    void keepCommittedValues();
    void keepCommittedRelationships();
    bool isDirty(std::size_t key) const { return !dirty_.empty() && dirty_[key]; }
    // After a save or a load: what is held is what the file holds.
    void markClean();
    void noteDirty(std::size_t key);
    void announce(const std::string& key);
    bool dependsOn(const std::string& observed, const std::string& changed) const;
    bool setAttribute(std::string_view key, const Value& v, bool silent);
    // The raw edits: no inverse upkeep, each tracked and recorded.
    void rawSetAttribute(std::size_t i, Value v, bool silent);
    // Every relationship edit opens and closes the same way: touched,
    // announced, its saved state kept, then marked dirty, recorded and
    // announced to key observers.
    void beginRelationshipEdit();
    template <class Op>
    void endRelationshipEdit(std::size_t r, Op op);
    void rawSetOne(std::size_t r, Object* dest);
    void rawInsertMany(std::size_t r, Object* dest, std::size_t pos);
    void rawRemoveMany(std::size_t r, std::size_t pos);
    // Relationship edits that keep inverses.
    void linkOne(std::size_t r, Object* dest);
    void linkAdd(std::size_t r, Object* dest);
    void linkRemove(std::size_t r, Object* dest);
    bool relationshipEditAllowed(std::size_t r, const Object* dest) const;

    const Entity* entity_ = nullptr;
    Context* context_ = nullptr;
    std::shared_ptr<const Model> keepModel_;  // temporary objects keep their model alive
    State state_ = State::New;
    int64_t pk_ = 0;   // the record's key; 0 until written
    int64_t seq_ = 0;  // insertion order of unsaved objects
    std::vector<Value> values_;
    // The values and relationships as of the last save; empty while they
    // are the same as values_ and rels_.
    std::vector<Value> committed_;
    // Dictionary attributes fetched from the file are parsed on first use.
    mutable std::vector<detail::RawBlob> raw_;
    mutable std::shared_ptr<const std::string> blobs_;
    const detail::RawBlob* rawBlob(std::size_t attribute) const;
    std::vector<RelSlot> rels_;
    std::vector<RelSlot> committedRels_;
    // Per attribute, then per relationship; empty while nothing is dirty.
    std::vector<uint8_t> dirty_;
    int dirtyCount_ = 0;
    bool touched_ = false;          // changed since the last save
    bool announced_ = false;        // changed in the current pass
    State passStart_ = State::New;  // the state when the pass first changed it
    std::shared_ptr<detail::ObserverList> observers_;
};

}  // namespace platform::store
