// One main for every test program: a Qt application object first (widgets need it, posted
// messages need its event loop), then GoogleTest.
#include <gtest/gtest.h>

#ifdef HALVIO_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <xcb/xcb.h>
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <thread>
using TestApplication = QApplication;
#endif

#include "platform/message_sink.h"
#include "platform/ui/message_box_sink.h"
#include "test_support.h"

#ifndef HALVIO_TEST_CORE_APP
namespace {

// The shared test display may refuse a connection for a moment while many test programs start and
// end on it: try a few times before the application gives up on it for good.
void WaitForDisplay() {
    if (!std::getenv("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen") return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
        if (ok) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace
#endif

int main(int argc, char** argv) {
    halvio::test::IsolateUserFiles();
    halvio::test::UseSanitizerSafeEnvironment();
    halvio::test::RunBeforeApplication();
#ifndef HALVIO_TEST_CORE_APP
    WaitForDisplay();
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
