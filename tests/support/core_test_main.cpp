#include <gtest/gtest.h>

#include <QCoreApplication>

// The core needs no window system, but Qt's image reader plugins are found
// through the application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
