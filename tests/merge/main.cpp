#include <QCoreApplication>
#include <gtest/gtest.h>

// The run's queued signals and worker threads need an application object.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
