// The simulated accessibility world: what a reader sees of windows that are
// stacked, minimised, hidden, closed or whose application ended.

#include "sim/accessibility.h"

#include <gtest/gtest.h>

#include "sim/session.h"

using namespace platform;

namespace {

Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

class SimAccessibility : public ::testing::Test {
protected:
    AXUIElement at(AXUIElement where, double x, double y, AXError* status = nullptr) {
        AXUIElement e;
        const AXError s = ax.copyElementAtPosition(where, x, y, &e);
        if (status) *status = s;
        return e;
    }
    AXError read(AXUIElement e, const char* attribute, AXValue* value = nullptr) {
        AXValue v;
        return ax.copyAttributeValue(e, attribute, value ? value : &v);
    }
    sim::Session session;
    sim::Accessibility& ax = session.accessibility();
    AXUIElement editor = ax.addApplication(501, "Editor");
    AXUIElement viewer = ax.addApplication(502, "Viewer");
};

TEST_F(SimAccessibility, ElementAtAPointIsTheFrontmostVisibleOne) {
    const AXUIElement system = ax.systemWide();
    sim::AXWindow back = ax.addWindow(editor, {"Back", rect(0, 0, 500, 500)});
    sim::AXWindow front = ax.addWindow(viewer, {"Front", rect(100, 100, 200, 200), "", false});
    const AXUIElement button = ax.addButton(front.window, "OK", rect(150, 150, 80, 24));

    EXPECT_EQ(at(system, 160, 160), button);
    EXPECT_EQ(at(system, 110, 110), front.window);
    EXPECT_EQ(at(editor, 110, 110), back.window) << "an application's own windows only";
    EXPECT_EQ(at(system, 10, 8), back.close);

    ax.focus(back.window);
    EXPECT_EQ(at(system, 110, 110), back.window) << "focus brings the window to the front";
    ax.setMinimized(back.window, true);
    EXPECT_EQ(at(system, 110, 110), front.window);
    ax.setHidden(viewer, true);
    AXError status = 0;
    at(system, 110, 110, &status);
    EXPECT_EQ(status, kAXErrorNoValue);
    at(button, 160, 160, &status);
    EXPECT_EQ(status, kAXErrorIllegalArgument) << "only applications and the system answer";
}

TEST_F(SimAccessibility, ClosedWindowsAndEndedApplicationsAreInvalid) {
    sim::AXWindow w = ax.addWindow(editor, {"Doc", rect(0, 0, 500, 500)});
    const AXUIElement inner = ax.addButton(w.window, "OK", rect(10, 100, 80, 24));
    ax.focus(w.window);
    AXValue v;
    ASSERT_EQ(read(ax.systemWide(), kAXFocusedApplicationAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(editor));
    ASSERT_EQ(read(editor, kAXFocusedWindowAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(w.window));
    ASSERT_EQ(read(w.window, kAXChildrenAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(std::get<std::vector<AXUIElement>>(v).back(), inner);

    ax.closeWindow(w.window);
    EXPECT_EQ(read(w.window, kAXMinimizedAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(inner, kAXPositionAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(w.close, kAXRoleAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(editor, kAXFocusedWindowAttribute), kAXErrorNoValue);

    ax.removeApplication(editor);
    EXPECT_EQ(read(editor, kAXTitleAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(ax.systemWide(), kAXFocusedApplicationAttribute), kAXErrorNoValue);
    EXPECT_EQ(read(ax.createApplication(501), kAXTitleAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(ax.createApplication(502), viewer);
}

TEST_F(SimAccessibility, SetAttributesTakeThePlaceOfTheWorldsAnswers) {
    sim::AXWindow w = ax.addWindow(editor, {"Doc", rect(0, 0, 500, 500)});
    AXValue v;
    ASSERT_EQ(read(w.window, kAXCloseButtonAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(w.close));
    EXPECT_EQ(read(w.close, kAXSubroleAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(std::string(kAXCloseButtonSubrole)));
    EXPECT_EQ(read(w.window, kAXDefaultButtonAttribute), kAXErrorAttributeUnsupported);

    ax.setAttributeError(w.window, kAXMinimizedAttribute, kAXErrorCannotComplete);
    EXPECT_EQ(read(w.window, kAXMinimizedAttribute), kAXErrorCannotComplete);
    ax.setAttribute(w.window, kAXMinimizedAttribute, true);
    ASSERT_EQ(read(w.window, kAXMinimizedAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(true));
    ax.clearAttribute(w.window, kAXMinimizedAttribute);
    ASSERT_EQ(read(w.window, kAXMinimizedAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(false));

    ax.setTrusted(false);
    EXPECT_EQ(read(w.window, kAXRoleAttribute), kAXErrorAPIDisabled);
    EXPECT_THROW(ax.focus(AXUIElement{12345}), std::invalid_argument);
}

}  // namespace
