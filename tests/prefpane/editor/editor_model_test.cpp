// What the editor's fields rely on in the settings: the Keyboard Shortcut
// kind's derived keys follow both the list and the selection, and actions are
// made and initialised from a list's action of their operation.

#include <string>
#include <vector>

#include "prefpane/editor_pane_fixture.h"
#include "settings/action_lists.h"
#include "settings/kinds/shortcut.h"

namespace {

using platform::Dictionary;

class EditorModelTest : public qvtest::EditorPaneTest {};

Dictionary key(uint16_t code, const char* name) {
    return QV754::shortcutWithOp("Enter Key", "", 0, "", name, code, kQV704flagCommand, "");
}

TEST_F(EditorModelTest, AFieldOfTheSelectedEntryFollowsTheSelectionAndTheList) {
    VT804ActionClass* action = make("Keyboard Shortcut", 1 << 3, "");
    setQV754shortcutList(*action, {key(0, "A"), key(11, "B")});
    setQV754shortcutListSelectionIndexes(*action, {0});

    // What a key-name field bound to the derived key shows, refreshed on
    // every announcement it hears.
    std::string shown = QV754shortcutKeyname(*action);
    std::vector<std::string> heard;
    auto field = action->observe("QV754shortcutKeyname", [&](platform::store::Object&, const std::string& k) {
        heard.push_back(k);
        shown = QV754shortcutKeyname(*action);
    });
    int opIX = 0, canRemove = 0;
    auto opField = action->observe("QV754shortcutOpIX", [&](platform::store::Object&, const std::string&) { ++opIX; });
    auto removeButton = action->observe("QV754shortcutListCanRemove",
                                        [&](platform::store::Object&, const std::string&) { ++canRemove; });
    EXPECT_EQ(shown, "A");

    setQV754shortcutListSelectionIndexes(*action, {1});
    EXPECT_EQ(shown, "B");
    EXPECT_EQ(opIX, 1);
    EXPECT_EQ(canRemove, 0);  // the list did not change

    setQV754shortcutListSelectionIndexes(*action, {1});  // no change, no announcement
    EXPECT_EQ(heard.size(), 1u);

    QV754setKBLayout(*action, "", 0, "", "Escape", 53, 0);
    EXPECT_EQ(shown, "Escape");
    EXPECT_EQ(heard.back(), "func");
    EXPECT_EQ(QV754shortcutListSelectionIndexes(*action), std::vector<std::size_t>{1});

    setQV754shortcutListSelectionIndexes(*action, {});
    EXPECT_EQ(shown, "");
    // Selecting is no edit of the store: nothing to undo for it.
    moc->processPendingChanges();
    moc->undoManager()->removeAllActions();
    setQV754shortcutListSelectionIndexes(*action, {0});
    moc->processPendingChanges();
    EXPECT_FALSE(moc->undoManager()->canUndo());
}

TEST_F(EditorModelTest, ActionsAreMadeFromTheListsActionOfTheirOperation) {
    Dictionary music{{"Selector", "Music Control"}, {"Music Op", "Next"}};
    platform::Array dics{platform::Value(VT804ActionClass::actDicWithButton(1 << 3, "", 0, "Back", &music, ""))};
    VT804ActionList list = VT804actionListWithActDicList(dics, moc.get());
    ASSERT_EQ(list.size(), 1u);

    VT804ActionClass* found = VT803insertActionWithButton(*def, 1 << 3, "", 0, list);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->selector(), "Music Control");
    EXPECT_EQ(found->parentApplication(), def);
    EXPECT_TRUE(found->context());
    // Another operation finds nothing in the list and starts from nothing.
    VT804ActionClass* other = VT803insertActionWithButton(*def, 1 << 3, "", kVT804leftShift, list);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->modkeysVal(), kVT804leftShift);
    EXPECT_TRUE(other->isInitialFunc());

    VT804ActionClass* moved = def->insertActionWithButton(1 << 4, "", 0);
    VT804initWithButton(*moved, 1 << 3, "", 0, list);
    EXPECT_EQ(moved->operation(), "8,,0");
    EXPECT_EQ(moved->selector(), "Music Control");
}

}  // namespace
