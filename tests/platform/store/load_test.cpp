// Loading keeps no copy of the saved state per object, shares the stored
// dictionaries between the objects of a load and keeps the objects in key
// order; these tests pin what that must not change.

#include <gtest/gtest.h>

#include "platform/store/store.h"
#include "store_model.h"
#include "support/test_home.h"

using namespace platform;
using namespace platform::store;

namespace {

struct Load : ::testing::Test {
    qvtest::TempDir dir;
    std::filesystem::path file = dir.path() / "Device.qvsetting";
    std::shared_ptr<const Model> model = storetest::model();

    std::unique_ptr<Context> open(Mode mode = Mode::ReadWrite) {
        auto r = Context::open(file, model, mode);
        EXPECT_EQ(r.status, Status::Ok) << r.message;
        return std::move(r.context);
    }
    static Dictionary func(int key) { return Dictionary{{"Selector", "Keyboard Shortcut"}, {"Key", key}}; }
    // Two applications with actions whose buttons number them.
    void saveTwoApplications() {
        auto c = open();
        Object* dev = c->insert("Device");
        for (int a = 0; a < 2; ++a) {
            Object* app = c->insert("Application");
            app->setValue("name", a == 0 ? "A" : "B");
            dev->addObject("applications", app);
            for (int k = 0; k < 3; ++k) {
                Object* act = c->insert("Action");
                act->setValue("button", a * 10 + k);
                act->setValue("func", func(a * 10 + k));
                app->addObject("actions", act);
            }
        }
        ASSERT_EQ(c->save(), Status::Ok);
    }
    static Object* app(Context& c, const char* name) {
        auto found = c.fetch({"Application", Predicate::equal("name", name)});
        return found.size() == 1 ? found[0] : nullptr;
    }
    static std::vector<Value> buttons(const Object* app) {
        std::vector<Value> out;
        for (auto* a : app->objects("actions")) out.push_back(a->value("button"));
        return out;
    }
};

}  // namespace

// The saved state is taken at the first edit: before it, after it, after an
// undo back to it, and after a save.
TEST_F(Load, SavedValuesAreTrackedFromTheFirstEdit) {
    saveTwoApplications();
    auto c = open();
    Object* a = app(*c, "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->committedValue("name"), Value("A"));
    EXPECT_FALSE(c->hasChanges());

    a->setValue("name", "A2");
    a->setValue("name", "A3");
    EXPECT_EQ(a->committedValue("name"), Value("A"));
    EXPECT_EQ(a->changedKeys(), (std::set<std::string>{"name"}));
    EXPECT_TRUE(a->isUpdated());

    c->processPendingChanges();
    ASSERT_TRUE(c->undo());
    EXPECT_EQ(a->value("name"), Value("A"));
    EXPECT_FALSE(a->isUpdated());
    EXPECT_TRUE(a->changedKeys().empty());
    EXPECT_FALSE(c->hasChanges());
    // Nothing to write: the file stays as it is.
    std::string before = qvtest::readFile(file);
    EXPECT_EQ(c->save(), Status::Ok);
    EXPECT_EQ(qvtest::readFile(file), before);

    a->setValue("name", "A4");
    ASSERT_EQ(c->save(), Status::Ok);
    EXPECT_EQ(a->committedValue("name"), Value("A4"));
    EXPECT_FALSE(a->isUpdated());
    a->setValue("name", "A5");
    c->rollback();
    EXPECT_EQ(a->value("name"), Value("A4"));
    EXPECT_TRUE(a->changedKeys().empty());
}

// A dictionary is parsed only when read; an object saved for another change,
// or rolled back, still writes and keeps the dictionary it was loaded with.
TEST_F(Load, UnreadDictionariesSurviveEditsSavesAndRollback) {
    saveTwoApplications();
    {
        auto c = open();
        auto actions = c->fetch({"Action"});
        ASSERT_EQ(actions.size(), 6u);
        actions[0]->setValue("modkeys", 1);  // its func is never read
        EXPECT_EQ(actions[1]->value("func"), Value(func(1)));
        actions[1]->setValue("modkeys", 1);
        actions[2]->setValue("modkeys", 1);
        c->rollback();
        EXPECT_EQ(actions[2]->value("func"), Value(func(2)));
        EXPECT_EQ(actions[2]->committedValue("func"), Value(func(2)));
        actions[3]->setValue("modkeys", 2);
        ASSERT_EQ(c->save(), Status::Ok);
    }
    auto c = open(Mode::ReadOnly);
    auto actions = c->fetch({"Action"});
    ASSERT_EQ(actions.size(), 6u);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        int n = static_cast<int>(i < 3 ? i : 10 + i - 3);
        EXPECT_EQ(actions[i]->value("func"), Value(func(n))) << i;
        EXPECT_EQ(actions[i]->value("modkeys"), i == 3 ? Value(2) : Value()) << i;
    }
}

// Links are read in file order, where a rewritten member list comes after
// the others; each list must still come back in its own order.
TEST_F(Load, MemberListsComeBackInOrderAfterRewrites) {
    saveTwoApplications();
    {
        auto c = open();
        Object* a = app(*c, "A");
        Object* b = app(*c, "B");
        Object* first = a->objects("actions").front();
        ASSERT_TRUE(a->removeObject("actions", first));
        ASSERT_TRUE(a->addObject("actions", first));
        ASSERT_EQ(c->save(), Status::Ok);
        Object* extra = c->insert("Action");
        extra->setValue("button", 13);
        ASSERT_TRUE(b->addObject("actions", extra));
        // An action moves from A to the end of B; B's first one leaves it.
        Object* moved = a->objects("actions").front();
        ASSERT_TRUE(b->removeObject("actions", b->objects("actions").front()));
        ASSERT_TRUE(moved->setObject("application", b));
        ASSERT_EQ(c->save(), Status::Ok);
    }
    for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
        auto c = open(mode);
        EXPECT_EQ(buttons(app(*c, "A")), (std::vector<Value>{2, 0}));
        EXPECT_EQ(buttons(app(*c, "B")), (std::vector<Value>{11, 12, 13, 1}));
        for (auto* act : c->fetch({"Action"})) {
            Object* owner = act->object("application");
            if (act->value("button") == Value(10)) {
                EXPECT_EQ(owner, nullptr);
            } else {
                ASSERT_TRUE(owner);
                auto& members = owner->objects("actions");
                EXPECT_NE(std::find(members.begin(), members.end(), act), members.end());
            }
        }
    }
}

// Objects are found by key through saves that insert and delete, and
// through a refresh that sees another context's inserts and deletes.
TEST_F(Load, ObjectsAreFoundByKeyThroughSavesAndRefreshes) {
    auto c = open();
    std::vector<Object*> speeds;
    for (int i = 0; i < 5; ++i) {
        speeds.push_back(c->insert("CursorSpeed"));
        speeds.back()->setValue("index", i);
    }
    ASSERT_EQ(c->save(), Status::Ok);
    std::vector<ObjectID> ids;
    for (auto* s : speeds) ids.push_back(s->objectID());
    ASSERT_TRUE(c->deleteObject(speeds[1]));
    ASSERT_TRUE(c->deleteObject(speeds[3]));
    Object* added = c->insert("CursorSpeed");
    ASSERT_EQ(c->save(), Status::Ok);
    for (int i : {0, 2, 4}) EXPECT_EQ(c->objectWithID(ids[i]), speeds[i]) << i;
    for (int i : {1, 3}) EXPECT_EQ(c->objectWithID(ids[i]), nullptr) << i;
    EXPECT_EQ(c->objectWithID(added->objectID()), added);

    auto ro = open(Mode::ReadOnly);
    {
        Object* other = ro->objectWithID(ids[2]);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->value("index"), Value(2));
    }
    ASSERT_TRUE(c->deleteObject(speeds[2]));
    Object* late = c->insert("CursorSpeed");
    late->setValue("index", 9);
    ASSERT_EQ(c->save(), Status::Ok);
    Object* kept = ro->objectWithID(ids[4]);
    ASSERT_EQ(ro->refresh(), Status::Ok);
    EXPECT_EQ(ro->objectWithID(ids[4]), kept);
    EXPECT_EQ(ro->objectWithID(ids[2]), nullptr);
    Object* seen = ro->objectWithID(late->objectID());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value("index"), Value(9));
    EXPECT_EQ(ro->fetch({"CursorSpeed"}).size(), 4u);
}
