/*
 * Keeps one record's values and links in memory, with a lazily taken copy of the last saved state
 * to tell changes from. A public setter checks its key and its value or destination, then goes
 * down to a raw edit: this notes the object in its context, keeps the saved copy, changes the
 * slot, updates the dirty flag, records the undo operation and calls key observers, in that order.
 * Relationship setters pass through a link step that makes such edits on both sides. Fetched
 * dictionaries stay as bytes until decode parses them, so code that compares or replaces a slot
 * must decode it first.
 */
#include "platform/store/object.h"

#include <algorithm>

#include "platform/foundation/plist.h"
#include "platform/store/blob.h"
#include "platform/store/internal.h"

namespace platform::store {

namespace detail {
// The object holds this list through a shared pointer and each Observation through a weak one, so
// an observation that outlives its object finds no list and cancels nothing.
struct ObserverList {
    struct Entry {
        int token;
        std::string key;
        Object::KeyObserver callback;
    };
    std::vector<Entry> entries;
    // Tokens start at 1, so the 0 of a default Observation matches no entry.
    int next = 1;
};
}  // namespace detail

namespace {
const Value kNull;
const std::vector<Object*> kNoObjects;

// Values of different types count as different, whatever operator== says of them.
bool sameValue(const Value& a, const Value& b) { return a.type() == b.type() && a == b; }
}  // namespace

// The source gives up its list, so its destructor cancels nothing and the entry stays until the
// new holder ends it.
Observation::Observation(Observation&& o) noexcept : list_(std::move(o.list_)), token_(o.token_) { o.list_.reset(); }

Observation& Observation::operator=(Observation&& o) noexcept {
    if (this != &o) {
        // Ends the observation held so far; otherwise its callback would stay in the list with no
        // holder left to remove it.
        cancel();
        list_ = std::move(o.list_);
        token_ = o.token_;
        o.list_.reset();
    }
    return *this;
}

void Observation::cancel() {
    if (auto list = list_.lock()) {
        int token = token_;
        std::erase_if(list->entries, [token](const auto& e) { return e.token == token; });
    }
    list_.reset();
}

Object::Object() = default;
Object::~Object() = default;

// For a fetched object values_ stays empty here and must be filled before any edit: its size is
// also the offset at which the relationship flags begin in dirty_.
void Object::setUp(const Entity& entity, Context* context, State state, bool fetched) {
    entity_ = &entity;
    context_ = context;
    state_ = state;
    if (!fetched) {
        std::size_t n = entity.attributes.size();
        values_.resize(n);
        for (std::size_t i = 0; i < n; ++i) values_[i] = entity.attributes[i].defaultValue;
    }
    rels_.resize(entity.relationships.size());
    markClean();
}

void Object::markClean() {
    committed_.clear();
    committedRels_.clear();
    dirty_.clear();
    dirtyCount_ = 0;
}

// An empty copy means nothing was edited since the last save, so the first edit copies and later
// ones leave the saved state alone. Call it before the slot changes.
void Object::keepCommittedValues() {
    if (committed_.empty()) committed_ = values_;
}

void Object::keepCommittedRelationships() {
    if (committedRels_.empty()) committedRels_ = rels_;
}

Context* Object::context() const {
    switch (state_) {
        case State::Inserted:
        case State::Persisted:
        case State::Deleted: return context_;
        default: return nullptr;
    }
}

// The temporary flag is part of the identity: an unsaved object with sequence number 5 and a
// stored one with key 5 have different IDs.
ObjectID Object::objectID() const {
    if (pk_ != 0) return ObjectID{pk_, false};
    return ObjectID{seq_, true};
}

// The pointer goes into raw_, so a decode of any pending attribute may invalidate it.
const detail::RawBlob* Object::rawBlob(std::size_t attribute) const {
    for (auto& b : raw_)
        if (b.attribute == attribute) return &b;
    return nullptr;
}

// Parses one pending dictionary in place. It is const because plain reads trigger it, and the
// object counts as unchanged.
void Object::decode(std::size_t i) const {
    if (raw_.empty()) return;
    auto it = std::find_if(raw_.begin(), raw_.end(), [i](const detail::RawBlob& b) { return b.attribute == i; });
    if (it == raw_.end()) return;
    auto* self = const_cast<Object*>(this);
    Value v;
    const std::string_view bytes(blobs_->data() + it->offset, it->length);
    auto parsed = detail::readBinaryBlob(bytes);
    if (!parsed) parsed = parsePlist(bytes);
    // A blob that is not a dictionary reads as absent.
    if (parsed && parsed->dictionary()) v = std::move(*parsed);
    // The saved copy was taken while this slot was still unparsed; without the same value there,
    // the attribute would later look edited.
    if (!committed_.empty()) self->committed_[i] = v;
    self->values_[i] = std::move(v);
    raw_.erase(it);
    // Once nothing is pending, this object lets go of the text it shares with others from the same
    // load.
    if (raw_.empty()) blobs_.reset();
}

const Value& Object::value(std::string_view key) const {
    auto i = entity_->attributeIndex(key);
    return i ? valueAt(*i) : kNull;
}

const Value& Object::nullValue() { return kNull; }

const Value& Object::committedValue(std::string_view key) const {
    auto i = entity_->attributeIndex(key);
    if (!i) return kNull;
    decode(*i);
    return committed_.empty() ? values_[*i] : committed_[*i];
}

bool Object::setValue(std::string_view key, const Value& v) { return setAttribute(key, v, false); }
bool Object::setPrimitiveValue(std::string_view key, const Value& v) { return setAttribute(key, v, true); }

// True means the value is held, also when it was there already; in that case nothing is touched,
// recorded or announced.
bool Object::setAttribute(std::string_view key, const Value& v, bool silent) {
    auto i = entity_->attributeIndex(key);
    if (!i) return false;
    auto conformed = conformValue(entity_->attributes[*i].type, v);
    if (!conformed) return false;
    // Must come before the comparison. A blob still pending would compare as unparsed, and a later
    // decode would overwrite the new value.
    decode(*i);
    if (sameValue(values_[*i], *conformed)) return true;
    rawSetAttribute(*i, std::move(*conformed), silent);
    return true;
}

// Keys count attributes first, then relationships: with 3 attributes, relationship 1 is key 4.
// Setting a value from 5 to 7 and back to 5 clears the flag again and lowers the count.
void Object::noteDirty(std::size_t key) {
    std::size_t n = values_.size();
    bool d = key < n ? !committed_.empty() && !sameValue(values_[key], committed_[key])
                     : !committedRels_.empty() && !(rels_[key - n] == committedRels_[key - n]);
    if (d != isDirty(key)) {
        if (dirty_.empty()) dirty_.assign(n + rels_.size(), 0);
        dirty_[key] = d;
        dirtyCount_ += d ? 1 : -1;
    }
}

void Object::announce(const std::string& key) {
    if (!observers_ || observers_->entries.empty()) return;
    // Working on a copy also means that an observation cancelled during this round still gets this
    // call, and one added during it waits for the next change.
    auto entries = observers_->entries;  // a callback may add or cancel observations
    for (auto& e : entries)
        if (dependsOn(e.key, key)) e.callback(*this, key);
}

// If "a" is made from "b" and "b" from "c", a change of "c" reaches observers of "a": the walk
// takes a, then b, then c and stops there.
bool Object::dependsOn(const std::string& observed, const std::string& changed) const {
    // A derived key may be made from other derived keys, so the walk goes
    // through every level; the visited list ends cycles in the declarations.
    std::vector<std::string> pending{observed}, visited;
    while (!pending.empty()) {
        std::string k = std::move(pending.back());
        pending.pop_back();
        if (k == changed) return true;
        if (std::find(visited.begin(), visited.end(), k) != visited.end()) continue;
        for (std::string& d : keysAffecting(k)) pending.push_back(std::move(d));
        visited.push_back(std::move(k));
    }
    return false;
}

void Object::rawSetAttribute(std::size_t i, Value v, bool silent) {
    // An object without a context is neither tracked nor undoable, but its key observers are still
    // called.
    bool tracked = context_ != nullptr;
    if (tracked) {
        context_->noteTouched(this);
        if (!silent) context_->noteAnnounced(this);
    }
    keepCommittedValues();
    Value old = std::move(values_[i]);
    values_[i] = std::move(v);
    noteDirty(i);
    if (tracked && !silent) {
        Context::Op op;
        op.kind = Context::Op::Kind::Attribute;
        op.object = this;
        op.index = i;
        op.oldValue = std::move(old);
        op.newValue = values_[i];
        context_->record(std::move(op));
    }
    // Comes last, so a callback sees the new value, its dirty flag and the recorded operation in
    // place, and may edit the object again.
    if (!silent) announce(entity_->attributes[i].name);
}

// Needs a context; relationshipEditAllowed refuses temporary objects before the setters get here.
void Object::beginRelationshipEdit() {
    context_->noteTouched(this);
    context_->noteAnnounced(this);
    keepCommittedRelationships();
}

template <class Op>
void Object::endRelationshipEdit(std::size_t r, Op op) {
    noteDirty(values_.size() + r);
    op.object = this;
    op.index = r;
    context_->record(std::move(op));
    announce(entity_->relationships[r].name);
}

void Object::rawSetOne(std::size_t r, Object* dest) {
    Object* old = rels_[r].one;
    if (old == dest) return;
    beginRelationshipEdit();
    rels_[r].one = dest;
    Context::Op op;
    op.kind = Context::Op::Kind::One;
    op.oldObject = old;
    op.newObject = dest;
    endRelationshipEdit(r, std::move(op));
}

void Object::rawInsertMany(std::size_t r, Object* dest, std::size_t pos) {
    beginRelationshipEdit();
    auto& many = rels_[r].many;
    // A position past the end appends. The operation records the clamped position, which is where
    // the member really went.
    pos = std::min(pos, many.size());
    many.insert(many.begin() + static_cast<long>(pos), dest);
    Context::Op op;
    op.kind = Context::Op::Kind::ManyInsert;
    op.newObject = dest;
    op.pos = pos;
    endRelationshipEdit(r, std::move(op));
}

void Object::rawRemoveMany(std::size_t r, std::size_t pos) {
    auto& many = rels_[r].many;
    if (pos >= many.size()) return;
    beginRelationshipEdit();
    Object* dest = many[pos];
    many.erase(many.begin() + static_cast<long>(pos));
    Context::Op op;
    op.kind = Context::Op::Kind::ManyRemove;
    // For a removal, newObject carries the member that was taken out.
    op.newObject = dest;
    op.pos = pos;
    endRelationshipEdit(r, std::move(op));
}

namespace {
std::optional<std::size_t> position(const std::vector<Object*>& v, const Object* o) {
    auto it = std::find(v.begin(), v.end(), o);
    if (it == v.end()) return std::nullopt;
    return static_cast<std::size_t>(it - v.begin());
}
}  // namespace

// Frees both old partners before joining the new pair. One to one, with A holding X and B holding
// Y, linking A to Y clears X's side, clears B's side, sets Y to A and then A to Y.
void Object::linkOne(std::size_t r, Object* dest) {
    const Relationship& rel = entity_->relationships[r];
    std::size_t ii = rel.inverseIndex;
    Object* old = rels_[r].one;
    if (old == dest) return;
    if (old) {
        if (old->entity_->relationships[ii].toMany) {
            if (auto p = position(old->rels_[ii].many, this)) old->rawRemoveMany(ii, *p);
        } else if (old->rels_[ii].one == this) {
            old->rawSetOne(ii, nullptr);
        }
    }
    if (dest) {
        if (dest->entity_->relationships[ii].toMany) {
            if (!position(dest->rels_[ii].many, this)) dest->rawInsertMany(ii, this, dest->rels_[ii].many.size());
        } else {
            Object* prev = dest->rels_[ii].one;
            // The previous holder is of this object's entity, so the same relationship index r
            // applies to it.
            if (prev && prev != this && prev->rels_[r].one == dest) prev->rawSetOne(r, nullptr);
            dest->rawSetOne(ii, this);
        }
    }
    rawSetOne(r, dest);
}

void Object::linkAdd(std::size_t r, Object* dest) {
    // A member is listed once; adding it again changes nothing.
    if (position(rels_[r].many, dest)) return;
    std::size_t ii = entity_->relationships[r].inverseIndex;
    if (dest->entity_->relationships[ii].toMany) {
        if (!position(dest->rels_[ii].many, this)) dest->rawInsertMany(ii, this, dest->rels_[ii].many.size());
    } else {
        Object* prev = dest->rels_[ii].one;
        // With a to-one inverse, adding moves the member: an application listed under one device
        // leaves that list before joining another.
        if (prev && prev != this) {
            if (auto p = position(prev->rels_[r].many, dest)) prev->rawRemoveMany(r, *p);
        }
        dest->rawSetOne(ii, this);
    }
    rawInsertMany(r, dest, rels_[r].many.size());
}

void Object::linkRemove(std::size_t r, Object* dest) {
    auto p = position(rels_[r].many, dest);
    if (!p) return;
    rawRemoveMany(r, *p);
    std::size_t ii = entity_->relationships[r].inverseIndex;
    if (dest->entity_->relationships[ii].toMany) {
        if (auto q = position(dest->rels_[ii].many, this)) dest->rawRemoveMany(ii, *q);
    } else if (dest->rels_[ii].one == this) {
        dest->rawSetOne(ii, nullptr);
    }
}

// A null destination is allowed, since it clears a to-one relationship.
bool Object::relationshipEditAllowed(std::size_t r, const Object* dest) const {
    if (state_ != State::Inserted && state_ != State::Persisted) return false;
    if (!dest) return true;
    if (dest->context_ != context_) return false;
    if (dest->state_ != State::Inserted && dest->state_ != State::Persisted) return false;
    return dest->entity_->name == entity_->relationships[r].destination;
}

Object* Object::object(std::string_view key) const {
    auto r = entity_->relationshipIndex(key);
    if (!r || entity_->relationships[*r].toMany) return nullptr;
    return rels_[*r].one;
}

const std::vector<Object*>& Object::objects(std::string_view key) const {
    auto r = entity_->relationshipIndex(key);
    if (!r || !entity_->relationships[*r].toMany) return kNoObjects;
    return rels_[*r].many;
}

bool Object::setObject(std::string_view key, Object* destination) {
    auto r = entity_->relationshipIndex(key);
    if (!r || entity_->relationships[*r].toMany || !relationshipEditAllowed(*r, destination)) return false;
    linkOne(*r, destination);
    return true;
}

bool Object::addObject(std::string_view key, Object* destination) {
    auto r = entity_->relationshipIndex(key);
    if (!r || !destination || !entity_->relationships[*r].toMany || !relationshipEditAllowed(*r, destination))
        return false;
    linkAdd(*r, destination);
    return true;
}

bool Object::removeObject(std::string_view key, Object* destination) {
    auto r = entity_->relationshipIndex(key);
    if (!r || !destination || !entity_->relationships[*r].toMany || !relationshipEditAllowed(*r, destination))
        return false;
    // Removing a non-member is refused, while adding an existing member succeeds.
    if (!position(rels_[*r].many, destination)) return false;
    linkRemove(*r, destination);
    return true;
}

std::set<std::string> Object::changedKeys() const {
    std::set<std::string> keys;
    std::size_t n = values_.size();
    // The dirty flags are not used for an inserted object: everything it holds is new to the file,
    // defaults included.
    if (state_ == State::Inserted) {
        for (std::size_t i = 0; i < n; ++i)
            if (!values_[i].isNull()) keys.insert(entity_->attributes[i].name);
        for (std::size_t r = 0; r < rels_.size(); ++r)
            if (rels_[r].one || !rels_[r].many.empty()) keys.insert(entity_->relationships[r].name);
        return keys;
    }
    if (dirtyCount_ == 0) return keys;
    for (std::size_t k = 0; k < dirty_.size(); ++k) {
        if (!dirty_[k]) continue;
        keys.insert(k < n ? entity_->attributes[k].name : entity_->relationships[k - n].name);
    }
    return keys;
}

Dictionary Object::changedValues() const {
    Dictionary out;
    for (auto& key : changedKeys())
        if (auto i = entity_->attributeIndex(key)) out[key] = values_[*i];
    return out;
}

Observation Object::observe(std::string key, KeyObserver callback) {
    if (!observers_) observers_ = std::make_shared<detail::ObserverList>();
    Observation o;
    o.token_ = observers_->next++;
    o.list_ = observers_;
    observers_->entries.push_back({o.token_, std::move(key), std::move(callback)});
    return o;
}

}  // namespace platform::store
