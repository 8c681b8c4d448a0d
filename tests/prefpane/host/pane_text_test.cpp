// The pane's texts: the English wording stands where no table translates it,
// and a format fills its placeholders in order.
#include <gtest/gtest.h>

#include "prefpane/host/pane_text.h"

namespace {

TEST(PaneText, UntranslatedTextIsItsEnglishWordingWithPlaceholdersFilled) {
    EXPECT_EQ(paneText("Show All").toStdString(), "Show All");
    EXPECT_EQ(paneFormat("Switch to %@ (%d)", {"Mail", "2"}).toStdString(), "Switch to Mail (2)");
    // A placeholder without an argument stays as written; "%%" is not one.
    EXPECT_EQ(paneFormat("%@ and %@", {"one"}).toStdString(), "one and %@");
    EXPECT_EQ(paneFormat("100%", {}).toStdString(), "100%");
}

}  // namespace
