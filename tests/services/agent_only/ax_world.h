#pragma once
// A simulated session with one running application and helpers that build
// its windows, for the tests of the agent's accessibility modules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ax/accessibility.h"
#include "services/errors.h"
#include "sim/accessibility.h"
#include "sim/session.h"
#include "sim/system.h"
#include "sim/window_list.h"
#include "sim/window_server.h"

namespace qvtest {

struct Button {
    std::string title;
    platform::Rect frame;
};

inline platform::Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

class AxWorld : public ::testing::Test {
protected:
    AxWorld() {
        VT810errorBuf(true);
        pid = session.system().workspace().launch("com.example.editor", "Editor");
        app = windows.application(pid);
    }

    // A dialog of the application with push buttons, focused, with its
    // controls when asked.
    sim::AXWindow dialog(const std::vector<Button>& buttons, platform::Rect frame = rect(200, 200, 400, 150),
                         std::string subrole = platform::kAXDialogSubrole, bool controls = false) {
        sim::AXWindow w = windows.add(pid, {"Dialog", frame, std::move(subrole), controls});
        for (const Button& b : buttons) windows.addButton(w.window, b.title, b.frame);
        windows.focus(w.window);
        return w;
    }

    // The entries the calls pushed, newest first, and the stack emptied.
    static std::vector<std::string> pushed() {
        std::vector<std::string> out;
        for (const std::string& e : VT810takeErrorBuf())
            if (!e.empty()) out.push_back(e);
        return out;
    }

    sim::Session session;
    sim::Accessibility& ax = session.accessibility();
    sim::WindowList& windows = session.windowServer().windows();
    pid_t pid = 0;
    platform::AXUIElement app;
};

}  // namespace qvtest
