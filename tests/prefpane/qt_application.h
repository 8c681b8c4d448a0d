#pragma once
// The QApplication of a pane test program: made once, on Qt's offscreen
// platform, and kept for the life of the process (Qt allows one, and widgets
// need it before the first is made).

#include <QApplication>

#include <cstdlib>

namespace qvtest {

inline QApplication& qtApplication() {
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "pane_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

}  // namespace qvtest
