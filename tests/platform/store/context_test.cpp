/*
 * Exercises the object store from editing to disk: contexts opened on a file in a temporary folder
 * are changed through attribute and relationship calls, saved, and often reopened to see what was
 * really written. The fixture supplies the path, model and class registry those contexts share,
 * and one entity has a subclass that counts its awake calls and declares derived keys. Edits
 * gather in a context until a pass announces them to observers, while a save writes them to the
 * file. Undo, redo and rollback must bring back both sides of a relationship, so the tests compare
 * object pointers and their order, not just values.
 */
#include "platform/store/context.h"

#include <gtest/gtest.h>

#include "store_model.h"
#include "support/test_home.h"

using namespace platform;
using namespace platform::store;

namespace {

// A product-like entity class with non-stored state and a derived key.
class SpeedObject : public Object {
public:
    // The two counters tell how an object came to be: a new one has inserts at 1, and one read
    // from the file has fetches at 1 with inserts still 0.
    int inserts = 0;
    int fetches = 0;

protected:
    void awakeFromInsert() override { ++inserts; }
    void awakeFromFetch() override { ++fetches; }
    // Maps a derived key to the keys it is computed from, one step at a time. A change of
    // sensitivity reaches sensitivityLabel only if the caller follows the chain through
    // sensitivityDisplay, and the loopA and loopB pair makes sure that following it comes to an
    // end.
    std::vector<std::string> keysAffecting(std::string_view key) const override {
        if (key == "sensitivityDisplay") return {"sensitivity"};
        if (key == "sensitivityLabel") return {"sensitivityDisplay"};  // derived from a derived key
        if (key == "loopA") return {"loopB"};                          // a careless cycle
        if (key == "loopB") return {"loopA"};
        return {};
    }
};

struct Store : ::testing::Test {
    // Only CursorSpeed gets a class of its own here. The registration happens before a test can
    // call open(), which hands the registry to the context.
    Store() { classes.add<SpeedObject>("CursorSpeed"); }
    qvtest::TempDir dir;
    // Built from dir, so it must stay declared after it. The file does not exist until a context
    // saves something.
    std::filesystem::path file = dir.path() / "Device.qvsetting";
    std::shared_ptr<const Model> model = storetest::model();
    ClassRegistry classes;

    // Each call makes a separate context on the same file, with objects of its own, and several
    // may be open at once. A failed open is recorded but does not stop the test here.
    std::unique_ptr<Context> open(Mode mode = Mode::ReadWrite) {
        auto r = Context::open(file, model, mode, classes);
        EXPECT_EQ(r.status, Status::Ok) << r.message;
        return std::move(r.context);
    }
    // Leaves name and the other attributes unset, which the tests for null values and defaults
    // rely on.
    static Object* device(Context& c, int vid, const char* transport = "USB") {
        Object* d = c.insert("Device");
        d->setValue("vid", vid);
        d->setValue("transport", transport);
        return d;
    }
    // Keeps the order of the objects, so comparing the result checks the order of a fetch as well
    // as its content.
    static std::vector<Value> values(const std::vector<Object*>& objects, const char* key) {
        std::vector<Value> out;
        for (auto* o : objects) out.push_back(o->value(key));
        return out;
    }
};

}  // namespace

TEST_F(Store, FetchesFilterAndSortAndKeepInsertionOrder) {
    auto c = open();
    // The records become vid 3 without a name, 1 named "b" on Bluetooth, then 4 and 2, both named
    // "a". The first two are saved and the last two are not, and the lists expected below follow
    // from this.
    device(*c, 3, "USB");
    device(*c, 1, "Bluetooth")->setValue("name", "b");
    ASSERT_EQ(c->save(), Status::Ok);
    Object* d4 = device(*c, 4, "USB");
    device(*c, 2, "USB")->setValue("name", "a");
    d4->setValue("name", "a");

    // Saved records first, then unsaved inserts, each in insertion order.
    EXPECT_EQ(values(c->fetch({"Device"}), "vid"), (std::vector<Value>{3, 1, 4, 2}));
    EXPECT_EQ(values(c->fetch({"Device", Predicate::equal("transport", "USB") && Predicate::equal("vid", 4)}), "vid"),
              (std::vector<Value>{4}));
    EXPECT_EQ(values(c->fetch({"Device", Predicate::equal("vid", 1) || Predicate::equal("vid", 2)}), "vid"),
              (std::vector<Value>{1, 2}));
    EXPECT_EQ(values(c->fetch({"Device", Predicate::isNull("name")}), "vid"), (std::vector<Value>{3}));
    EXPECT_EQ(values(c->fetch({"Device", !Predicate::isNull("name")}), "vid"), (std::vector<Value>{1, 4, 2}));
    // A stable sort: equal names keep insertion order; absent sorts first.
    FetchRequest byName{"Device", {}, {{"name"}}};
    EXPECT_EQ(values(c->fetch(byName), "vid"), (std::vector<Value>{3, 4, 2, 1}));
    FetchRequest byVidDown{"Device", {}, {{"vid", false}}};
    EXPECT_EQ(values(c->fetch(byVidDown), "vid"), (std::vector<Value>{4, 3, 2, 1}));
    // Typed equality: YES, 1 and 1.0 match an integer 1.
    EXPECT_EQ(c->fetch({"Device", Predicate::equal("vid", 1.0)}).size(), 1u);

    // Pending deletes are left out, saved or not.
    c->deleteObject(d4);
    // Vid 3 is a saved record while d4 was never saved, so the two deletions cover both cases
    // before any save takes place.
    c->deleteObject(c->fetch({"Device", Predicate::equal("vid", 3)})[0]);
    EXPECT_EQ(values(c->fetch({"Device"}), "vid"), (std::vector<Value>{1, 2}));
    // An entity the model does not know gives an empty result, not an error.
    EXPECT_TRUE(c->fetch({"Nothing"}).empty());

    // The order survives the save.
    ASSERT_EQ(c->save(), Status::Ok);
    auto again = open(Mode::ReadOnly);
    EXPECT_EQ(values(again->fetch({"Device"}), "vid"), (std::vector<Value>{1, 2}));
}

TEST_F(Store, AttributesRefuseValuesOfTheWrongType) {
    auto c = open();
    Object* d = device(*c, 1);
    EXPECT_FALSE(d->setValue("vid", "0x46d"));
    // 100000 is an integer, so it is refused for its range and not its type. Other integer
    // attributes are wider: pid takes 0xffffffff in a later test.
    EXPECT_FALSE(d->setValue("buttonCount", 100000));
    EXPECT_FALSE(d->setValue("expansionData", Array{}));
    EXPECT_FALSE(d->setValue("nosuchkey", 1));
    // A refused set leaves the earlier value in place.
    EXPECT_EQ(d->value("vid"), Value(1));
    EXPECT_EQ(d->value("buttonCount"), Value(16));  // the model's default
    // An integer 1 is accepted for a Boolean attribute but converted, so what is read back has the
    // attribute's type and not the caller's.
    EXPECT_TRUE(d->setValue("actionDisabled", 1));
    EXPECT_EQ(d->value("actionDisabled").type(), Value::Type::Boolean);
    // A dictionary the file could not hold is refused, so the save works.
    EXPECT_FALSE(d->setValue("expansionData", Dictionary{{"name", "\xc0\xaf"}}));
    // The two bytes are not valid UTF-8. Refusing them when they are set keeps the attribute null,
    // where accepting them would only move the failure to the save.
    EXPECT_TRUE(d->value("expansionData").isNull());
    EXPECT_EQ(c->save(), Status::Ok);
}

TEST_F(Store, RelationshipEditsKeepInverses) {
    auto c = open();
    Object* d1 = device(*c, 1);
    Object* d2 = device(*c, 2);
    Object* a = c->insert("Application");
    Object* b = c->insert("Application");
    // One link is made from the to-many side and the other from the to-one side. Both must show up
    // on both ends, in the order they were made.
    ASSERT_TRUE(d1->addObject("applications", a));
    ASSERT_TRUE(b->setObject("device", d1));
    EXPECT_EQ(a->object("device"), d1);
    EXPECT_EQ(d1->objects("applications"), (std::vector<Object*>{a, b}));

    // Moving a member takes it out of its old owner.
    ASSERT_TRUE(d2->addObject("applications", a));
    EXPECT_EQ(a->object("device"), d2);
    EXPECT_EQ(d1->objects("applications"), (std::vector<Object*>{b}));
    ASSERT_TRUE(b->setObject("device", nullptr));
    EXPECT_TRUE(d1->objects("applications").empty());
    ASSERT_TRUE(d2->removeObject("applications", a));
    EXPECT_EQ(a->object("device"), nullptr);

    // Wrong entity, wrong kind of relationship, or another context: refused.
    EXPECT_FALSE(d1->addObject("applications", d2));
    // applications is to-many, so the setter for a single object refuses it even though the entity
    // is right.
    EXPECT_FALSE(d1->setObject("applications", a));
    auto other = open();
    // The second context is open on the same file, yet d1 belongs to the first. Objects of
    // different contexts can't be linked.
    EXPECT_FALSE(other->insert("Application")->setObject("device", d1));

    // Relationship predicates.
    d1->addObject("applications", a);
    // The relationship can be matched from either end, to-one or to-many. b lost its device above,
    // so it is the one the null test finds.
    EXPECT_EQ(c->fetch({"Application", Predicate::related("device", d1)}), (std::vector<Object*>{a}));
    EXPECT_EQ(c->fetch({"Device", Predicate::related("applications", a)}), (std::vector<Object*>{d1}));
    EXPECT_EQ(c->fetch({"Application", Predicate::isNull("device")}), (std::vector<Object*>{b}));
}

TEST_F(Store, DeleteRulesCascadeAndNullify) {
    auto c = open();
    Object* d = device(*c, 1);
    Object* app = c->insert("Application");
    Object* act = c->insert("Action");
    Object* speed = c->insert("CursorSpeed");
    // Builds device to application to action, and device to cursor speed, and saves it, so that
    // the later cascade has to remove records from the file and not just from memory.
    d->addObject("applications", app);
    app->addObject("actions", act);
    d->addObject("cursorSpeeds", speed);
    ASSERT_EQ(c->save(), Status::Ok);

    // Application -> device is nullify: the device only loses the member.
    Object* other = c->insert("Application");
    d->addObject("applications", other);
    ASSERT_TRUE(c->deleteObject(other));
    EXPECT_EQ(d->objects("applications"), (std::vector<Object*>{app}));
    EXPECT_TRUE(c->fetch({"Device"}).size() == 1);

    // Device -> applications -> actions, and -> cursor speeds, cascade.
    ASSERT_TRUE(c->deleteObject(d));
    EXPECT_TRUE(d->isDeleted() && app->isDeleted() && act->isDeleted() && speed->isDeleted());
    EXPECT_TRUE(c->fetch({"Action"}).empty());
    // Deleting an object that is already deleted answers false and changes nothing.
    EXPECT_FALSE(c->deleteObject(d));
    ASSERT_EQ(c->save(), Status::Ok);
    // The save detaches a deleted object from its context, but the pointer can still be asked
    // about it.
    EXPECT_EQ(d->context(), nullptr);
    auto again = open(Mode::ReadOnly);
    for (const char* e : {"Device", "Application", "Action", "CursorSpeed"})
        EXPECT_TRUE(again->fetch({e}).empty()) << e;
}

TEST_F(Store, DenyRuleRefusesTheWholeDeletion) {
    using storetest::rel;
    // A small model of its own: a folder holds many files under a Deny rule, and each file points
    // back to one folder.
    Value plist = Dictionary{
        {"Versions",
         Array{Dictionary{
             {"Identifier", "1"},
             {"Entities",
              Dictionary{
                  {"Folder", Dictionary{{"Relationships", Dictionary{{"files", rel("File", "folder", true, "Deny")}}}}},
                  {"File", Dictionary{{"Relationships", Dictionary{{"folder", rel("Folder", "files", false)}}}}}}}}}}};
    auto m = std::make_shared<const Model>(*Model::fromPlist(plist));
    auto c = Context::open(file, m, Mode::ReadWrite).context;
    Object* folder = c->insert("Folder");
    Object* f = c->insert("File");
    folder->addObject("files", f);
    // The folder still has a file, so nothing is deleted and the link stays whole. Once the file
    // is gone the rule has nothing left to protect, and the same call succeeds.
    EXPECT_FALSE(c->deleteObject(folder));
    EXPECT_FALSE(folder->isDeleted());
    EXPECT_EQ(f->object("folder"), folder);
    ASSERT_TRUE(c->deleteObject(f));
    EXPECT_TRUE(c->deleteObject(folder));
}

TEST_F(Store, EveryKindOfValueSurvivesSaveAndReopen) {
    Dictionary func{{"Selector", "Click"}, {"Click Count", 2}, {"List", Array{1.5, "x", Data{9}}}};
    {
        auto c = open();
        Object* d = device(*c, 0x46d);
        // The largest unsigned 32-bit number, which would come back negative if it passed through
        // a signed 32-bit integer.
        d->setValue("pid", 0xffffffffLL);
        d->setValue("name", "Mäuschen");
        d->setValue("actionDisabled", true);
        // The fraction .25 is exact in binary, as is the ratio 0.6875 below, so both can be
        // compared for equality after the round trip.
        d->setValue("cursorSpeedDate", Date{700000000.25});
        d->setValue("expansionData", Dictionary{{"dpiValues", Array{Dictionary{{"value", 800}, {"default", true}}}}});
        d->setValue("buttonCount", Value());  // cleared, not the default
        Object* app = c->insert("Application");
        app->setValue("bookmark", Data{0, 1, 2, 255});
        d->addObject("applications", app);
        for (int i = 0; i < 3; ++i) {
            Object* a = c->insert("Action");
            // Gives 2^31, 2^30 and 2^29. The falling values show that the actions come back in
            // insertion order and not sorted, and the LL keeps the first shift out of the sign bit
            // of a 32-bit int.
            a->setValue("button", 1LL << (31 - i));
            a->setValue("func", func);
            app->addObject("actions", a);
        }
        Object* s = c->insert("CursorSpeed");
        s->setValue("ratio", 0.6875);
        s->setValue("index", -3);
        d->addObject("cursorSpeeds", s);
        ASSERT_EQ(c->save(), Status::Ok);
    }
    // The writing context went away with its block, so everything checked from here on was read
    // from the file.
    auto r = open(Mode::ReadOnly);
    auto devices = r->fetch({"Device"});
    ASSERT_EQ(devices.size(), 1u);
    Object* d = devices[0];
    EXPECT_EQ(d->value("vid"), Value(0x46d));
    EXPECT_EQ(d->value("pid"), Value(0xffffffffLL));
    EXPECT_EQ(d->value("name"), Value("Mäuschen"));
    // Checks the type itself, so that a Boolean stored as a number must come back as a Boolean.
    EXPECT_EQ(d->value("actionDisabled").type(), Value::Type::Boolean);
    EXPECT_EQ(d->value("cursorSpeedDate"), Value(Date{700000000.25}));
    EXPECT_EQ(d->value("expansionData"),
              Value(Dictionary{{"dpiValues", Array{Dictionary{{"value", 800}, {"default", true}}}}}));
    // The null set before the save must be told apart from a value never set, or the model's
    // default of 16 would return.
    EXPECT_TRUE(d->value("buttonCount").isNull());
    EXPECT_TRUE(d->value("mid").isNull());
    ASSERT_EQ(d->objects("applications").size(), 1u);
    Object* app = d->objects("applications")[0];
    EXPECT_EQ(app->value("bookmark"), Value(Data{0, 1, 2, 255}));
    EXPECT_EQ(app->object("device"), d);
    EXPECT_EQ(values(app->objects("actions"), "button"), (std::vector<Value>{1LL << 31, 1LL << 30, 1LL << 29}));
    for (auto* a : app->objects("actions")) {
        EXPECT_EQ(a->value("func"), Value(func));
        EXPECT_EQ(a->object("application"), app);
    }
    Object* s = d->objects("cursorSpeeds").at(0);
    EXPECT_EQ(s->value("ratio"), Value(0.6875));
    EXPECT_EQ(s->value("index"), Value(-3));
    // Records of a registered entity are made as the product's class.
    auto* speed = dynamic_cast<SpeedObject*>(s);
    ASSERT_TRUE(speed);
    // The object was reached through a relationship and not by a fetch of its entity, and still
    // got exactly one fetch call and no insert call.
    EXPECT_EQ(speed->fetches, 1);
    EXPECT_EQ(speed->inserts, 0);
}

TEST_F(Store, OneObjectPerRecordPerContext) {
    {
        auto c = open();
        c->insert("Application")->setObject("device", device(*c, 1));
        ASSERT_EQ(c->save(), Status::Ok);
    }
    auto c = open(Mode::ReadOnly);
    Object* d = c->fetch({"Device"})[0];
    // A filtered fetch, a relationship and a lookup by ID must all lead to the same pointer.
    // Otherwise an edit made through one of them would be missed through the others.
    EXPECT_EQ(c->fetch({"Device", Predicate::equal("vid", 1)})[0], d);
    EXPECT_EQ(c->fetch({"Application"})[0]->object("device"), d);
    EXPECT_EQ(c->objectWithID(d->objectID()), d);
    EXPECT_FALSE(d->objectID().temporary);
}

TEST_F(Store, ObjectIdsBecomePermanentAtSave) {
    auto c = open();
    Object* d = device(*c, 1);
    ObjectID before = d->objectID();
    EXPECT_TRUE(before.temporary);
    // A temporary ID can already be looked up before the save.
    EXPECT_EQ(c->objectWithID(before), d);
    ASSERT_EQ(c->save(), Status::Ok);
    EXPECT_FALSE(d->objectID().temporary);
    EXPECT_EQ(c->objectWithID(d->objectID()), d);
    // A permanent ID names the record and not the object, so another context on the same file
    // finds the record with it.
    EXPECT_EQ(open(Mode::ReadOnly)->objectWithID(d->objectID())->value("vid"), Value(1));
}

TEST_F(Store, MissingFileIsAnEmptyStoreCreatedAtTheFirstSave) {
    auto ro = open(Mode::ReadOnly);
    ASSERT_TRUE(ro);
    // A read-only context keeps no undo manager, so callers must expect null here.
    EXPECT_EQ(ro->undoManager(), nullptr);
    // The agent's in-memory records: inserted, found, never saved.
    Object* d = device(*ro, 7);
    EXPECT_EQ(ro->fetch({"Device", Predicate::equal("vid", 7)}), (std::vector<Object*>{d}));
    std::string message;
    // A read-only context accepts inserts in memory but refuses to save them, gives a message and
    // creates no file.
    EXPECT_EQ(ro->save(&message), Status::ReadOnly);
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    auto rw = open();
    ASSERT_TRUE(rw->undoManager());
    EXPECT_EQ(rw->save(), Status::Ok);  // nothing to write
    EXPECT_FALSE(std::filesystem::exists(file));
    // The store gets its UUID together with its file. A save with nothing to write succeeds but
    // creates neither.
    EXPECT_TRUE(rw->storeUUID().empty());
    device(*rw, 1);
    ASSERT_EQ(rw->save(), Status::Ok);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(rw->storeUUID().empty());
    // Nothing but the store is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Store, SaveWithoutChangesLeavesTheFileUntouched) {
    auto c = open();
    device(*c, 1);
    ASSERT_EQ(c->save(), Status::Ok);
    auto stamp = std::filesystem::last_write_time(file);
    std::string bytes = qvtest::readFile(file);
    EXPECT_FALSE(c->hasChanges());
    Object* d = c->fetch({"Device"})[0];
    // Changes are judged against the saved value and not by the number of sets, so going from 1 to
    // 2 and back to 1 leaves nothing to save.
    d->setValue("vid", 1);  // equal: no change
    d->setValue("vid", 2);
    d->setValue("vid", 1);  // back to the saved value
    EXPECT_FALSE(c->hasChanges());
    EXPECT_EQ(c->save(), Status::Ok);
    // The time catches a rewrite with identical bytes, and the bytes catch one too quick for the
    // file system's clock to show.
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
    EXPECT_EQ(qvtest::readFile(file), bytes);
}

TEST_F(Store, ReadOnlyContextIsASnapshotUntilRefreshed) {
    auto rw = open();
    Object* d = device(*rw, 1);
    ASSERT_EQ(rw->save(), Status::Ok);
    auto ro = open(Mode::ReadOnly);
    // Read before the other context saves again, so the checks below can tell whether those saves
    // leak into this one.
    Object* seen = ro->fetch({"Device"})[0];

    d->setValue("name", "later");
    device(*rw, 2);
    ASSERT_EQ(rw->save(), Status::Ok);
    EXPECT_TRUE(seen->value("name").isNull());
    EXPECT_EQ(ro->fetch({"Device"}).size(), 1u);

    rw->deleteObject(d);
    ASSERT_EQ(rw->save(), Status::Ok);
    // Refreshing takes in both saves at once: vid 2 appears and vid 1 goes. The old pointer stays
    // usable but has lost its context.
    ASSERT_EQ(ro->refresh(), Status::Ok);
    auto now = ro->fetch({"Device"});
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->value("vid"), Value(2));
    EXPECT_EQ(seen->context(), nullptr);  // its record is gone
}

TEST_F(Store, ChangeNotificationsCarryObjectsAndChangedKeys) {
    auto c = open();
    Object* d = device(*c, 1);
    Object* app = c->insert("Application");
    d->addObject("applications", app);
    ASSERT_EQ(c->save(), Status::Ok);

    std::vector<ChangeNotification> got;
    // Added after the save, so the set-up above is not among the notifications.
    c->addObserver([&](const ChangeNotification& n) { got.push_back(n); });
    d->setValue("name", "n");
    d->setValue("buttonCount", 5);
    Object* added = c->insert("Application");
    d->addObject("applications", added);
    c->deleteObject(app);
    c->processPendingChanges();
    // All the edits up to the pass arrive as one notification. The device counts as updated for
    // its own attributes and also for applications, because its members changed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].inserted, (std::vector<Object*>{added}));
    EXPECT_EQ(got[0].deleted, (std::vector<Object*>{app}));
    EXPECT_EQ(got[0].updated, (std::vector<Object*>{d}));
    EXPECT_EQ(got[0].keysOf(d), (std::set<std::string>{"applications", "buttonCount", "name"}));

    // Keys changed since the last save, not just in this pass.
    d->setValue("vid", 2);
    c->processPendingChanges();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].keysOf(d), (std::set<std::string>{"applications", "buttonCount", "name", "vid"}));

    // A silent set is saved but not announced.
    ASSERT_EQ(c->save(), Status::Ok);
    // Cleared after the save, so that anything found later must come from the silent set.
    got.clear();
    d->setPrimitiveValue("cursorSpeedDate", Date{5});
    EXPECT_TRUE(c->hasChanges());
    // Just this one key is listed, which also shows that the save reset the keys changed before
    // it.
    EXPECT_EQ(d->changedKeys(), (std::set<std::string>{"cursorSpeedDate"}));
    c->processPendingChanges();
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(c->save(), Status::Ok);
    EXPECT_EQ(open(Mode::ReadOnly)->fetch({"Device"})[0]->value("cursorSpeedDate"), Value(Date{5}));

    // Inserted and deleted in one pass: nothing to announce.
    c->deleteObject(c->insert("Device"));
    c->processPendingChanges();
    EXPECT_TRUE(got.empty());
}

TEST_F(Store, KeyObserversSeeDerivedKeys) {
    auto c = open();
    auto* s = c->insertAs<SpeedObject>("CursorSpeed");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inserts, 1);
    std::vector<std::string> seen;
    // The prefixes tell the observers apart. The key handed over is the one that was set, so
    // watching sensitivityDisplay reports "sensitivity".
    auto display = s->observe("sensitivityDisplay",
                              [&](Object&, const std::string& key) { seen.push_back("d:" + key); });
    auto index = s->observe("index", [&](Object&, const std::string& key) { seen.push_back(key); });
    s->setValue("sensitivity", "400");
    s->setValue("index", 2);
    s->setValue("index", 2);  // no change, no call
    s->setPrimitiveValue("index", 3);
    // The repeated set and the primitive set of index are both missing here: the first changed
    // nothing, and the second changes the value without telling observers.
    EXPECT_EQ(seen, (std::vector<std::string>{"d:sensitivity", "index"}));
    display.cancel();
    s->setValue("sensitivity", "500");
    EXPECT_EQ(seen.size(), 2u);

    auto label = s->observe("sensitivityLabel", [&](Object&, const std::string& key) { seen.push_back("l:" + key); });
    auto loop = s->observe("loopA", [&](Object&, const std::string& key) { seen.push_back("loop:" + key); });
    s->setValue("sensitivity", "600");
    EXPECT_EQ(seen.back(), "l:sensitivity");
    // Only the label's observer was added to the two earlier calls. The cancelled one stays
    // silent, and the loopA cycle never leads to sensitivity, so searching it must end without a
    // call.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Store, UndoAndRedoEditsInsertsAndDeletes) {
    auto c = open();
    UndoManager& u = *c->undoManager();
    // Turns off grouping by pass, so each undo below takes back exactly one of the explicit
    // groups.
    u.setGroupsByEvent(false);
    Object* d = device(*c, 1);
    Object* a1 = c->insert("Application");
    Object* a2 = c->insert("Application");
    d->addObject("applications", a1);
    d->addObject("applications", a2);
    Object* act = c->insert("Action");
    a1->addObject("actions", act);
    ASSERT_EQ(c->save(), Status::Ok);
    // Forgets the set-up. Otherwise the third undo below would find something to take back instead
    // of failing.
    u.removeAllActions();

    u.beginUndoGrouping();
    d->setValue("name", "edited");
    Object* speed = c->insert("CursorSpeed");
    d->addObject("cursorSpeeds", speed);
    // The pass runs while the group is open, so that its edits belong to this group.
    c->processPendingChanges();
    u.endUndoGrouping();

    u.beginUndoGrouping();
    c->deleteObject(a1);  // cascades to the action
    c->processPendingChanges();
    u.endUndoGrouping();
    EXPECT_EQ(d->objects("applications"), (std::vector<Object*>{a2}));

    std::vector<ChangeNotification> got;
    c->addObserver([&](const ChangeNotification& n) { got.push_back(n); });
    ASSERT_TRUE(c->undo());
    // The deleted application is back in its place, with its action.
    EXPECT_EQ(d->objects("applications"), (std::vector<Object*>{a1, a2}));
    EXPECT_EQ(a1->objects("actions"), (std::vector<Object*>{act}));
    EXPECT_EQ(act->object("application"), a1);
    EXPECT_FALSE(act->isDeleted());
    // undo() announced its result without a separate pass. The application and its action, back
    // from deletion, count as inserted.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].inserted.size(), 2u);

    ASSERT_TRUE(c->undo());
    EXPECT_TRUE(d->value("name").isNull());
    EXPECT_TRUE(d->objects("cursorSpeeds").empty());
    EXPECT_TRUE(c->fetch({"CursorSpeed"}).empty());
    // Undoing both groups leads back to the saved state, so nothing is left to save and there is
    // nothing more to undo.
    EXPECT_FALSE(c->hasChanges());
    EXPECT_FALSE(c->undo());

    // Redo replays in the original order, the edit first and the deletion second. The cursor speed
    // returns as the same object, so the old pointer still matches.
    ASSERT_TRUE(c->redo());
    EXPECT_EQ(d->value("name"), Value("edited"));
    EXPECT_EQ(d->objects("cursorSpeeds"), (std::vector<Object*>{speed}));
    EXPECT_EQ(speed->object("device"), d);
    ASSERT_TRUE(c->redo());
    EXPECT_TRUE(a1->isDeleted());
    ASSERT_EQ(c->save(), Status::Ok);
    auto r = open(Mode::ReadOnly);
    // Only a2 is left, as the redone deletion of a1 was saved.
    EXPECT_EQ(r->fetch({"Application"}).size(), 1u);
    EXPECT_EQ(r->fetch({"CursorSpeed"}).size(), 1u);
    EXPECT_EQ(r->fetch({"Device"})[0]->value("name"), Value("edited"));
}

TEST_F(Store, EachPassIsOneUndoGroupByDefault) {
    auto c = open();
    std::vector<std::function<void()>> loop;
    // The scheduler only stores the work, and endOfPass plays the part of the event loop, so the
    // test decides where each pass ends.
    c->setPassScheduler([&](std::function<void()> f) { loop.push_back(std::move(f)); });
    auto endOfPass = [&] {
        // The stored work is moved out before it runs, so a callback that schedules more does not
        // alter the list being walked.
        auto work = std::move(loop);
        loop.clear();
        for (auto& f : work) f();
    };
    Object* d = device(*c, 1);
    endOfPass();
    d->setValue("name", "one");
    d->setValue("pid", 9);
    endOfPass();
    d->setValue("name", "two");
    endOfPass();
    UndoManager& u = *c->undoManager();
    // One group for the insert, one for name and pid set in the same pass, and one for the second
    // name. The second undo therefore clears name and pid together.
    EXPECT_EQ(u.undoCount(), 3u);
    ASSERT_TRUE(c->undo());
    EXPECT_EQ(d->value("name"), Value("one"));
    ASSERT_TRUE(c->undo());
    EXPECT_TRUE(d->value("name").isNull());
    EXPECT_TRUE(d->value("pid").isNull());
}

TEST_F(Store, RollbackDropsEveryUnsavedChange) {
    auto c = open();
    Object* d = device(*c, 1);
    Object* app = c->insert("Application");
    d->addObject("applications", app);
    ASSERT_EQ(c->save(), Status::Ok);
    d->setValue("vid", 2);
    Object* fresh = c->insert("Application");
    d->addObject("applications", fresh);
    c->deleteObject(app);
    // The changes have already been through a pass when the rollback comes, and it must still drop
    // them.
    c->processPendingChanges();
    c->rollback();
    EXPECT_FALSE(c->hasChanges());
    EXPECT_EQ(d->value("vid"), Value(1));
    EXPECT_EQ(d->objects("applications"), (std::vector<Object*>{app}));
    EXPECT_EQ(app->object("device"), d);
    // An object that was never saved has no state to return to, so it leaves the context, while
    // the deleted application comes back with its link.
    EXPECT_EQ(fresh->context(), nullptr);
    EXPECT_EQ(c->fetch({"Application"}), (std::vector<Object*>{app}));
    // The undo history goes too, since its actions would refer to changes that no longer exist.
    EXPECT_FALSE(c->undoManager()->canUndo());
}

TEST_F(Store, TemporaryObjectsBelongToNoContext) {
    auto c = open();
    auto t = c->makeTemporary("CursorSpeed");
    ASSERT_TRUE(t);
    // A temporary object gets the insert call although it joins no context. The caller owns it
    // through t.
    EXPECT_EQ(dynamic_cast<SpeedObject*>(t.get())->inserts, 1);
    EXPECT_TRUE(t->isTemporaryObject());
    EXPECT_EQ(t->context(), nullptr);
    EXPECT_TRUE(t->setValue("sensitivity", "300"));
    EXPECT_EQ(t->value("sensitivity"), Value("300"));
    // Relationships are refused because the object has no context. The device passed in is still
    // inserted into c, so the save below has something to write.
    EXPECT_FALSE(t->setObject("device", device(*c, 1)));
    EXPECT_TRUE(c->fetch({"CursorSpeed"}).empty());
    EXPECT_EQ(c->makeTemporary("Nothing"), nullptr);
    ASSERT_EQ(c->save(), Status::Ok);
    EXPECT_TRUE(open(Mode::ReadOnly)->fetch({"CursorSpeed"}).empty());
    // It outlives the context and its model.
    c.reset();
    // Drops the fixture's own reference to the model as well, so the object must itself keep alive
    // whatever it needs to answer.
    model.reset();
    EXPECT_EQ(t->value("sensitivity"), Value("300"));
}
