// GoogleTest's main for tests of forms: the application object (and with it
// Qt's) exists before the first test and lives until the last.
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
