// The simulated session's windows as the accessibility elements and the
// window server's list see them: stacked, minimised, hidden, closed, focused,
// or gone with their application.

#include "sim/accessibility.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/session.h"
#include "sim/system.h"
#include "sim/user_session.h"
#include "sim/window_list.h"
#include "sim/window_server.h"

using namespace platform;

namespace {

Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

// Holds a session with two running applications and no windows; each test adds its own. Member
// order matters: the references need the session built first, and the application elements are
// looked up with the process ids that the launches return.
class SimAccessibility : public ::testing::Test {
protected:
    // Gives back a default element when the lookup fails, so pass status where the reason for the
    // failure matters.
    AXUIElement at(AXUIElement where, double x, double y, AXError* status = nullptr) {
        AXUIElement e;
        const AXError s = ax.copyElementAtPosition(where, x, y, &e);
        if (status) *status = s;
        return e;
    }
    // The value may be omitted when a test is interested in the status alone.
    AXError read(AXUIElement e, const char* attribute, AXValue* value = nullptr) {
        AXValue v;
        return ax.copyAttributeValue(e, attribute, value ? value : &v);
    }
    // Turns any failure into an empty value, so that "nothing has focus" can be compared like an
    // ordinary answer.
    AXValue focusedApplication() {
        AXValue v;
        return read(ax.systemWide(), kAXFocusedApplicationAttribute, &v) == kAXErrorSuccess ? v : AXValue{};
    }
    AXValue focusedWindow(AXUIElement app) {
        AXValue v;
        return read(app, kAXFocusedWindowAttribute, &v) == kAXErrorSuccess ? v : AXValue{};
    }
    // Window numbers in the order the list gives them, front to back. By default minimised and
    // hidden windows are left out; kCGWindowListOptionAll includes them.
    std::vector<uint32_t> listed(uint32_t options = kCGWindowListOptionOnScreenOnly) {
        std::vector<uint32_t> out;
        const auto list = platform::windows().windows(options);
        for (const WindowInfo& w : *list) out.push_back(w.number);
        return out;
    }
    // 0 stands for no frontmost application, the same value setFrontmost takes to clear it.
    pid_t frontmost() {
        const auto front = ws.frontmostApplication();
        return front ? front->pid : 0;
    }

    sim::Session session;
    sim::Accessibility& ax = session.accessibility();
    sim::Workspace& ws = session.system().workspace();
    sim::WindowList& windows = session.windowServer().windows();
    pid_t editorPid = ws.launch("com.example.Editor", "Editor");
    pid_t viewerPid = ws.launch("com.example.Viewer", "Viewer");
    AXUIElement editor = windows.application(editorPid);
    AXUIElement viewer = windows.application(viewerPid);
};

TEST_F(SimAccessibility, ElementAtAPointIsTheFrontmostVisibleOne) {
    const AXUIElement system = ax.systemWide();
    sim::AXWindow back = windows.add(editorPid, {"Back", rect(0, 0, 500, 500)});
    sim::AXWindow front = windows.add(viewerPid, {"Front", rect(100, 100, 200, 200), "", false});
    const AXUIElement button = windows.addButton(front.window, "OK", rect(150, 150, 80, 24));

    // The point lies in both windows and in the button, which spans 150 to 230 across and 150 to
    // 174 down. The innermost element of the front window is answered; (110, 110) misses the
    // button and gives the window itself.
    EXPECT_EQ(at(system, 160, 160), button);
    EXPECT_EQ(at(system, 110, 110), front.window);
    EXPECT_EQ(at(editor, 110, 110), back.window) << "an application's own windows only";
    EXPECT_EQ(at(system, 10, 8), back.close);

    // From here the windows covering (110, 110) are taken away one at a time: the back window is
    // raised and then minimised, and the front one is hidden with its application, until nothing
    // is left to answer.
    windows.focus(back.window);
    EXPECT_EQ(at(system, 110, 110), back.window) << "focus brings the window to the front";
    windows.setMinimized(back.window, true);
    EXPECT_EQ(at(system, 110, 110), front.window);
    windows.setHidden(viewerPid, true);
    AXError status = 0;
    at(system, 110, 110, &status);
    EXPECT_EQ(status, kAXErrorNoValue);
    at(button, 160, 160, &status);
    EXPECT_EQ(status, kAXErrorIllegalArgument) << "only applications and the system answer";
}

TEST_F(SimAccessibility, ClosedWindowsAndQuitApplicationsAreInvalid) {
    sim::AXWindow w = windows.add(editorPid, {"Doc", rect(0, 0, 500, 500)});
    const AXUIElement inner = windows.addButton(w.window, "OK", rect(10, 100, 80, 24));
    windows.focus(w.window);
    EXPECT_EQ(focusedApplication(), AXValue(editor));
    EXPECT_EQ(focusedWindow(editor), AXValue(w.window));
    AXValue v;
    ASSERT_EQ(read(w.window, kAXChildrenAttribute, &v), kAXErrorSuccess);
    // The added button comes last among the children.
    EXPECT_EQ(std::get<std::vector<AXUIElement>>(v).back(), inner);
    ASSERT_EQ(read(editor, kAXTitleAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(std::string("Editor"))) << "the running application's name";

    windows.close(w.window);
    // Closing a window invalidates the elements inside it as well: the window, the added button
    // and its own close button fail alike.
    EXPECT_EQ(read(w.window, kAXMinimizedAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(inner, kAXPositionAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(w.close, kAXRoleAttribute), kAXErrorInvalidUIElement);
    // The application is still running, so its element stays valid and merely has no value to
    // give. After the quit below the same element is invalid.
    EXPECT_EQ(read(editor, kAXFocusedWindowAttribute), kAXErrorNoValue);
    EXPECT_TRUE(listed(kCGWindowListOptionAll).empty());

    const sim::AXWindow other = windows.add(editorPid, {"Other", rect(0, 0, 100, 100)});
    ws.quit(editorPid);
    EXPECT_EQ(read(editor, kAXTitleAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(other.window, kAXRoleAttribute), kAXErrorInvalidUIElement);
    EXPECT_EQ(read(ax.systemWide(), kAXFocusedApplicationAttribute), kAXErrorNoValue);
    // An element can be made for a process that has gone; the failure comes when it is read.
    EXPECT_EQ(read(ax.createApplication(editorPid), kAXTitleAttribute), kAXErrorInvalidUIElement);
    // Asking again for the same process gives an element equal to the one the fixture holds.
    EXPECT_EQ(ax.createApplication(viewerPid), viewer);
    EXPECT_TRUE(listed(kCGWindowListOptionAll).empty()) << "a quit application's windows go with it";
    EXPECT_THROW(windows.add(editorPid, {"Late", rect(0, 0, 10, 10)}), std::invalid_argument);
}

TEST_F(SimAccessibility, SetAttributesTakeThePlaceOfTheModelsAnswers) {
    sim::AXWindow w = windows.add(editorPid, {"Doc", rect(0, 0, 500, 500)});
    AXValue v;
    ASSERT_EQ(read(w.window, kAXCloseButtonAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(w.close));
    EXPECT_EQ(read(w.close, kAXSubroleAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(std::string(kAXCloseButtonSubrole)));
    // Unsupported, not merely empty: no default button was set on this window.
    EXPECT_EQ(read(w.window, kAXDefaultButtonAttribute), kAXErrorAttributeUnsupported);

    // An injected error hides the model's answer, a set value then replaces the error, and
    // clearing brings back the model's own false.
    windows.setAttributeError(w.window, kAXMinimizedAttribute, kAXErrorCannotComplete);
    EXPECT_EQ(read(w.window, kAXMinimizedAttribute), kAXErrorCannotComplete);
    windows.setAttribute(w.window, kAXMinimizedAttribute, true);
    ASSERT_EQ(read(w.window, kAXMinimizedAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(true));
    windows.clearAttribute(w.window, kAXMinimizedAttribute);
    ASSERT_EQ(read(w.window, kAXMinimizedAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(false));

    // Without trust even an attribute that is present cannot be read.
    ax.setTrusted(false);
    EXPECT_EQ(read(w.window, kAXRoleAttribute), kAXErrorAPIDisabled);
    EXPECT_THROW(windows.focus(AXUIElement{12345}), std::invalid_argument);
}

// One window model: what the list shows is what the elements show.
TEST_F(SimAccessibility, TheListAndTheElementsAreOneModel) {
    const sim::AXWindow doc = windows.add(editorPid, {"Doc", rect(0, 0, 500, 500), kAXStandardWindowSubrole, false});
    // The last two fields are layer and opacity, which come back as 3 and 0.5 in the list entry
    // below.
    const sim::AXWindow panel = windows.add(viewerPid, {"", rect(50, 50, 100, 100), "", false, 3, 0.5});
    EXPECT_EQ(listed(), (std::vector<uint32_t>{panel.number, doc.number}));

    const auto list = *platform::windows().windows(kCGWindowListOptionAll);
    // Compares the whole entry. The panel has an empty title, so its name is the empty default,
    // while the owner's name comes from the running application.
    EXPECT_EQ(list[0], (WindowInfo{panel.number, 3, rect(50, 50, 100, 100), 0.5, viewerPid, "Viewer", {}, true}));
    EXPECT_EQ(list[1].name, "Doc");
    EXPECT_EQ(list[1].ownerName, "Editor");

    windows.setMinimized(doc.window, true);
    // Minimising through the window model changes the list and the attribute together.
    EXPECT_EQ(listed(), (std::vector<uint32_t>{panel.number}));
    AXValue v;
    ASSERT_EQ(read(doc.window, kAXMinimizedAttribute, &v), kAXErrorSuccess);
    EXPECT_EQ(v, AXValue(true));
    windows.setMinimized(doc.window, false);
    windows.setHidden(viewerPid, true);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{doc.number}));
    // A hidden application's window keeps its place in the full list and is only marked as off
    // screen.
    EXPECT_FALSE(platform::windows().windows(kCGWindowListOptionAll)->at(0).onScreen);
}

// One setting for the front: the workspace's frontmost application is the
// focused one, whichever side changes it.
TEST_F(SimAccessibility, FocusAndTheFrontmostApplicationFollowEachOther) {
    const sim::AXWindow doc = windows.add(editorPid, {"Doc", rect(0, 0, 500, 500)});
    // Added after the document window and then minimised, so picking the newest window without
    // looking at its state would give the wrong focus below.
    const sim::AXWindow minimised = windows.add(editorPid, {"Small", rect(0, 0, 500, 500)});
    windows.setMinimized(minimised.window, true);
    const sim::AXWindow view = windows.add(viewerPid, {"View", rect(0, 0, 500, 500)});
    // Launching applications and adding windows brings nothing to the front.
    EXPECT_EQ(frontmost(), 0);
    EXPECT_EQ(focusedApplication(), AXValue{});

    ws.setFrontmost(editorPid);
    EXPECT_EQ(focusedApplication(), AXValue(editor));
    EXPECT_EQ(focusedWindow(editor), AXValue(doc.window)) << "its front window, and not a minimised one";
    EXPECT_EQ(listed().front(), doc.number) << "raised";

    windows.focus(view.window);
    EXPECT_EQ(frontmost(), viewerPid) << "focusing a window makes its application frontmost";
    EXPECT_EQ(focusedApplication(), AXValue(viewer));
    EXPECT_EQ(listed().front(), view.number);

    // Activation through the user session is the third way to change the front, and must have the
    // same effect as the workspace and the window focus.
    session.windowServer().userSession().activate(editorPid);
    EXPECT_EQ(focusedApplication(), AXValue(editor));
    EXPECT_EQ(focusedWindow(editor), AXValue(doc.window));
    EXPECT_EQ(listed().front(), doc.number);

    ws.setFrontmost(0);
    EXPECT_EQ(focusedApplication(), AXValue{});
    ws.setFrontmost(viewerPid);
    // Quitting the frontmost application leaves no front; the editor, still running, does not take
    // over.
    ws.quit(viewerPid);
    EXPECT_EQ(frontmost(), 0);
    EXPECT_EQ(focusedApplication(), AXValue{});
}

}  // namespace
