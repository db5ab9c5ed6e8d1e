#include "platform/cApplication.h"

#include <gtest/gtest.h>

#include <QtGlobal>

// The tests run on the main thread holding the baton, as code outside the
// event loop does in the program: a test that runs an event loop lends it to
// the workers while that loop waits.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    cApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
