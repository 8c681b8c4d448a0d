// Sheets attach one to a window; cancelling asks the controllers that take
// part, the innermost first, and the first refusal keeps its sheet and the
// ones below it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "prefpane/host/sheet_chain.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/qt_application.h"

namespace {

// Answers nullopt: takes no part; true: ends its sheet; false: stays.
class ScriptedController : public SheetController {
public:
    explicit ScriptedController(std::optional<bool> answer) : answer_(answer) {}
    // An empty answer takes the controller out of the cancel chain altogether, while false still
    // takes part and refuses, so the two cases must stay distinct.
    bool answersCancelByPrefPane() const override { return answer_.has_value(); }
    bool cancelByPrefPane() override {
        ++asked;
        // The answer is read without a check, so this relies on the chain asking only controllers
        // whose answersCancelByPrefPane is true. The count goes up before the answer is used, so a
        // refusal counts as asked too.
        if (*answer_) endSheet(sheet, QDialog::Rejected);
        return *answer_;
    }
    // Set by the test once the dialog exists; a controller that answers true needs it to end its
    // own sheet.
    QDialog* sheet = nullptr;
    int asked = 0;

private:
    std::optional<bool> answer_;
};

TEST(SheetHost, OneSheetToAWindowEndingInnermostFirst) {
    qvtest::qtApplication();
    QWidget main;
    // QPointer turns null by itself if a dialog is destroyed, so the later comparisons never read
    // a dangling pointer.
    QPointer<QDialog> outer = new QDialog, inner = new QDialog;
    std::vector<std::pair<QString, int>> ended;
    ASSERT_TRUE(beginSheet(outer, &main, nullptr, [&](int r) { ended.push_back({"outer", r}); }));
    // The window already has a sheet, so this one is turned down. Its parent is the main window,
    // which deletes the refused dialog at the end of the test.
    EXPECT_FALSE(beginSheet(new QDialog(&main), &main));
    ASSERT_TRUE(beginSheet(inner, outer, nullptr, [&](int r) { ended.push_back({"inner", r}); }));
    EXPECT_EQ(outer->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(outer->isVisible());
    EXPECT_EQ(attachedSheet(&main), outer);
    EXPECT_EQ(frontmostWindow(&main), inner);

    // Only the outer sheet is named, yet the inner one on top of it ends first and reports
    // Rejected; the given result goes to the outer sheet alone.
    endSheet(outer, QDialog::Accepted);
    EXPECT_EQ(ended,
              (std::vector<std::pair<QString, int>>{{"inner", QDialog::Rejected}, {"outer", QDialog::Accepted}}));
    EXPECT_EQ(attachedSheet(&main), nullptr);
    EXPECT_EQ(frontmostWindow(&main), &main);
    // Closed by the user, a sheet is no longer attached either.
    QDialog* again = new QDialog;
    ASSERT_TRUE(beginSheet(again, &main));
    // This goes through the dialog itself and not through endSheet, so the attachment has to
    // follow the dialog's own end.
    again->reject();
    EXPECT_EQ(attachedSheet(&main), nullptr);
}

TEST(SheetChain, AsksInnermostFirstAndStopsAtTheFirstRefusal) {
    qvtest::qtApplication();
    struct Case {
        const char* name;
        std::vector<std::optional<bool>> answers;  // outermost first
        int sheetsLeft;
        // In the same order as the answers. With true, false, true the innermost sheet closes, the
        // middle one refuses and the outermost is not asked: counts 0, 1, 1 and two sheets left.
        std::vector<int> asked;
    };
    const std::vector<Case> cases = {
        {"all close", {true, true, true}, 0, {1, 1, 1}},
        {"middle refuses", {true, false, true}, 2, {0, 1, 1}},
        {"silent sheet stays", {std::nullopt}, 1, {0}},
        {"silent outer stays, inner closes", {std::nullopt, true}, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget main;
        // Held by pointer so that a controller keeps its address while the vector grows;
        // beginSheet has been given that address.
        std::vector<std::unique_ptr<ScriptedController>> controllers;
        QWidget* window = &main;
        for (const auto& answer : c.answers) {
            controllers.push_back(std::make_unique<ScriptedController>(answer));
            auto* sheet = new QDialog;
            controllers.back()->sheet = sheet;
            ASSERT_TRUE(beginSheet(sheet, window, controllers.back().get()));
            // The next sheet attaches to this one, which builds a chain and not several sheets on
            // the main window.
            window = sheet;
        }
        cancelAttachedSheet(&main);
        int left = 0;
        // Walks from each sheet to the one attached to it until there is none, so it counts the
        // unbroken chain from the main window.
        for (QWidget* w = &main; (w = attachedSheet(w));) ++left;
        EXPECT_EQ(left, c.sheetsLeft);
        for (size_t i = 0; i < controllers.size(); ++i) EXPECT_EQ(controllers[i]->asked, c.asked[i]) << i;
    }
}

}  // namespace
