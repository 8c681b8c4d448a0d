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
