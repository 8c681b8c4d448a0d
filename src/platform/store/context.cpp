/*
 * Keeps a graph of objects read from a store file, tracks changes to it, and saves, undoes or
 * drops them. load fills three views of the objects: owned_ holds them, byPk_ finds them by key
 * and must stay sorted, and byEntity_ feeds fetch. A change puts its object on touched_, which
 * lasts until a save or rollback, and on announced_, which lasts until the next
 * processPendingChanges. That pass turns the collected ops into one undo action and tells the
 * observers; save, undo and redo run it first, so that nothing pending is left out.
 */
#include "platform/store/context.h"

#include <algorithm>
#include <unordered_set>

#include "platform/store/internal.h"

namespace platform::store {

std::string_view statusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::Missing: return "no store file";
        case Status::NotAStore: return "not a settings store";
        case Status::NewerVersion: return "written by a newer version";
        case Status::Unreadable: return "unreadable";
        case Status::Damaged: return "damaged";
        case Status::MigrationFailed: return "migration failed";
        case Status::ReadOnly: return "read-only";
        case Status::WriteFailed: return "write failed";
        case Status::InvalidModel: return "no model";
    }
    return "unknown";
}

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

// A second factory for the same entity replaces the first.
void ClassRegistry::add(std::string entity, Factory factory) { factories_[std::move(entity)] = std::move(factory); }

// An empty function counts as no factory. The pointer leads into factories_, so it is good only as
// long as that entry stays.
const ClassRegistry::Factory* ClassRegistry::factory(std::string_view entity) const {
    auto it = factories_.find(entity);
    return it != factories_.end() && it->second ? &it->second : nullptr;
}

// Never returns null: an entity without a factory, or whose factory returns null, gets a plain
// Object.
std::unique_ptr<Object> ClassRegistry::make(std::string_view entity) const {
    auto it = factories_.find(entity);
    if (it != factories_.end() && it->second)
        if (auto o = it->second()) return o;
    return std::make_unique<Object>();
}

// The pass fills changedKeys for updated objects only, so inserted and deleted ones get the shared
// empty set.
const std::set<std::string>& ChangeNotification::keysOf(const Object* object) const {
    static const std::set<std::string> none;
    auto it = changedKeys.find(object);
    return it == changedKeys.end() ? none : it->second;
}

namespace {
// Puts permanent ids before temporary ones, and each kind in number order: permanent 7 becomes (0,
// 7) and sorts before temporary 1, which becomes (1, 1).
std::pair<int, int64_t> orderKey(const Object* o) {
    auto id = o->objectID();
    return {id.temporary ? 1 : 0, id.value};
}
}  // namespace

// Object's private parts, for the context's own use.
struct ContextAccess {
    using S = Object::State;
    static S state(const Object* o) { return o->state_; }
    static void setState(Object* o, S s) { o->state_ = s; }
    static bool inGraph(const Object* o) { return o->state_ == S::Inserted || o->state_ == S::Persisted; }
    // Judges by the state noted when the object was first announced in this pass, so comparing it
    // with inGraph gives the net effect of the pass.
    static bool wasInGraph(const Object* o) { return o->passStart_ == S::Inserted || o->passStart_ == S::Persisted; }
};
using A = ContextAccess;
using S = ContextAccess::S;

Context::Context() = default;
Context::~Context() = default;

// Hands out a context only when load succeeds; otherwise the half-built one is destroyed here. The
// context keeps a plain pointer to classes, so the registry must outlive it.
Context::OpenResult Context::open(const std::filesystem::path& file, std::shared_ptr<const Model> model, Mode mode,
                                  const ClassRegistry& classes) {
    OpenResult result;
    if (!model) {
        result.status = Status::InvalidModel;
        result.message = "no model";
        return result;
    }
    std::unique_ptr<Context> ctx(new Context());
    ctx->path_ = file;
    ctx->model_ = std::move(model);
    ctx->mode_ = mode;
    ctx->classes_ = &classes;
    // load indexes both lists by entity number without growing them, so they are sized before it
    // runs.
    ctx->byEntity_.resize(ctx->model_->current().entities.size());
    ctx->entityUnordered_.assign(ctx->byEntity_.size(), 0);
    result.status = ctx->load(&result.message, false);
    if (result.status != Status::Ok) return result;
    // A read-only context has no undo manager, and so record drops its ops and undo and redo
    // return false.
    if (mode == Mode::ReadWrite) ctx->undo_ = std::make_unique<UndoManager>();
    result.context = std::move(ctx);
    return result;
}

// Nothing in this code takes an object out of owned_ again, so pointers to deleted or detached
// objects stay usable for undo and for callers while the context lives.
Object* Context::adopt(std::unique_ptr<Object> object) {
    owned_.push_back(std::move(object));
    return owned_.back().get();
}

// The object starts as New and is in no index until addToGraph takes it in.
Object* Context::make(std::size_t entityIndex) {
    const Entity& e = model_->current().entities[entityIndex];
    Object* o = adopt(classes_->make(e.name));
    o->setUp(e, this, S::New);
    return o;
}

Object* Context::findPk(int64_t pk) const {
    auto it = std::lower_bound(byPk_.begin(), byPk_.end(), pk,
                               [](const std::pair<int64_t, Object*>& e, int64_t k) { return e.first < k; });
    return it != byPk_.end() && it->first == pk ? it->second : nullptr;
}

// Expects the first sortedPrefix entries to be in order and merges the rest in, one run at a time.
// For keys 1 4 | 2 6 3 the first round merges 2 6 to give 1 2 4 6, and the second merges 3.
void Context::sortByPk(std::size_t sortedPrefix) {
    auto less = [](const std::pair<int64_t, Object*>& a, const std::pair<int64_t, Object*>& b) {
        return a.first < b.first;
    };
    // What was appended is mostly a few sorted runs (one per entity), which
    // merge in linear time.
    auto first = byPk_.begin();
    auto mid = first + static_cast<long>(std::min(sortedPrefix, byPk_.size()));
    while (mid != byPk_.end()) {
        auto runEnd = std::is_sorted_until(mid, byPk_.end(), less);
        std::inplace_merge(first, mid, runEnd, less);
        mid = runEnd;
    }
}

// With merge false it fills an empty context; with merge true it brings the existing objects in
// line with the file, so that pointers to them survive. A failed read returns before the graph is
// altered.
Status Context::load(std::string* message, bool merge) {
    file::Snapshot snap;
    Status st = file::read(path_, *model_, mode_, snap, message);
    if (st != Status::Ok) return st;
    uuid_ = snap.uuid;
    const auto& entities = model_->current().entities;
    std::vector<uint8_t> seen;  // per byPk_ entry, for a merge
    if (merge) seen.assign(byPk_.size(), 0);
    std::size_t sorted = byPk_.size();
    std::vector<Object*> fresh;
    std::size_t total = 0;
    for (auto& recs : snap.records) total += recs.size();
    byPk_.reserve(byPk_.size() + total);
    owned_.reserve(owned_.size() + total);
    if (!merge) fresh.reserve(total);
    for (std::size_t ei = 0; ei < entities.size(); ++ei) {
        const Entity& entity = entities[ei];
        // The factory is looked up once per entity, not once per record.
        const ClassRegistry::Factory* factory = classes_->factory(entity.name);
        if (!merge) byEntity_[ei].reserve(byEntity_[ei].size() + snap.records[ei].size());
        for (auto& rec : snap.records[ei]) {
            Object* o = nullptr;
            if (merge) {
                // Only the entries from before the merge are searched, as those appended in this
                // loop are not sorted in yet. The entity must match too: a key now used by another
                // entity gets a new object, and the old one is detached below.
                auto it = std::lower_bound(byPk_.begin(), byPk_.begin() + static_cast<long>(seen.size()), rec.pk,
                                           [](const std::pair<int64_t, Object*>& e, int64_t k) { return e.first < k; });
                if (it != byPk_.begin() + static_cast<long>(seen.size()) && it->first == rec.pk &&
                    &it->second->entity() == &entity) {
                    o = it->second;
                    seen[static_cast<std::size_t>(it - byPk_.begin())] = 1;
                }
            }
            if (o) {
                o->willTurnIntoFault();
            } else {
                std::unique_ptr<Object> made;
                if (factory) made = (*factory)();
                if (!made) made = std::make_unique<Object>();
                o = adopt(std::move(made));
                o->setUp(entity, this, S::Persisted, true);
                o->pk_ = rec.pk;
                // A record added by a merge may have a lower key than those already listed, so
                // list order no longer stands for key order and fetch has to sort.
                if (!byEntity_[ei].empty() && merge) entityUnordered_[ei] = 1;
                byEntity_[ei].push_back(o);
                byPk_.emplace_back(rec.pk, o);
                fresh.push_back(o);
            }
            // blobs_ is shared between the objects that still have raw values; one without any
            // lets go of it.
            o->values_ = std::move(rec.values);
            o->raw_ = std::move(rec.raw);
            if (o->raw_.empty())
                o->blobs_.reset();
            else
                o->blobs_ = snap.blobs;
            // The link loop below rebuilds both sides of each relationship, so old entries must go
            // first or to-many lists would hold them twice.
            for (auto& slot : o->rels_) slot = {};
        }
    }
    if (merge) {
        // Records that are no longer in the file leave the graph.
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (seen[k]) continue;
            Object* o = byPk_[k].second;
            o->willTurnIntoFault();
            for (auto& slot : o->rels_) slot = {};
            // The object stays in owned_ and byEntity_, but its state now hides it from fetch.
            A::setState(o, S::Detached);
            o->pk_ = 0;
            o->markClean();
        }
        std::size_t kept = 0;
        // Drops the unseen old entries and keeps everything appended. With 5 old entries, 2 of
        // them unseen, and 3 new ones, 6 remain and the sorted prefix shrinks from 5 to 3.
        for (std::size_t k = 0; k < byPk_.size(); ++k)
            if (k >= seen.size() || seen[k]) byPk_[kept++] = byPk_[k];
        sorted -= static_cast<std::size_t>(std::count(seen.begin(), seen.end(), 0));
        byPk_.resize(kept);
    }
    sortByPk(sorted);
    // Links come in source and position order per relationship, so each
    // source's member list is sized once, at the start of its run.
    const auto& links = snap.links;
    // Keys are handed out in sequence, so they are dense unless many records
    // were deleted: then a table by key answers each link's lookups.
    // (Offsets are taken unsigned: keys read from a damaged file may be
    // anything.)
    std::vector<Object*> dense;
    int64_t minPk = byPk_.empty() ? 0 : byPk_.front().first;
    auto offset = [&](int64_t pk) { return static_cast<uint64_t>(pk) - static_cast<uint64_t>(minPk); };
    // With 100 records and keys from 1 to 200 the span is 199, below 264, so a table of 200 slots
    // is built. With 10 records and keys from 1 to 1000, 999 is over the limit of 84 and lookup
    // falls back to findPk.
    if (!byPk_.empty() && !links.empty() && offset(byPk_.back().first) < 2 * byPk_.size() + 64) {
        dense.assign(static_cast<std::size_t>(offset(byPk_.back().first)) + 1, nullptr);
        for (auto& [pk, o] : byPk_) dense[static_cast<std::size_t>(offset(pk))] = o;
    }
    auto lookup = [&](int64_t pk) -> Object* {
        if (dense.empty()) return findPk(pk);
        if (pk < minPk || offset(pk) >= dense.size()) return nullptr;
        return dense[static_cast<std::size_t>(offset(pk))];
    };
    Object* src = nullptr;
    int64_t srcPk = 0;
    for (std::size_t li = 0; li < links.size(); ++li) {
        const auto& link = links[li];
        // Links of one source follow each other, so its lookup is done once per run.
        if (!src || srcPk != link.source) {
            srcPk = link.source;
            src = lookup(srcPk);
        }
        Object* dst = lookup(link.dest);
        // A link with an end that is not loaded, or whose ends are not of the entities the model
        // names, is skipped instead of failing the load.
        if (!src || !dst) continue;
        const Entity& se = entities[link.entity];
        if (&src->entity() != &se) continue;
        const Relationship& rel = se.relationships[link.relationship];
        if (&dst->entity() != &entities[rel.destinationIndex]) continue;
        if (rel.toMany) {
            auto& many = src->rels_[link.relationship].many;
            if (many.empty()) {
                // Counts the links that share source, relationship and entity from here on; three
                // in a row reserve three places.
                std::size_t run = 1;
                while (li + run < links.size() && links[li + run].source == link.source &&
                       links[li + run].relationship == link.relationship && links[li + run].entity == link.entity)
                    ++run;
                many.reserve(run);
            }
            many.push_back(dst);
        } else {
            src->rels_[link.relationship].one = dst;
        }
        // One link fills both directions, so the inverse side needs no links of its own in the
        // file.
        auto& inv = dst->rels_[rel.inverseIndex];
        if (entities[rel.destinationIndex].relationships[rel.inverseIndex].toMany)
            inv.many.push_back(src);
        else
            inv.one = src;
    }
    for (auto& [pk, o] : byPk_) o->markClean();
    // This waits until all links are in place, so an override sees the whole graph. Objects that a
    // merge only refreshed do not get the call.
    for (auto* o : fresh) o->awakeFromFetch();
    return Status::Ok;
}

// Without an undo manager, or while registration is off, the op is dropped and the change cannot
// be undone.
void Context::record(Op op) {
    if (!undo_ || !undo_->isUndoRegistrationEnabled()) return;
    passOps_.push_back(std::move(op));
}

// The flag keeps an object from being listed twice; it must be cleared whenever touched_ is
// emptied, as save and rollback do.
void Context::noteTouched(Object* o) {
    if (o->touched_) return;
    o->touched_ = true;
    touched_.push_back(o);
}

// Must run before the state changes, because passStart_ has to hold the state from before the
// first change of the pass. addToGraph and removeFromGraph both keep to this order.
void Context::noteAnnounced(Object* o) {
    if (!o->announced_) {
        o->announced_ = true;
        o->passStart_ = o->state_;
        announced_.push_back(o);
    }
    schedulePass();
}

void Context::schedulePass() {
    if (!scheduler_ || passScheduled_) return;
    passScheduled_ = true;
    // The callback may run after the context has gone; the expired token then makes it return
    // before it uses this.
    std::weak_ptr<int> alive = alive_;
    scheduler_([this, alive] {
        if (alive.expired()) return;
        // Cleared before the pass, so that changes made by observers during it can schedule
        // another one.
        passScheduled_ = false;
        processPendingChanges();
    });
}

// Without a scheduler no pass runs by itself: changes wait for save, undo, redo or a direct call
// of processPendingChanges.
void Context::setPassScheduler(UndoManager::PassScheduler scheduler) { scheduler_ = std::move(scheduler); }

// Serves both first inserts and the return of removed objects. Only a New object gets a sequence
// number and a place in byEntity_, since a removed one kept both. A Deleted object goes back to
// Persisted because its record is still in the file, while one already in the graph records no op.
void Context::addToGraph(Object* o) {
    noteTouched(o);
    noteAnnounced(o);
    S s = A::state(o);
    if (s == S::New) {
        o->seq_ = nextSeq_++;
        byEntity_[model_->current().entityIndex(o->entityName()).value()].push_back(o);
        A::setState(o, S::Inserted);
    } else if (s == S::Detached) {
        A::setState(o, S::Inserted);
    } else if (s == S::Deleted) {
        A::setState(o, S::Persisted);
    } else {
        return;
    }
    Op op;
    op.kind = Op::Kind::Add;
    op.object = o;
    record(std::move(op));
}

void Context::removeFromGraph(Object* o) {
    S s = A::state(o);
    if (s != S::Inserted && s != S::Persisted) return;
    noteTouched(o);
    noteAnnounced(o);
    // An object that was never saved has nothing to delete in the file and is just detached; a
    // persisted one becomes Deleted, so that save writes the delete.
    A::setState(o, s == S::Inserted ? S::Detached : S::Deleted);
    Op op;
    op.kind = Op::Kind::Remove;
    op.object = o;
    record(std::move(op));
}

// Returns null for an entity the model does not have. The hook runs last, when the object is
// already part of the graph.
Object* Context::insert(std::string_view entity) {
    auto ei = model_->current().entityIndex(entity);
    if (!ei) return nullptr;
    Object* o = make(*ei);
    addToGraph(o);
    o->awakeFromInsert();
    return o;
}

std::shared_ptr<Object> Context::makeTemporary(std::string_view entity) const {
    const Entity* e = model_->current().entity(entity);
    if (!e) return nullptr;
    std::shared_ptr<Object> o(classes_->make(entity));
    o->setUp(*e, nullptr, S::Temporary);
    // The object refers to an entity inside the model and belongs to no context, so it holds the
    // model itself and may outlive this context.
    o->keepModel_ = model_;
    o->awakeFromInsert();
    return o;
}

// Works in three steps: collect everything reached by cascade, look for a relationship that denies
// the delete, and only then change anything. A refusal therefore leaves the graph as it was.
bool Context::deleteObject(Object* object) {
    if (!object || object->context_ != this || !A::inGraph(object)) return false;
    std::vector<Object*> closure{object};
    std::unordered_set<Object*> inClosure{object};
    // closure grows while it is walked, so cascades of any depth are followed; the set keeps
    // cycles from running forever.
    for (std::size_t i = 0; i < closure.size(); ++i) {
        Object* o = closure[i];
        const auto& rels = o->entity().relationships;
        for (std::size_t r = 0; r < rels.size(); ++r) {
            if (rels[r].deleteRule != DeleteRule::Cascade) continue;
            std::vector<Object*> dests = rels[r].toMany ? o->rels_[r].many : std::vector<Object*>{o->rels_[r].one};
            for (Object* d : dests)
                if (d && A::inGraph(d) && inClosure.insert(d).second) closure.push_back(d);
        }
    }
    for (Object* o : closure) {
        const auto& rels = o->entity().relationships;
        for (std::size_t r = 0; r < rels.size(); ++r) {
            if (rels[r].deleteRule != DeleteRule::Deny) continue;
            std::vector<Object*> dests = rels[r].toMany ? o->rels_[r].many : std::vector<Object*>{o->rels_[r].one};
            // Only an object that would be left behind blocks the delete. If a parent cascades to
            // a child whose link back is Deny, both are in the closure and the delete goes on.
            for (Object* d : dests)
                if (d && !inClosure.count(d)) return false;
        }
    }
    for (Object* o : closure) {
        const auto& rels = o->entity().relationships;
        for (std::size_t r = 0; r < rels.size(); ++r) {
            // Links are undone before the object leaves the graph. revert runs backwards, so on
            // undo the object is back before its links are. The loop relies on linkRemove
            // shortening the list.
            if (rels[r].toMany) {
                while (!o->rels_[r].many.empty()) o->linkRemove(r, o->rels_[r].many.back());
            } else if (o->rels_[r].one) {
                o->linkOne(r, nullptr);
            }
        }
        removeFromGraph(o);
    }
    return true;
}

// Removed objects stay in byEntity_, so the state test is what keeps them out of the result. An
// unknown entity gives an empty list.
std::vector<Object*> Context::fetch(const FetchRequest& request) const {
    std::vector<Object*> out;
    auto ei = model_->current().entityIndex(request.entity);
    if (!ei) return out;
    for (Object* o : byEntity_[*ei])
        if (A::inGraph(o) && request.predicate.matches(*o)) out.push_back(o);
    if (entityUnordered_[*ei])
        std::stable_sort(out.begin(), out.end(),
                         [](const Object* a, const Object* b) { return orderKey(a) < orderKey(b); });
    if (!request.sort.empty()) {
        // The first key that differs decides. Being stable, the sort leaves objects that are equal
        // on all keys in the order they had before.
        std::stable_sort(out.begin(), out.end(), [&](const Object* a, const Object* b) {
            for (auto& k : request.sort) {
                int c = compareValues(a->value(k.key), b->value(k.key));
                if (c != 0) return k.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    return out;
}

// A permanent id also finds an object whose delete is not saved yet, as its byPk_ entry stays
// until then. A temporary id is searched for through owned_ and matches only objects still in the
// graph.
Object* Context::objectWithID(ObjectID id) const {
    if (!id.temporary) {
        return findPk(id.value);
    }
    for (auto& o : owned_)
        if (o->pk_ == 0 && o->seq_ == id.value && A::inGraph(o.get())) return o.get();
    return nullptr;
}

bool Context::hasChanges() const {
    // touched_ only names candidates: an object inserted and then removed stays on it until the
    // next save or rollback, so each one is asked.
    return std::any_of(touched_.begin(), touched_.end(), [](const Object* o) { return o->hasChanges(); });
}

std::vector<Object*> Context::insertedObjects() const {
    std::vector<Object*> out;
    for (auto* o : touched_)
        if (o->isInserted()) out.push_back(o);
    // touched_ is in order of first change, so sorting gives save and callers an order that does
    // not depend on it.
    std::sort(out.begin(), out.end(), [](const Object* a, const Object* b) { return orderKey(a) < orderKey(b); });
    return out;
}

std::vector<Object*> Context::updatedObjects() const {
    std::vector<Object*> out;
    for (auto* o : touched_)
        if (o->isUpdated()) out.push_back(o);
    std::sort(out.begin(), out.end(), [](const Object* a, const Object* b) { return orderKey(a) < orderKey(b); });
    return out;
}

std::vector<Object*> Context::deletedObjects() const {
    std::vector<Object*> out;
    for (auto* o : touched_)
        if (o->isDeleted()) out.push_back(o);
    std::sort(out.begin(), out.end(), [](const Object* a, const Object* b) { return orderKey(a) < orderKey(b); });
    return out;
}

// Takes the ops back last to first, so each finds the state it left behind. Undoing an Add or a
// Remove goes through the normal graph methods, which announce the change and record the opposite
// op.
void Context::revert(const std::vector<Op>& ops) {
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        Object* o = it->object;
        switch (it->kind) {
            case Op::Kind::Attribute:
                o->decode(it->index);
                o->rawSetAttribute(it->index, it->oldValue, false);
                break;
            case Op::Kind::One: o->rawSetOne(it->index, it->oldObject); break;
            case Op::Kind::ManyInsert: {
                auto& many = o->rels_[it->index].many;
                std::size_t pos = it->pos;
                // The object may have moved since it was inserted; if it is not at the noted
                // position it is searched for, and if it is gone the op is skipped.
                if (pos >= many.size() || many[pos] != it->newObject) {
                    auto f = std::find(many.begin(), many.end(), it->newObject);
                    if (f == many.end()) break;
                    pos = static_cast<std::size_t>(f - many.begin());
                }
                o->rawRemoveMany(it->index, pos);
                break;
            }
            case Op::Kind::ManyRemove: o->rawInsertMany(it->index, it->newObject, it->pos); break;
            case Op::Kind::Add: removeFromGraph(o); break;
            case Op::Kind::Remove: addToGraph(o); break;
        }
    }
}

void Context::processPendingChanges() {
    // An observer that calls back in here returns at once; what it changed is collected for the
    // next pass.
    if (processing_) return;
    processing_ = true;
    // Both lists are moved out first, so changes made during the pass start new ones instead of
    // altering those being read.
    auto ops = std::move(passOps_);
    passOps_.clear();
    auto changed = std::move(announced_);
    announced_.clear();
    if (undo_ && !ops.empty()) {
        // One pass is one group, unless the caller holds a group open.
        bool own = undo_->groupingLevel() == 0 && undo_->groupsByEvent();
        if (own) undo_->beginUndoGrouping();
        undo_->registerUndo(
            [this, ops = std::move(ops)] {
                revert(ops);
                processPendingChanges();
            },
            this);
        if (own) undo_->endUndoGrouping();
    }
    ChangeNotification n;
    n.context = this;
    std::sort(changed.begin(), changed.end(),
              [](const Object* a, const Object* b) { return orderKey(a) < orderKey(b); });
    for (Object* o : changed) {
        o->announced_ = false;
        // Only the net change counts: an object inserted and removed within one pass is in neither
        // state and is not reported.
        bool before = A::wasInGraph(o), now = A::inGraph(o);
        if (!before && now) {
            n.inserted.push_back(o);
        } else if (before && !now) {
            n.deleted.push_back(o);
        } else if (before && now) {
            n.updated.push_back(o);
            n.changedKeys[o] = o->changedKeys();
        }
    }
    if (!n.inserted.empty() || !n.updated.empty() || !n.deleted.empty()) {
        // The copy lets an observer add or remove observers while the loop runs; such a change
        // takes effect from the next pass.
        auto observers = observers_;
        for (auto& [token, observer] : observers) observer(n);
    }
    processing_ = false;
}

int Context::addObserver(Observer observer) {
    int token = nextObserver_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void Context::removeObserver(int token) {
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

Status Context::save(std::string* message) {
    if (mode_ == Mode::ReadOnly) {
        if (message) *message = "the store was opened read-only";
        return Status::ReadOnly;
    }
    // Observers run here and may change objects, so this comes before the test for changes and
    // their edits are saved too.
    processPendingChanges();
    if (!hasChanges()) return Status::Ok;

    std::vector<Object*> inserted = insertedObjects();
    const auto& version = model_->current();
    // Collects the change set once the first free key is known. The rows point into the objects'
    // own values and blobs, so these must stay as they are while the set is in use.
    auto build = [&](int64_t& nextPk) {
        file::ChangeSet cs;
        // All new objects get their keys before any link is built, so links between two new
        // objects can be written.
        for (Object* o : inserted) o->pk_ = nextPk++;
        for (Object* o : touched_) {
            std::size_t ei = version.entityIndex(o->entityName()).value();
            if (o->isDeleted()) {
                cs.deletes.emplace_back(ei, o->pk_);
                continue;
            }
            bool ins = o->isInserted();
            if (!ins && !o->isUpdated()) continue;
            std::size_t n = o->values_.size();
            bool attrsChanged = ins;
            // Dirty flags number the attributes first and the relationships after them: with 3
            // attributes, relationship 1 has index 4.
            for (std::size_t i = 0; i < n && !attrsChanged; ++i) attrsChanged = o->isDirty(i);
            if (attrsChanged)
                cs.rows.push_back(
                    {ei, o->pk_, ins, &o->values_, o->raw_.empty() ? nullptr : &o->raw_, o->blobs_.get()});
            const auto& rels = o->entity().relationships;
            for (std::size_t r = 0; r < rels.size(); ++r) {
                if (!rels[r].stored || !(ins || o->isDirty(n + r))) continue;
                file::LinkWrite lw{ei, r, o->pk_, {}};
                if (rels[r].toMany) {
                    for (Object* d : o->rels_[r].many)
                        if (d->pk_) lw.dests.push_back(d->pk_);
                } else if (o->rels_[r].one && o->rels_[r].one->pk_) {
                    lw.dests.push_back(o->rels_[r].one->pk_);
                }
                // Pushed even with no destinations, so that a relationship that was emptied still
                // reaches the write.
                cs.links.push_back(std::move(lw));
            }
        }
        return cs;
    };
    std::string uuid = uuid_;
    Status st = file::write(path_, version, uuid, build, message);
    if (st != Status::Ok) {
        // Without keys the new objects are temporary again, and touched_ has not been altered, so
        // a later save can start over.
        for (Object* o : inserted) o->pk_ = 0;
        return st;
    }
    uuid_ = uuid;
    auto touched = std::move(touched_);
    touched_.clear();
    bool deleted = false;
    std::size_t sorted = byPk_.size();
    for (Object* o : touched) {
        o->touched_ = false;
        S s = A::state(o);
        if (s == S::Inserted) {
            A::setState(o, S::Persisted);
            byPk_.emplace_back(o->pk_, o);
        } else if (s == S::Deleted) {
            deleted = true;  // its entry leaves byPk_ below
            // The cleared key no longer equals the one in its byPk_ entry, which is how gone picks
            // out the entries to drop.
            o->pk_ = 0;
            A::setState(o, S::Detached);
            o->willTurnIntoFault();
        } else if (s != S::Persisted) {
            continue;
        }
        o->markClean();
    }
    if (deleted) {
        auto gone = [](const std::pair<int64_t, Object*>& e) { return e.second->pk_ != e.first; };
        // Deleted entries lie in the old part, so the sorted prefix shrinks with them: 10 old
        // entries, 3 deleted and 2 new leave 9, of which 7 are in order.
        sorted -= static_cast<std::size_t>(
            std::count_if(byPk_.begin(), byPk_.begin() + static_cast<long>(sorted), gone));
        std::erase_if(byPk_, gone);
    }
    sortByPk(sorted);
    return Status::Ok;
}

// Goes back to the last saved or loaded values without telling the observers. Objects without a
// key were never saved or are already deleted, so they are detached; the others get their
// committed values and links back where such copies exist. byPk_ needs no change, since unsaved
// deletes are still in it.
void Context::rollback() {
    for (Object* o : announced_) o->announced_ = false;
    announced_.clear();
    passOps_.clear();
    auto touched = std::move(touched_);
    touched_.clear();
    for (Object* o : touched) {
        o->touched_ = false;
        S s = A::state(o);
        if (o->pk_ == 0) {
            if (s == S::Inserted) o->willTurnIntoFault();
            A::setState(o, S::Detached);
            for (auto& slot : o->rels_) slot = {};
        } else {
            if (s == S::Deleted) A::setState(o, S::Persisted);
            if (!o->committed_.empty()) o->values_ = std::move(o->committed_);
            if (!o->committedRels_.empty()) o->rels_ = std::move(o->committedRels_);
        }
        o->markClean();
    }
    // The recorded ops describe changes that no longer exist, so the history goes with them.
    if (undo_) undo_->removeAllActions();
}

// load overwrites values and expects no pending changes, so these are dropped first. They are lost
// even if the read then fails.
Status Context::refresh(std::string* message) {
    rollback();
    return load(message, true);
}

bool Context::undo() {
    if (!undo_) return false;
    // Registers the pending ops first, so that the newest changes are the ones undone.
    processPendingChanges();
    return undo_->undo();
}

bool Context::redo() {
    if (!undo_) return false;
    processPendingChanges();
    return undo_->redo();
}

}  // namespace platform::store
