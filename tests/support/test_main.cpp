// One main for every test program: a Qt application object first (widgets need it, posted
// messages need its event loop), then GoogleTest.
#include <gtest/gtest.h>

#ifdef HALVIO_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include "test_support.h"

int main(int argc, char** argv) {
    halvio::test::IsolateUserFiles();
#ifndef HALVIO_TEST_CORE_APP
    // The web engine needs shared OpenGL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
