// One main for every test program: a Qt application object first (widgets need it, posted
// messages need its event loop), then GoogleTest.
#include <gtest/gtest.h>

#ifdef HALVIO_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <xcb/xcb.h>
#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
using TestApplication = QApplication;
#endif

#include "platform/message_sink.h"
#include "platform/ui/message_box_sink.h"
#include "test_support.h"

#ifndef HALVIO_TEST_CORE_APP
namespace {

// A display server of this test program's own (HALVIO_TEST_DISPLAY=own, which scripts/test-env.sh
// sets): no other program can take it away, load it, or take its focus, and it ends with the
// program, even one that crashes. Returns the server's process, or 0 when none could be started
// (then DISPLAY is left as it was).
pid_t StartOwnDisplay() {
    if (qEnvironmentVariable("HALVIO_TEST_DISPLAY") != QLatin1String("own")) return 0;
    int ready[2];
    if (pipe(ready) != 0) return 0;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with this program, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(ready[0]);
        const int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        const std::string fd = std::to_string(ready[1]);
        // -displayfd: the server takes the first free display number and writes it when it accepts
        // connections.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    if (pid > 0) {
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    }
    close(ready[0]);
    if (pid <= 0 || number.empty()) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::fprintf(stderr, "test main: could not start a display of its own; using DISPLAY\n");
        return 0;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void StopOwnDisplay(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A shared display may refuse a connection for a moment while many test programs start and end
// on it: try a few times before the application gives up on it for good.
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
    // Before any thread exists: the server is forked.
    const pid_t display = StartOwnDisplay();
    WaitForDisplay();
    // The web engine needs shared OpenGL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    int result = 0;
    {
        TestApplication app(argc, argv);
        // As in the player: what the libraries report becomes a message box, which the tests'
        // UiScript answers and records.
        halvio::MessageBoxSink messages;
        halvio::SetProcessMessageSink(&messages);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        halvio::SetProcessMessageSink(nullptr);
    }
#ifndef HALVIO_TEST_CORE_APP
    // The application's connection is closed by now.
    StopOwnDisplay(display);
#endif
    return result;
}
