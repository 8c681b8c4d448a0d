// The main of every test program: the whole run happens in a temporary home,
// so no test reads or writes the real user's files.
#include <gtest/gtest.h>

#include <clocale>

#include "test_home.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    qvtest::TempHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Qt's font set-up keeps its fontconfig state for the life of the process; a
// leak report of it says nothing of ours. (One hook for every test program.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
