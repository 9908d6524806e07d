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

#include "platform/message_sink.h"
#include "platform/ui/message_box_sink.h"
#include "test_support.h"

int main(int argc, char** argv) {
    halvio::test::IsolateUserFiles();
    halvio::test::UseSanitizerSafeEnvironment();
    halvio::test::RunBeforeApplication();
#ifndef HALVIO_TEST_CORE_APP
    // The web engine needs shared OpenGL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApplication app(argc, argv);
    // As in the player: what the libraries report becomes a message box, which the tests' UiScript
    // answers and records.
    halvio::MessageBoxSink messages;
    halvio::SetProcessMessageSink(&messages);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    halvio::SetProcessMessageSink(nullptr);
    return result;
}
