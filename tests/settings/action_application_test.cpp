/*
 * Exercises the stored settings of applications and their actions: how an operation is written and
 * classified, which selector a new action starts with, how an import merges, and how applications
 * are identified and ordered. An operation text built from button, scroll and modifier keys is the
 * identity by which actions are matched. The SettingsTest cases insert a device, then an
 * application, then its actions in a store context, while the plain tests call static helpers that
 * need no store.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings_fixture.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::SettingsTest;

TEST(ActionOperation, IdentityIsButtonScrollModkeysInThatOrder) {
    EXPECT_EQ(VT804ActionClass::operationWithButton(1, "", 0), "1,,0");
    EXPECT_EQ(VT804ActionClass::operationWithButton(3, "", 8), "3,,8");
    EXPECT_EQ(VT804ActionClass::operationWithButton(0, "Roll Vertically", 1), "0,Roll Vertically,1");

    // The outputs start with leftover values so that the test can tell whether missing parts are
    // reset. For the text 5, which has no commas, the scroll becomes empty and the modifier keys
    // become 0 instead of keeping x and 9.
    uint64_t b = 9, m = 9;
    std::optional<std::string> s = "x";
    VT804ActionClass::getButton(&b, &s, &m, "5");
    EXPECT_EQ(b, 5u);
    EXPECT_FALSE(s);
    EXPECT_EQ(m, 0u);
    VT804ActionClass::getButton(&b, &s, &m, "0,Tilt Left,40");
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(s, "Tilt Left");
    EXPECT_EQ(m, 40u);
    // Removing the modifier keys writes a 0 in the third place and keeps both commas, so the
    // result is still a full operation text.
    EXPECT_EQ(VT804ActionClass::operationWithoutModkeys("3,Roll Up,8"), "3,Roll Up,0");

    // More than a mask is applied here: 0x2004 has neither of the two lowest bits set, yet the
    // result is 0x03. From 0x7F the bits 0x01, 0x02, 0x08 and 0x20 come out.
    EXPECT_EQ(VT804ActionClass::usedModkeys(0x2004), 0x03u);
    EXPECT_EQ(VT804ActionClass::usedModkeys(0x7F), 0x2Bu);
}

TEST(ActionOperation, ScrollTables) {
    EXPECT_EQ(VT804ActionClass::scrollIX("Tilt Horizontally"), 8u);
    // An unknown name gives the not-found constant, while an index without an entry gives an empty
    // optional.
    EXPECT_EQ(VT804ActionClass::scrollIX("Roll Sideways"), kVT804notFound);
    EXPECT_EQ(VT804ActionClass::scroll(9), std::nullopt);
    EXPECT_EQ(VT804ActionClass::oneWayScrollsForScroll("Roll Horizontally"),
              std::make_pair(std::string("Roll Left"), std::string("Roll Right")));
    EXPECT_EQ(VT804ActionClass::twoWayScrollForScroll("Tilt Right"), "Tilt Horizontally");
    EXPECT_EQ(VT804ActionClass::oppositeScroll("Roll Up"), "Roll Down");
    // Only a one-way scroll has an opposite; a two-way scroll already covers both directions.
    EXPECT_EQ(VT804ActionClass::oppositeScroll("Roll Vertically"), std::nullopt);
    EXPECT_TRUE(VT804ActionClass::isOneWayScroll("Roll Sideways"));  // unknown, not two-way
    EXPECT_FALSE(VT804ActionClass::isOneWayScroll(""));
}

TEST_F(SettingsTest, OperationClassesAndStoredForms) {
    auto moc = open(storeFile(), false);
    VT804ActionClass* a = VT814insertAction(moc.get());
    // A new action has neither button nor scroll, so it counts as neither single nor chording.
    EXPECT_EQ(a->operation(), "0,,0");
    EXPECT_FALSE(a->isSingleOperation());
    EXPECT_FALSE(a->isChordingOperation());

    struct Case {
        uint64_t button;
        const char* scroll;
        bool single, chord;
    };
    // The button value is a set of bits: 3 is buttons 1 and 2 together and so a chord, while 4 is
    // one button. A scroll alone is single, but a scroll with a button held is a chord.
    const Case cases[] = {
        {0, "Tilt Left", true, false}, {4, "Roll Up", false, true}, {3, "", false, true}, {4, "", true, false}};
    for (const Case& c : cases) {
        a->setButton(c.button, c.scroll, 0);
        EXPECT_EQ(a->isSingleOperation(), c.single) << a->operation();
        EXPECT_EQ(a->isChordingOperation(), c.chord) << a->operation();
    }
    a->setOperation("2,Roll Down,8");
    EXPECT_TRUE(a->isEqualToButton(2, "Roll Down", 8));
    // Leaving out the modifier keys ignores them in the comparison, so this matches although the
    // action was stored with 8.
    EXPECT_TRUE(a->isEqualToButton(2, "Roll Down"));
    // The index is the position of the button's bit, so button value 2 has index 1.
    EXPECT_EQ(a->buttonIX(), 1u);
    // Zero and empty text are stored as null, not as values. An action without any input therefore
    // exports an empty dictionary.
    a->setButton(0, "", 0);
    EXPECT_TRUE(a->value("button").isNull());
    EXPECT_TRUE(a->value("scroll").isNull());
    EXPECT_TRUE(a->value("modkeys").isNull());
    EXPECT_TRUE(a->actDic().empty());
    EXPECT_TRUE(VT804ActionClass::actDicWithButton(0, "", 0, "", nullptr, "", nullptr).empty());
}

TEST_F(SettingsTest, InitialSelectorDependsOnModkeysAndTheDefaultApplication) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    VT803AppClass* def = d->insertDefApplication();
    // A device has one default application, so asking for it again returns the existing record
    // instead of adding a second.
    EXPECT_EQ(d->insertDefApplication(), def);
    VT803AppClass* app = d->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"}});

    VT804ActionClass* onDefault = def->insertActionWithButton(1, "", 0);
    // The starting selector names where an action falls back to. The default application has
    // nothing behind it and gets Undefined; another application refers to the default, or, when
    // modifier keys are given, to its own action without them.
    EXPECT_EQ(onDefault->selector(), "Undefined");
    onDefault->setSelector("Click");
    onDefault->setDeleteProtected(true);
    EXPECT_FALSE(onDefault->isPurgeable());
    onDefault->setDeleteProtected(false);
    // Undefined is kept as a null func, and the getter turns the null back into that name. With
    // the protection gone as well, nothing is left worth keeping and the action may be purged.
    onDefault->setSelector("Undefined");
    EXPECT_TRUE(onDefault->value("func").isNull());
    EXPECT_EQ(onDefault->selector(), "Undefined");
    EXPECT_TRUE(onDefault->isPurgeable());

    EXPECT_EQ(app->insertActionWithButton(1, "", 0)->selector(), "Same as Default");
    EXPECT_EQ(app->insertActionWithButton(1, "", 8)->selector(), "Same as No Modifier Keys");

    const Dictionary empty;
    const Dictionary onlySelector{{"Selector", "Click"}};
    // A null func and an empty dictionary compare as equal, since both mean that no function is
    // set.
    EXPECT_TRUE(onDefault->isEqualToFunc(&empty));
    onDefault->setFuncWithDictionary(&onlySelector);
    EXPECT_FALSE(onDefault->isEqualToFunc(&empty));
    EXPECT_TRUE(onDefault->isEqualToFunc(&onlySelector));

    // A temporary copy belongs to no context and keeps the parent.
    auto tmp = VT804ActionClass::tmpActionWithObject(*onDefault, moc.get());
    ASSERT_TRUE(tmp);
    EXPECT_TRUE(tmp->isTemporaryObject());
    EXPECT_EQ(tmp->parentApplication(), def);
    EXPECT_EQ(tmp->moc(), moc.get());
    EXPECT_EQ(tmp->actDic(), onDefault->actDic());
    // Emptying the error buffer first makes entry 0 below belong to the failing call and not to
    // something logged earlier.
    VT810takeErrorBuf();
    EXPECT_EQ(VT804ActionClass::tmpActionWithObject(Dictionary{}, nullptr), nullptr);
    EXPECT_EQ(VT810takeErrorBuf()[0], VT810entryText(nullptr, 8040134));
}

TEST_F(SettingsTest, ImportMergesActionsByOperationAndKeepsTheRecordsIdentity) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    VT803AppClass* app = d->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"},
                                                                   {"name", "Safari"},
                                                                   {"index", 4},
                                                                   {"setupCommand", Dictionary{{"Wheel Mode", 1}}}});
    const Dictionary click{{"Selector", "Click"}};
    app->insertActionWithButton(1, "", 0)->setFuncWithDictionary(&click);
    app->insertActionWithButton(2, "", 0)->setFuncWithDictionary(&click);

    const Dictionary keys{{"Selector", "Keyboard Shortcut"}};
    // The three possible fates of an action are covered: button 1 exists on both sides, button 2
    // only in the record and Roll Up only in the import.
    app->importFromAppDic(Dictionary{{"matchingKey", "Other.app"},
                                     {"name", "Other"},
                                     {"index", 9},
                                     {"setupCommand", Dictionary{{"Shift Sens", 2}}},
                                     {"actions", Array{Dictionary{{"button", 1}, {"func", keys}},
                                                       Dictionary{{"scroll", "Roll Up"}, {"func", keys}}}}});
    // Name, matching key and index stay those of the record, whereas setupCommand is replaced as a
    // whole: Wheel Mode is gone and only Shift Sens remains.
    EXPECT_EQ(*app->value("name").string(), "Safari");
    EXPECT_EQ(app->matchingKey(), "Safari.app");
    EXPECT_EQ(app->value("index"), Value(4));
    EXPECT_EQ(app->value("setupCommand"), Value(Dictionary{{"Shift Sens", 2}}));
    auto acts = app->actions();
    // Button 1 takes the imported function in place, button 2 stays but loses its function, and
    // Roll Up is appended, which makes three.
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[0]->selector(), "Keyboard Shortcut");
    EXPECT_TRUE(acts[1]->value("func").isNull());
    EXPECT_EQ(acts[1]->buttonVal(), 2u);
    EXPECT_EQ(acts[2]->scroll(), "Roll Up");

    // Only the import settings count; purgeable actions are left out.
    Dictionary mine = app->appDic();
    // Button 2 lost its function and became purgeable, so two of the three actions are exported.
    EXPECT_EQ(VT803::actions(mine)->size(), 2u);
    Dictionary renamed = mine;
    renamed["name"] = "Renamed";
    // Neither the changed name nor the added bookmark makes a difference to the two comparisons
    // below; the changed setupCommand afterwards does.
    renamed["bookmark"] = platform::Data{9};
    EXPECT_TRUE(app->isEqualToImportSettingsInAppDic(renamed));
    EXPECT_TRUE(app->isEqualToAppDic(renamed));
    renamed["setupCommand"] = Dictionary{};
    EXPECT_FALSE(app->isEqualToImportSettingsInAppDic(renamed));
}

TEST(ApplicationIdentity, MatchingKeys) {
    qvtest::TempHome home;
    const std::string h = std::getenv("HOME");
    qvtest::writeFile(home.path() / "bin/tool", "");
    qvtest::writeFile(home.path() / "Apps/Safari.app/Contents/Info.plist", "");
    // A package is known by its last path part wherever it lies, but a plain tool by its path
    // relative to the home directory.
    EXPECT_EQ(VT803AppClass::matchingKeyFromURL(home.path() / "Apps/Safari.app"), "Safari.app");
    EXPECT_EQ(VT803AppClass::matchingKeyFromURL(home.path() / "bin/tool"), "bin/tool");
    EXPECT_EQ(VT803AppClass::matchingKeyFromURL(home.path() / "Apps/Safari.app/"), "Safari.app")
        << "a folder's URL ending in a slash names the same package";
    EXPECT_EQ(VT803AppClass::pathWithoutHomeDirectory("/usr/local/bin/tool"), "/usr/local/bin/tool");
    // A tilde inside a path is an ordinary character and must survive, both outside the home
    // directory and below it.
    EXPECT_EQ(VT803AppClass::pathWithoutHomeDirectory("/opt/build~/tool"), "/opt/build~/tool");
    EXPECT_EQ(VT803AppClass::pathWithoutHomeDirectory(h + "/x~/tool"), "x~/tool");
    // The home directory is removed only where a path part ends: a sibling folder whose name
    // merely begins like it keeps its full path.
    EXPECT_EQ(VT803AppClass::pathWithoutHomeDirectory(h + "x/tool"), h + "x/tool");

    struct Case {
        const char *a, *b;
        bool equal;
    };
    // The comparison ignores case and is not symmetric. The first key may have extra folders in
    // front of the second, but not the reverse, and the match must begin after a slash, so
    // xTerminal.app does not match Terminal.app.
    const Case cases[] = {{"Safari.app", "SAFARI.APP", true},
                          {"Utilities/Terminal.app", "Terminal.app", true},
                          {"Terminal.app", "Utilities/Terminal.app", false},
                          {"", "", true},
                          {"", "Safari.app", false},
                          {"xTerminal.app", "Terminal.app", false}};
    for (const Case& c : cases) EXPECT_EQ(VT803AppClass::compareMatchingKey(c.a, c.b), c.equal) << c.a << " " << c.b;

    // Any text counts as a target here, even None. A snapping application holds no actions of its
    // own, so setActions leaves the dictionary unchanged.
    const Dictionary snapping{{"matchingKey", "Safari.app"}, {"snapping", "None"}};
    EXPECT_TRUE(VT803::isSnappingApp(snapping));
    Dictionary copy = snapping;
    VT803::setActions(copy, Array{Dictionary{{"button", 1}}});
    EXPECT_EQ(copy, snapping);

    // A target that is no text is no target: the dictionary stays standard
    // and keeps its actions, as the record made from it does.
    const Dictionary mistyped{
        {"matchingKey", "Safari.app"}, {"snapping", 5}, {"actions", Array{Dictionary{{"button", 1}}}}};
    EXPECT_FALSE(VT803::isSnappingApp(mistyped));
    EXPECT_TRUE(VT803::isStandardApp(mistyped));
    ASSERT_TRUE(VT803::actions(mistyped));
    EXPECT_EQ(VT803::actions(mistyped)->size(), 1u);
}

TEST(ApplicationIdentity, OrderPutsTheDefaultFirstThenNamesWithoutCase) {
    // The default entry starts out last, so it must be moved to the front. By byte value Zebra
    // would come before adobe, as uppercase letters are lower; ignoring case puts adobe first.
    std::vector<Dictionary> list = {Dictionary{{"matchingKey", "z.app"}, {"name", "Zebra"}},
                                    Dictionary{{"matchingKey", "a.app"}, {"name", "adobe"}},
                                    Dictionary{{"matchingKey", "n.app"}}, Dictionary{{"name", "Default"}}};
    std::stable_sort(list.begin(), list.end(), VT803AppClass::appDicLess);
    EXPECT_TRUE(VT803::isDefault(list[0]));
    EXPECT_EQ(VT803::matchingKey(list[1]), "n.app");  // no name sorts before names
    EXPECT_EQ(VT803::matchingKey(list[2]), "a.app");
    EXPECT_EQ(VT803::matchingKey(list[3]), "z.app");
}
