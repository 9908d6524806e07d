#include "player/app/halvio_player_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtEndian>

#include "app_test_util.h"
#include "audio_fixtures.h"
#include "platform/codepage.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "player/app/active_objects.h"
#include "player/app/command_ids.h"
#include "player/app/handover_file.h"
#include "player/app/lecture_controller.h"
#include "player/app/main_frame.h"
#include "player/app/registration.h"
#include "player/app/web_warm_up.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_browser2.h"
#include "player/display/web_profiles.h"
#include "player/holds/quiz_dlg.h"
#include "player/holds/qv_flash_dlg.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/panels/lecture_info_dlg.h"
#include "player/richtext/rtf_reader.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// As in the player: the web pages' schemes are registered before the application exists.
const test::BeforeApplication registerSchemes(&CWebProfiles::RegisterSchemes);

std::vector<QJsonObject> ReadTrace(const QString& path) {
    std::vector<QJsonObject> events;
    for (const QByteArray& line : test::ReadFile(path).split('\n'))
        if (!line.isEmpty()) events.push_back(QJsonDocument::fromJson(line).object());
    return events;
}

std::vector<QJsonObject> EventsNamed(const QString& path, const QString& name) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : ReadTrace(path))
        if (e["event"].toString() == name) out.push_back(e);
    return out;
}

// A registry whose open command key is missing, or present without a text value.
struct BrokenRegistration {
    const char* what;
    bool keyPresent;
    QString message;
};
const BrokenRegistration kBrokenRegistrations[] = {
    {"no open command key", false, "Open regist error"},
    {"open command key without a value", true, "Regist QueryValue error"},
};

void WriteBrokenRegistry(const QString& path, const BrokenRegistration& broken) {
    QFile::remove(path);
    Registry registry(path);
    registry.CreateKey(kRegVersionKey);
    if (broken.keyPresent) {
        registry.CreateKey(kRegOpenCommandKey);
        registry.SetDword(kRegOpenCommandKey, 7);  // a number where the command's text belongs
    }
}

bool WaitForEvents(const QString& path, const QString& name, size_t count,
                   std::chrono::milliseconds timeout) {
    return test::WaitUntil([&] { return EventsNamed(path, name).size() >= count; }, timeout);
}

// Real HalvioPlayer processes with a home of their own: registry, settings, data, runtime and
// temporary folders. The program is registered first, as an install would.
class PlayerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* sub : {"run", "tmp", "data", "config", "work"}) QDir(home_.path()).mkpath(sub);
        QFile::setPermissions(home_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HALVIO_REGISTRY", home_.filePath("registry.ini"));
        env_.insert("HALVIO_SETTINGS", home_.filePath("settings.ini"));
        env_.insert("XDG_DATA_HOME", home_.filePath("data"));
        env_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        env_.insert("TMPDIR", home_.filePath("tmp"));
        ASSERT_EQ(Run({"--register"}), 0);
        Registry registry(home_.filePath("registry.ini"));
        QString command;
        ASSERT_EQ(registry.QueryString(kRegOpenCommandKey, &command), RegistryStatus::Ok);
        EXPECT_EQ(command, test::BuiltProgram("HalvioPlayer") + " %1");
    }

    void TearDown() override {
        for (auto& p : running_) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
        }
    }

    QProcess* Start(const QStringList& args, const QString& cwd = QString()) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->setWorkingDirectory(cwd.isEmpty() ? home_.path() : cwd);
        p->start(test::BuiltProgram("HalvioPlayer"), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        running_.push_back(std::move(p));
        return running_.back().get();
    }

    // Exit code, or -1 when the program did not end within the timeout.
    int Run(const QStringList& args, const QString& cwd = QString(), int timeoutMs = 30000) {
        QProcess* p = Start(args, cwd);
        if (!p->waitForFinished(timeoutMs)) return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

    QString HandoverFile() const { return home_.filePath("data/HalvioPlayer/param.dat"); }
    QStringList CoverFiles() const {
        return QDir(home_.filePath("tmp")).entryList({"resource-*.jpg"}, QDir::Files);
    }

    QTemporaryDir home_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(PlayerProcessTest, ASecondStartHandsItsFileToTheRunningPlayerAndEnds) {
    const QString trace = home_.filePath("first.jsonl");
    Start({"--trace", trace, "--exit-after-ms", "120000"});
    ASSERT_TRUE(WaitForEvents(trace, "show", 1, 30s));
    EXPECT_EQ(EventsNamed(trace, "show")[0]["title"].toString(), "제목없음 - Halvio 재생기");

    struct Row {
        QStringList args;
        QString cwd;
        QString expected;
    };
    const Row rows[] = {
        {{"/lectures/경제 1강.KOB"}, "", "/lectures/경제 1강.KOB"},
        {{"/lectures/my", "lecture.KOB"}, "", "/lectures/my lecture.KOB"},
        {{"\"/lectures/quoted.KOB\""}, "", "/lectures/quoted.KOB"},
        // The running player has a folder of its own: a relative name arrives made absolute.
        {{"relative.KOB"}, home_.filePath("work"), home_.filePath("work") + "/relative.KOB"},
        // Paths param.dat cannot hold arrive whole all the same.
        {{"/lectures/\U0001F600 강의.KOB"}, "", "/lectures/\U0001F600 강의.KOB"},
        {{"/lectures/" + QString(400, 'a') + ".KOB"}, "", "/lectures/" + QString(400, 'a') + ".KOB"},
    };
    size_t handovers = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected.toStdString());
        const QString second = home_.filePath("second.jsonl");
        EXPECT_EQ(Run(QStringList{"--trace", second} + r.args, r.cwd), 0);
        const auto secondStart = EventsNamed(second, "secondInstance");
        ASSERT_EQ(secondStart.size(), 1u);
        EXPECT_TRUE(secondStart[0]["handedOver"].toBool());
        EXPECT_TRUE(EventsNamed(second, "show").empty());  // a second start makes no window

        // The path comes through the socket: the player comes to the front reading no file, then
        // opens it.
        ++handovers;
        ASSERT_TRUE(WaitForEvents(trace, "handover", handovers, 10s));
        EXPECT_EQ(EventsNamed(trace, "handover").back()["wParam"].toInt(), 0);
        ASSERT_TRUE(WaitForEvents(trace, "openLecture", handovers, 10s));
        EXPECT_EQ(EventsNamed(trace, "openLecture").back()["path"].toString(), r.expected);
    }
    // param.dat keeps its layout, with the last path it could hold.
    const QByteArray relative =
        QByteArray::fromStdString(QStringToCp949(home_.filePath("work") + "/relative.KOB"));
    QByteArray layout(4, '\0');
    qToLittleEndian<qint32>(static_cast<qint32>(relative.size()), layout.data());
    EXPECT_EQ(test::ReadFile(HandoverFile()), layout + relative);

    // Without a file the running player only comes to the front; param.dat keeps the last path.
    const QByteArray lastHandover = test::ReadFile(HandoverFile());
    EXPECT_EQ(Run({}), 0);
    ++handovers;
    ASSERT_TRUE(WaitForEvents(trace, "handover", handovers, 10s));
    const QJsonObject bare = EventsNamed(trace, "handover").back();
    EXPECT_EQ(bare["wParam"].toInt(), 0);
    EXPECT_FALSE(bare.contains("path"));
    EXPECT_EQ(EventsNamed(trace, "openLecture").size(), handovers - 1);
    EXPECT_EQ(test::ReadFile(HandoverFile()), lastHandover);
}

// A second start with a file reads the registration before it writes the hand-over; a missing
// or broken one is reported there, and the file is still handed over. Without a file nothing is
// read.
TEST_F(PlayerProcessTest, ASecondStartReportsABrokenRegistrationAndStillHandsOver) {
    const QString trace = home_.filePath("first.jsonl");
    Start({"--trace", trace, "--exit-after-ms", "120000"});
    ASSERT_TRUE(WaitForEvents(trace, "show", 1, 30s));

    // This process takes the part of the second start.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", home_.filePath("run"));
    const ScopedEnv settings("HALVIO_SETTINGS", home_.filePath("settings.ini"));
    const ScopedEnv data("XDG_DATA_HOME", home_.filePath("data"));
    const QString broken = home_.filePath("broken.ini");
    const ScopedEnv registry("HALVIO_REGISTRY", broken);
    size_t handovers = 0;
    for (const BrokenRegistration& b : kBrokenRegistrations) {
        SCOPED_TRACE(b.what);
        WriteBrokenRegistry(broken, b);
        UiScript ui;
        ASSERT_TRUE(CHalvioPlayerApp::HandOver("/lectures/a.KOB"));
        EXPECT_EQ(ui.messageTexts(), QStringList({b.message}));
        ASSERT_TRUE(WaitForEvents(trace, "handover", ++handovers, 10s));
        ASSERT_TRUE(WaitForEvents(trace, "openLecture", handovers / 2 + 1, 10s));
        EXPECT_EQ(EventsNamed(trace, "openLecture").back()["path"].toString(), "/lectures/a.KOB");

        ui.Clear();
        ASSERT_TRUE(CHalvioPlayerApp::HandOver(QString()));
        EXPECT_TRUE(ui.messageTexts().isEmpty());
        ASSERT_TRUE(WaitForEvents(trace, "handover", ++handovers, 10s));
    }
    // The running player read nothing again (it only refuses the missing lecture files).
    for (const QJsonObject& m : EventsNamed(trace, "message"))
        EXPECT_FALSE(m["text"].toString().contains("regist", Qt::CaseInsensitive))
            << m["text"].toString().toStdString();
}

TEST_F(PlayerProcessTest, AStartBesideALockHolderThatDoesNotAnswerEndsSilently) {
    // A player still starting holds the lock but answers nobody yet.
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", home_.filePath("run").toUtf8());
    InstanceLock lock(kApplicationTitle);
    const bool held = lock.TryAcquire();
    qputenv("XDG_RUNTIME_DIR", ownRuntime);
    ASSERT_TRUE(held);

    const QString trace = home_.filePath("t.jsonl");
    EXPECT_EQ(Run({"--trace", trace, "/lectures/a.KOB"}), 0);
    const auto secondStart = EventsNamed(trace, "secondInstance");
    ASSERT_EQ(secondStart.size(), 1u);
    EXPECT_FALSE(secondStart[0]["handedOver"].toBool());
    EXPECT_TRUE(EventsNamed(trace, "show").empty());
    EXPECT_TRUE(EventsNamed(trace, "message").empty());
    EXPECT_FALSE(QFile::exists(HandoverFile()));
}

TEST_F(PlayerProcessTest, ExitAfterClosesThroughTheClosePathAndDeletesTheCoverPicture) {
    const QString trace = home_.filePath("t.jsonl");
    QProcess* player = Start({"--trace", trace, "--exit-after-ms", "3000"});
    ASSERT_TRUE(WaitForEvents(trace, "show", 1, 30s));
    EXPECT_EQ(CoverFiles().size(), 1u);
    ASSERT_TRUE(player->waitForFinished(30000));
    EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->exitCode(), 0);
    const auto close = EventsNamed(trace, "close");
    ASSERT_EQ(close.size(), 1u);
    EXPECT_GE(close[0]["t"].toInteger(), 3000);
    EXPECT_TRUE(CoverFiles().isEmpty());
    EXPECT_TRUE(EventsNamed(trace, "message").empty());  // registered: no registry messages
}

// --help and --version answer on stdout with exit 0 before any window or display is needed; an
// unknown option is a usage error on stderr. Nothing is registered by any of them.
TEST(HalvioPlayerProcess, HelpVersionAndUnknownOptionsNeedNoDisplay) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(name);
    env.insert("HALVIO_REGISTRY", home.filePath("registry.ini"));
    const test::ToolRun halvio = test::RunTool("halvio", {"--version"});
    ASSERT_EQ(halvio.exitCode, 0);
    struct Row {
        QStringList args;
        int exitCode;
        QString out;  // the start of stdout
        QString err;  // the start of stderr
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: HalvioPlayer [OPTION]... [FILE]\n", ""},
        {{"-h", "/lectures/a.KOB"}, 0, "usage: HalvioPlayer", ""},
        // The same release as the tool's.
        {{"--version"}, 0, halvio.outText().replace("halvio ", "HalvioPlayer "), ""},
        {{"--no-such-option"}, 2, "", "HalvioPlayer: unknown option --no-such-option\nusage: HalvioPlayer"},
        {{"--trace"}, 2, "", "HalvioPlayer: --trace needs a value\nusage: HalvioPlayer"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const test::ToolRun run = test::RunTool("HalvioPlayer", r.args, env);
        EXPECT_EQ(run.exitCode, r.exitCode);
        // Empty where nothing is expected, else beginning with the text.
        EXPECT_EQ(run.outText().left(r.out.size()), r.out);
        EXPECT_EQ(run.out.isEmpty(), r.out.isEmpty());
        EXPECT_EQ(run.errText().left(r.err.size()), r.err);
        EXPECT_EQ(run.err.isEmpty(), r.err.isEmpty()) << run.errText().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath("registry.ini")));
}

// A new user's first start: an empty home and empty XDG folders, nothing registered. The start
// registers this program as an install would, shows no box and says nothing on stderr.
TEST(HalvioPlayerProcess, AFirstStartInAnEmptyHomeRegistersQuietly) {
    QTemporaryDir home;
    for (const char* sub : {"config", "data", "cache", "run", "tmp"}) QDir(home.path()).mkpath(sub);
    QFile::setPermissions(home.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("HALVIO_REGISTRY");
    env.remove("HALVIO_SETTINGS");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("TMPDIR", home.filePath("tmp"));
    env.insert("HALVIO_UI_SCRIPT", "auto");
    const QString trace = home.filePath("t.jsonl");
    const test::ToolRun run =
        test::RunTool("HalvioPlayer", {"--trace", trace, "--exit-after-ms", "1500"}, env);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errText(), "");
    EXPECT_EQ(EventsNamed(trace, "show").size(), 1u);
    for (const QJsonObject& m : EventsNamed(trace, "message"))
        ADD_FAILURE() << m["text"].toString().toStdString();

    Registry registry(home.filePath("config/HalvioPlayer/registry.ini"));
    QString command;
    ASSERT_EQ(registry.QueryString(kRegOpenCommandKey, &command), RegistryStatus::Ok);
    EXPECT_EQ(command, test::BuiltProgram("HalvioPlayer") + " %1");
    std::uint32_t version = 0;
    ASSERT_EQ(registry.QueryDword(kRegVersionKey, &version), RegistryStatus::Ok);
    EXPECT_EQ(version, kProgramVersion);
}

// In this process: the start-up sequence with a registry that cannot be read (a folder where the
// file belongs), so that nothing can be registered either.
TEST(HalvioPlayerApp, StartUpWithAnUnreadableRegistryShowsTheMessagesAndStillStarts) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("registry.ini"));
    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    QElapsedTimer clock;
    clock.start();
    {
        CHalvioPlayerApp app(clock);
        StartOptions options;
        options.traceFile = trace;
        options.fileToOpen = "\"some folder/a.KOB\"";
        ASSERT_TRUE(app.InitInstance(options));
        ASSERT_NE(app.mainFrame(), nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        EXPECT_EQ(app.mainFrame()->windowTitle(), "제목없음 - Halvio 재생기");
        EXPECT_EQ(app.fileToOpen(), QDir::current().absoluteFilePath("some folder/a.KOB"));
        // The registry messages, of the frame's construction and of its creation, then the refusal
        // of a file that does not exist.
        EXPECT_EQ(ui.messageTexts(), QStringList({"Version Open regist error", "Open regist error",
                                                  "Open regist error", "지원되지 않는 파일포멧입니다"}));
        EXPECT_TRUE(app.mainFrame()->startup().programFolder.isEmpty());
        app.mainFrame()->close();
    }
    QStringList events;
    for (const QJsonObject& e : ReadTrace(trace))
        if (e["event"].toString() != "painted") events << e["event"].toString();  // its moment varies
    EXPECT_EQ(events, QStringList({"start", "message", "message", "message", "show", "openLecture", "refused",
                                   "message", "close"}))
        << events.join(' ').toStdString();
    const auto messages = EventsNamed(trace, "message");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["text"].toString(), "Version Open regist error");
    EXPECT_EQ(messages[0]["caption"].toString(), "Halvio 재생기");
    EXPECT_EQ(EventsNamed(trace, "openLecture")[0]["path"].toString(),
              QDir::current().absoluteFilePath("some folder/a.KOB"));
}

// The caption the window system shows for a window, as xprop reads it from the X server.
QString ShownCaption(const QWidget& window) {
    const test::ToolRun run =
        test::RunProgram("xprop", {"-id", QString::number(window.winId()), "_NET_WM_NAME"});
    EXPECT_EQ(run.exitCode, 0) << run.errText().toStdString();
    const QString line = run.outText().trimmed();
    // _NET_WM_NAME(UTF8_STRING) = "문제풀이"
    const qsizetype eq = line.indexOf(" = \"");
    if (eq < 0 || !line.endsWith('"')) return line;
    return line.mid(eq + 4, line.size() - eq - 5);
}

// Under the running player each window shows exactly its own caption, not one with the program's
// name added: the quiz dialog, the message boxes over it and the main window.
TEST(HalvioPlayerApp, TheWindowSystemShowsEachCaptionAsItIs) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    {
        UiScript ui;
        ASSERT_TRUE(app.InitInstance(StartOptions{}));
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
    EXPECT_EQ(ShownCaption(*app.mainFrame()), "제목없음 - Halvio 재생기");

    QuizData quiz;
    quiz.questionKind = 2;
    quiz.question = Utf8ToCp949("태양은 별입니까?");
    for (const std::string& course : {std::string(), Utf8ToCp949("제3강 가우스 법칙")}) {
        CQuizDlg dlg(quiz, course, app.mainFrame());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(ShownCaption(dlg), course.empty() ? "문제풀이" : "제3강 가우스 법칙");

        // A real message box over the dialog: its caption is read while it waits for an answer.
        QString boxCaption;
        QTimer::singleShot(0, &dlg, [&] {
            QWidget* box = nullptr;
            if (!QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; },
                                 5000) ||
                !QTest::qWaitForWindowExposed(box))
                return;
            boxCaption = ShownCaption(*box);
            box->close();
        });
        MessageBox(QStringLiteral("틀렸습니다"), QStringLiteral("오답"), MsgButtons::Ok, MsgIcon::Stop, &dlg);
        EXPECT_EQ(boxCaption, "오답");
    }
    app.mainFrame()->close();
}

// A registration whose open command cannot be read is reported where the frame is constructed and
// again where it is created; the player starts either way.
TEST(HalvioPlayerApp, EveryReadOfABrokenRegistrationReportsIt) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.ini");
    const ScopedEnv registry("HALVIO_REGISTRY", path);
    for (const BrokenRegistration& b : kBrokenRegistrations) {
        SCOPED_TRACE(b.what);
        WriteBrokenRegistry(path, b);
        UiScript ui;
        QElapsedTimer clock;
        clock.start();
        CHalvioPlayerApp app(clock);
        ASSERT_TRUE(app.InitInstance(StartOptions{}));
        EXPECT_EQ(ui.messageTexts(), QStringList({b.message, b.message}));
        EXPECT_TRUE(app.mainFrame()->startup().programFolder.isEmpty());
        app.mainFrame()->close();
    }
}

// A note typed beside the lecture is never lost on the way out: the close asks, Cancel keeps the
// player open, and Yes saves the note where the student says.
TEST(HalvioPlayerApp, ClosingWithAChangedMemoAsksAndCancelKeepsThePlayerOpen) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.jsonl");
    UiScript ui;
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    ASSERT_TRUE(app.InitInstance(options));
    CMainFrame* frame = app.mainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* memo = frame->findChild<CQVMemoRichView*>();
    ASSERT_NE(memo, nullptr);
    frame->commandAction(kIdMemo)->trigger();
    QTest::keyClicks(memo->editor(), "note ");
    memo->editor()->textCursor().insertText("메모");
    ui.Clear();

    ui.QueueMessage(MsgAnswer::Cancel);
    PostWindowMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    QCoreApplication::sendPostedEvents(frame);
    EXPECT_EQ(ui.messageTexts(), QStringList{"변경 사항을 저장하시겠습니까?"});
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->exiting());

    // Yes, then the save dialog: the note is written before the window goes.
    ui.QueueMessage(MsgAnswer::Yes);
    UiAnswer save;
    save.path = dir.filePath("note");
    ui.Queue(save);
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_TRUE(QFile::exists(dir.filePath("note.rtf")));
    QFile file(dir.filePath("note.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    QTextDocument saved;
    ReadRtf(rtf, saved);
    EXPECT_EQ(saved.toPlainText(), "note 메모");
    const auto memos = EventsNamed(trace, "memo");
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0]["action"].toString(), "save");
    EXPECT_EQ(memos[0]["file"].toString(), dir.filePath("note.rtf"));
    EXPECT_EQ(memos[0]["format"].toString(), "rtf");
}

// The whole player in this process, unattended: an answered quiz fires again once the student
// stops and plays, since the walk starts again at the page's first row.
TEST(HalvioPlayerApp, AnAnsweredQuizFiresAgainAfterStopAndPlay) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    {
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
    }
    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech(6000))}}));
    const QJsonObject quiz{{"kind", "ox"},
                           {"true_false", 1},
                           {"question", "태양은 별입니까?"},
                           {"explanation", "태양은 별입니다."}};
    const QJsonObject lecture{
        {"folder", "다시 푸는 문제"},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"pages",
         QJsonArray{QJsonObject{
             {"start", "00:00:00.0"},
             {"rows", QJsonArray{QJsonObject{{"time", "00:00:01.0"}, {"kind", 16}, {"quiz", quiz}}}}}}}};
    test::WriteFile(dir.filePath("lecture.json"), QJsonDocument(lecture).toJson());
    const test::ToolRun build =
        test::RunTool("halvio", {"build", dir.filePath("lecture.json"), dir.filePath("quiz.KOB")});
    ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();

    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    options.fileToOpen = dir.filePath("quiz.KOB");
    ASSERT_TRUE(app.InitInstance(options));
    ASSERT_TRUE(WaitForEvents(trace, "release", 1, 20s));
    ASSERT_TRUE(WaitForEvents(trace, "position", EventsNamed(trace, "position").size() + 3, 10s));

    app.mainFrame()->commandAction(kIdStop)->trigger();
    app.mainFrame()->commandAction(kIdPlay)->trigger();
    ASSERT_TRUE(WaitForEvents(trace, "release", 2, 20s));
    const auto holds = EventsNamed(trace, "hold");
    ASSERT_EQ(holds.size(), 2u);
    for (const QJsonObject& h : holds) EXPECT_EQ(h["kind"].toString(), "quiz");
    const auto answers = EventsNamed(trace, "quiz");
    ASSERT_EQ(answers.size(), 4u);  // wrong, then right, each time
    EXPECT_EQ(answers[0]["answer"].toString(), "X");
    EXPECT_EQ(answers[1]["answer"].toString(), "O");
    EXPECT_TRUE(answers[3]["correct"].toBool());
    // The second time the track resumes where Stop left it, past the quiz's time.
    EXPECT_GT(EventsNamed(trace, "release")[1]["position"].toInt(), 1000);
    app.mainFrame()->close();
}

// Builds a lecture from its description in dir; the clips named in `files` are copied beside it.
QString BuildLecture(const QTemporaryDir& dir, const QString& name, const QJsonObject& lecture,
                     const std::vector<std::pair<QString, QString>>& clips) {
    for (const auto& [from, to] : clips) QFile::copy(from, dir.filePath(to));
    test::WriteFile(dir.filePath("lecture.json"), QJsonDocument(lecture).toJson());
    const test::ToolRun build =
        test::RunTool("halvio", {"build", dir.filePath("lecture.json"), dir.filePath(name)});
    EXPECT_EQ(build.exitCode, 0) << build.err.toStdString();
    return dir.filePath(name);
}

// The whole player in this process with a lecture recorded as video: Pause holds the video and
// the clock, Play resumes both where the slider stands.
TEST(HalvioPlayerApp, AVideoLecturePausesAndResumesItsVideo) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    {
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
    }
    const QJsonObject lecture{
        {"folder", "멈추는 동영상"},
        {"version", "V1.15"},
        {"media_mode", 1},
        {"media_file", "clip.wmv"},
        {"media_location", "Local"},
        {"files", QJsonArray{"clip.wmv"}},
        {"pages", QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{}}}}}};
    const QString archive =
        BuildLecture(dir, "video.KOB", lecture, {{QStringLiteral(HALVIO_TEST_WMV), "clip.wmv"}});

    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    auto* panel = app.mainFrame()->findChild<CLectureInfoDlg*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitForEvents(trace, "position", 4, 60s));

    app.mainFrame()->commandAction(kIdPause)->trigger();
    EXPECT_FALSE(panel->IsVideoPlaying());
    EXPECT_TRUE(panel->IsVideoShown());
    const double pausedAt = panel->GetVideoPositionMs();
    const size_t positions = EventsNamed(trace, "position").size();
    QTest::qWait(600);
    EXPECT_EQ(EventsNamed(trace, "position").size(), positions) << "no clock while paused";
    EXPECT_NEAR(panel->GetVideoPositionMs(), pausedAt, 100);

    app.mainFrame()->commandAction(kIdPlay)->trigger();
    EXPECT_TRUE(panel->IsVideoPlaying());
    ASSERT_TRUE(WaitForEvents(trace, "end", 1, 60s));
    const auto after = EventsNamed(trace, "position");
    ASSERT_GT(after.size(), positions);
    // Play resumes at the slider's position, rounded down to 100 ms; the video goes on from there.
    const int resumedFrom = EventsNamed(trace, "play").back()["position"].toInt();
    EXPECT_EQ(resumedFrom % 100, 0);
    EXPECT_LE(resumedFrom, after[positions - 1]["ms"].toInt());
    EXPECT_GE(after[positions]["ms"].toInt(), resumedFrom);
    EXPECT_FALSE(panel->IsVideoShown()) << "the ended video closes";
    app.mainFrame()->close();
}

// A lecture of one page: a speech track of `speechMs` and, at 0.2 s, a video row playing the WMV
// test clip with the window size `rect`.
QString BuildVideoRowLecture(const QTemporaryDir& dir, const QString& folder, int speechMs,
                             const QJsonArray& rect) {
    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech(speechMs))}}));
    const QJsonObject lecture{
        {"folder", folder},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"files", QJsonArray{"clip.wmv"}},
        {"pages",
         QJsonArray{QJsonObject{
             {"start", "00:00:00.0"},
             {"rows", QJsonArray{QJsonObject{
                          {"time", "00:00:00.2"}, {"kind", 8}, {"file", "clip.wmv"}, {"rect", rect}}}}}}}};
    return BuildLecture(dir, "row.KOB", lecture, {{QStringLiteral(HALVIO_TEST_WMV), "clip.wmv"}});
}

// A video row met again after Stop and Play, a second or more past its time, starts its clip
// where the lecture is.
TEST(HalvioPlayerApp, AVideoRowMetLateStartsItsClipWhereTheLectureIs) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    {
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
    }
    const QString archive = BuildVideoRowLecture(dir, "늦은 동영상", 8000, QJsonArray{0, 0, 0, 0});

    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    auto* panel = app.mainFrame()->findChild<CLectureInfoDlg*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitForEvents(trace, "videoRow", 1, 60s));
    EXPECT_EQ(EventsNamed(trace, "videoRow")[0]["catchUp"].toInt(), 0);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto p = EventsNamed(trace, "position");
            return !p.empty() && p.back()["ms"].toInt() >= 1800;
        },
        60s));

    app.mainFrame()->commandAction(kIdStop)->trigger();
    EXPECT_FALSE(panel->IsVideoShown()) << "stopping closes a video row's clip";
    app.mainFrame()->commandAction(kIdPlay)->trigger();
    ASSERT_TRUE(WaitForEvents(trace, "videoRow", 2, 60s));
    const QJsonObject late = EventsNamed(trace, "videoRow")[1];
    // Whole seconds the row is behind the position it fired at.
    const auto fires = EventsNamed(trace, "fire");
    ASSERT_EQ(fires.size(), 2u);
    const int expected = (fires[1]["position"].toInt() - 200) / 1000;
    ASSERT_GE(expected, 1);
    EXPECT_EQ(late["catchUp"].toInt(), expected);
    EXPECT_TRUE(test::WaitUntil([&] { return panel->GetVideoPositionMs() >= expected * 1000.0; }, 30s));
    app.mainFrame()->close();
}

// A clip slower to open than its row waits: the row goes on without the clip's size, and the
// panel's bar takes the size once the clip opens.
TEST(HalvioPlayerApp, AVideoRowWhoseClipOpensLateFitsTheBarOnceItOpens) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    // -2, -2: twice the clip's size.
    const QString archive = BuildVideoRowLecture(dir, "느린 동영상", 4000, QJsonArray{0, 0, -2, -2});

    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    app.lectureController()->activeObjects().SetVideoOpenWait(0);
    ASSERT_TRUE(WaitForEvents(trace, "videoRow", 1, 60s));
    const QJsonObject row = EventsNamed(trace, "videoRow")[0];
    ASSERT_EQ(row["clipWidth"].toInt(), 0) << "the clip opened within no wait at all";
    ASSERT_TRUE(WaitForEvents(trace, "videoFit", 1, 60s));
    const QJsonObject fit = EventsNamed(trace, "videoFit")[0];
    EXPECT_EQ(fit["row"].toInt(), row["row"].toInt());
    EXPECT_EQ(fit["clipWidth"].toInt(), 320);
    EXPECT_EQ(fit["clipHeight"].toInt(), 240);
    EXPECT_EQ(fit["width"].toInt(), 640);
    EXPECT_EQ(fit["height"].toInt(), 480 + CQVFlashDlg::CaptionHeight());
    app.mainFrame()->close();
}

// A player started twice in one process, each time showing a web page: each takes its web
// profiles (the lecture page's, and the Flash profile) with it, and the second
// serves its page afresh.
TEST(HalvioPlayerApp, APlayerTakesItsWebProfilesWithIt) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech(20000))}}));
    test::WriteFile(dir.filePath("a.html"), "<html><head><title>web row</title></head></html>");
    const QJsonObject lecture{
        {"folder", "웹 프로필"},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"files", QJsonArray{"a.html"}},
        {"pages",
         QJsonArray{QJsonObject{{"start", "00:00:00.0"},
                                {"rows", QJsonArray{QJsonObject{{"time", "00:00:00.5"},
                                                                {"kind", 13},
                                                                {"file", "a.html"},
                                                                {"rect", QJsonArray{10, 20, 310, 220}}}}}}}}};
    const QString archive = BuildLecture(dir, "web.KOB", lecture, {});

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QPointer<QWebEngineProfile> pageProfile, flashProfile;
        {
            UiScript ui;
            QElapsedTimer clock;
            clock.start();
            CHalvioPlayerApp app(clock);
            StartOptions options;
            options.fileToOpen = archive;
            ASSERT_TRUE(app.InitInstance(options));
            CWebBrowser2* browser = nullptr;
            ASSERT_TRUE(test::WaitUntil(
                [&] {
                    browser = app.mainFrame()->findChild<CWebBrowser2*>();
                    return browser && browser->title() == "web row";
                },
                60s));
            pageProfile = browser->page()->profile();
            CWebProfiles* web = CWebProfiles::Instance();
            ASSERT_NE(web, nullptr);
            EXPECT_FALSE(web->HasPreparedPage());  // no Flash row: no Flash page
            flashProfile = web->FlashProfile();
            app.mainFrame()->close();
        }
        EXPECT_TRUE(pageProfile.isNull());
        EXPECT_TRUE(flashProfile.isNull());
        EXPECT_EQ(CWebProfiles::Instance(), nullptr);
    }
}

// A web row that fires in a scrolled page shows its browser where the view shows it, at its
// rectangle less the scroll position, from the first moment on: the browser never sits at the
// unscrolled rectangle, not even until the view's next placement.
TEST(HalvioPlayerApp, AWebRowFiredInAScrolledPageShowsItsBrowserWhereTheViewPlacesIt) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech(8000))}}));
    test::WriteFile(dir.filePath("a.html"), "<html><head><title>web row</title></head></html>");
    const QJsonObject lecture{
        {"folder", "스크롤한 웹"},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"page_size", QJsonArray{3000, 3000}},
        {"files", QJsonArray{"a.html"}},
        {"pages", QJsonArray{QJsonObject{
                      {"start", "00:00:00.0"},
                      {"rows", QJsonArray{QJsonObject{{"time", "00:00:01.0"},
                                                      {"kind", 13},
                                                      {"file", "a.html"},
                                                      {"rect", QJsonArray{640, 900, 1040, 1200}}}}}}}}};
    const QString archive = BuildLecture(dir, "scrolled.KOB", lecture, {});

    UiScript ui;
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    auto* view = app.mainFrame()->findChild<CQVDisplayFormView*>();
    ASSERT_NE(view, nullptr);
    std::optional<QRect> atFire;
    QPoint scrollAtFire;
    const int listener =
        app.lectureController()->AddEventListener([&](const QString& event, const QJsonObject&) {
            QScrollBar* h = view->horizontalScrollBar();
            QScrollBar* v = view->verticalScrollBar();
            if (event == "position" && !atFire) {
                // The student has scrolled the page (both bars at their middle) before the row.
                h->setValue(std::min(h->maximum(), 500));
                v->setValue(std::min(v->maximum(), 600));
            } else if (event == "web") {
                auto* browser = view->findChild<CWebBrowser2*>();
                atFire = browser ? browser->geometry() : QRect();
                scrollAtFire = QPoint(h->value(), v->value());
            }
        });
    ASSERT_TRUE(test::WaitUntil([&] { return atFire.has_value(); }, 30s));
    EXPECT_GT(scrollAtFire.y(), 0);
    const QRect expected(640 - scrollAtFire.x(), 900 - scrollAtFire.y(), 400, 300);
    EXPECT_EQ(*atFire, expected);
    // And the view's own placements leave it there (the second one a pixel wider).
    auto* browser = view->findChild<CWebBrowser2*>();
    ASSERT_NE(browser, nullptr);
    test::WaitUntil([] { return false; },
                    std::chrono::milliseconds(CQVDisplayFormView::kPlacementDelayMs + 300));
    EXPECT_EQ(browser->geometry().topLeft(), expected.topLeft());
    app.lectureController()->RemoveEventListener(listener);
    app.mainFrame()->close();
}

// The Flash rows the walk will still meet: the current page's from its next row on, and every row of
// a later page.
TEST(WebWarmUp, TheNextFlashRowIsTheFirstTheWalkWillStillMeet) {
    const std::vector<CWebWarmUp::Row> rows{{0, 3, 5000}, {1, 2, 40000}, {1, 5, 30000}, {3, 1, 90000}};
    struct Case {
        const char* name;
        int page, nextRow;
        std::optional<int> next;
    };
    const Case cases[] = {
        {"before the first row of the first page", 0, 1, 5000},
        {"the first page's row met", 0, 4, 30000},  // the earlier time of the next page
        {"between the rows of a page", 1, 3, 30000},
        {"a page without rows of its own", 2, 1, 90000},
        {"past the last", 3, 2, std::nullopt},
        {"a page beyond every row", 7, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWebWarmUp::NextRowMs(rows, c.page, c.nextRow), c.next);
    }
    EXPECT_EQ(CWebWarmUp::NextRowMs({}, 0, 1), std::nullopt);
}

// The real player on a lecture whose Flash row comes well after the start: it plays its speech
// without the web engine, started or with a page process; shortly before the row the engine starts
// and the Flash page is prepared,
// the window takes it over, and once the window is gone no page process is left.
TEST(HalvioPlayerApp, NoPageProcessRunsUntilAFlashRowIsNearAndNoneAfterItsWindowIsGone) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    const ScopedEnv unattended("HALVIO_UI_SCRIPT", "auto");
    const int rowMs = CWebWarmUp::kLeadMs + 2000;
    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech((rowMs + 3000) * 8))}}));
    const test::ToolRun make =
        test::RunTool("halvio", {"swf", "make", dir.filePath("movie.swf"), "--rate", "12", "--frames", "6"});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    const QJsonObject lecture{
        {"folder", "늦은 플래시"},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"files", QJsonArray{"movie.swf"}},
        {"pages", QJsonArray{QJsonObject{
                      {"start", "00:00:00.0"},
                      {"rows", QJsonArray{QJsonObject{
                                   {"time", QString("00:00:%1.0").arg(rowMs / 1000, 2, 10, QChar('0'))},
                                   {"kind", 10},
                                   {"file", "movie.swf"},
                                   {"rect", QJsonArray{0, 0, 0, 0}}}}}}}}};
    const QString archive = BuildLecture(dir, "late.KOB", lecture, {});

    UiScript ui;
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    CWebProfiles* web = CWebProfiles::Instance();
    ASSERT_NE(web, nullptr);
    int lastPosition = 0;
    int preparedAt = -1;
    int renderersBeforeIt = 0;
    bool engineBeforeIt = false;
    bool released = false;
    const int listener =
        app.lectureController()->AddEventListener([&](const QString& event, const QJsonObject& fields) {
            if (event == "position") {
                lastPosition = fields["ms"].toInt();
                if (preparedAt < 0 && web->HasPreparedPage()) preparedAt = lastPosition;
                if (preparedAt < 0) engineBeforeIt = engineBeforeIt || web->ProfilesMade();
                if (preparedAt < 0 && lastPosition % 1000 == 0)
                    renderersBeforeIt = std::max(renderersBeforeIt, test::WebRendererProcesses());
            } else if (event == "release" && fields["kind"].toString() == "flash") {
                released = true;
            }
        });
    ASSERT_TRUE(test::WaitUntil([&] { return released; }, 90s));
    EXPECT_EQ(renderersBeforeIt, 0);
    EXPECT_FALSE(engineBeforeIt);
    // Prepared at the lead before the row (positions come every 100 ms of sound), not before.
    EXPECT_GE(preparedAt, rowMs - CWebWarmUp::kLeadMs);
    EXPECT_LE(preparedAt, rowMs - CWebWarmUp::kLeadMs + 200);
    EXPECT_FALSE(web->HasPreparedPage());  // no Flash row left
    EXPECT_TRUE(test::WaitUntil([] { return test::WebRendererProcesses() == 0; }, 20s));
    app.lectureController()->RemoveEventListener(listener);
    app.mainFrame()->close();
}

}  // namespace
}  // namespace halvio
