#include "update/update_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app_test_util.h"
#include "audio_fixtures.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/registration.h"
#include "player/app/startup_values.h"
#include "player/app/trace.h"
#include "test_http_server.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using Piece = test::TestHttpServer::Piece;
using test::ScopedEnv;

std::vector<QJsonObject> UpdateEvents(const QString& tracePath) {
    std::vector<QJsonObject> out;
    for (const QByteArray& line : test::ReadFile(tracePath).split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e["event"].toString() == "update") out.push_back(e);
    }
    return out;
}

std::vector<QJsonObject> UpdateEvents(const QString& tracePath, const QString& state) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : UpdateEvents(tracePath))
        if (e["state"].toString() == state) out.push_back(e);
    return out;
}

// A stand-in updater that writes the folder it was started in.
void WriteFakeUpdater(const QString& folder, const QString& marker) {
    const QString path = folder + "/upkeeper";
    test::WriteFile(path, QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

// A server whose answer the test writes piece by piece, after the player has taken the previous
// one; it keeps the request bytes exactly as they came.
class SteppedServer {
public:
    SteppedServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    socket_ = s;
                    request_ += s->readAll();
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool WaitForRequest() {
        return test::WaitUntil([this] { return request_.endsWith("\r\n\r\n"); }, 20s);
    }
    const QByteArray& request() const { return request_; }
    void Write(const QByteArray& bytes) {
        socket_->write(bytes);
        socket_->flush();
    }
    void Close() { socket_->disconnectFromHost(); }

private:
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray request_;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(dir_.isValid());
        registryEnv_ = std::make_unique<ScopedEnv>("HALVIO_REGISTRY", dir_.filePath("registry.ini"));
        settingsEnv_ = std::make_unique<ScopedEnv>("HALVIO_SETTINGS", dir_.filePath("settings.ini"));
        Registry registry;
        ASSERT_TRUE(RegisterFileType(registry, "/usr/lib/halvio/HalvioPlayer", nullptr));
        programFolder_ = dir_.filePath("program");
        WriteFakeUpdater(programFolder_, marker());
        settings_.updateHost = "127.0.0.1";
        settings_.programFolder = programFolder_;
        clock_.start();
        trace_ = std::make_unique<Trace>(tracePath(), clock_);
    }

    void TearDown() override {
        frame_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The frame as the player makes it: the values from the settings file, a lecture (open or
    // not) and a memo, then the probe.
    void StartFrame(quint16 port) {
        settings_.updatePort = port;
        ASSERT_TRUE(settings_.Save());
        Registry registry;
        frame_ = std::make_unique<CMainFrame>(StartupValues::Load(registry, "/usr/lib/halvio/HalvioPlayer"),
                                              trace_.get());
        frame_->SetLectureCommands(&lecture_);
        frame_->SetMemoPanes(nullptr, nullptr, &memo_);
        frame_->StartUpdateProbe();
    }

    // Until the request has ended, then the messages it posted.
    bool WaitForCheck() {
        CUpdateCheck& check = frame_->updateCheck();
        const bool done = test::WaitUntil([&] { return check.answered() && !check.busy(); }, 30s);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return done;
    }

    QString tracePath() const { return dir_.filePath("t.jsonl"); }
    QString marker() const { return dir_.filePath("updater-started"); }
    QString RegistryFilename() const {
        QString value;
        Registry().QueryString(kRegFilenameKey, &value);
        return value;
    }
    // The stand-in updater runs detached: wait for its mark.
    bool WaitForUpdater() const {
        return test::WaitUntil([this] { return QFile::exists(marker()) && QFileInfo(marker()).size() > 0; },
                               20s);
    }

    QTemporaryDir dir_;
    std::unique_ptr<ScopedEnv> registryEnv_;
    std::unique_ptr<ScopedEnv> settingsEnv_;
    QString programFolder_;
    Settings settings_;
    QElapsedTimer clock_;
    std::unique_ptr<Trace> trace_;
    UiScript ui_;
    test::RecordingLecture lecture_;
    test::RecordingMemo memo_;
    std::unique_ptr<CMainFrame> frame_;
};

// What the server sends decides, whatever the pieces it comes in; without a lecture an update
// hands over at once: "NULL" recorded, the updater started in the program folder, the player
// closed through its close path.
TEST_F(UpdateCheckTest, TheAnswerDecidesWhetherTheUpdaterStarts) {
    struct Case {
        const char* name;
        QList<Piece> pieces;
        bool update;
    };
    const Case cases[] = {
        {"the same version", {{"V=3;R=23;Z=19;P=http://u.example/19/"}}, false},
        {"the next version", {{"V=3;R=23;Z=20;P=http://u.example/20/"}}, true},
        {"a later version ended by the close", {{"V=3;R=23;Z=25"}}, true},
        {"another protocol version", {{"V=2;R=23;Z=30;"}}, false},
        {"another request kind", {{"V=3;R=22;Z=30;"}}, false},
        {"a later field replaces an earlier one", {{"V=3;R=23;Z=20;Z=19;"}}, false},
        {"HTTP head before the answer",
         {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nV=3;R=23;Z=20;"}},
         true},
        {"a field in the head is not the answer's",
         {{"HTTP/1.0 200 OK\r\nX-Note: a;Z=99;\r\n\r\nV=3;R=23;"}},
         false},
        {"two pieces", {{"V=3;R=23;"}, {"Z=20;P=x;", 100}}, true},
        {"a piece ending inside a number", {{"V=3;R=23;Z=2"}, {"0;", 100}}, true},
        {"no answer at all", {{"HTTP/1.0 204 No Content\r\n\r\n"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker());
        Registry().DeleteKey(kRegFilenameKey);
        test::TestHttpServer server;
        ASSERT_TRUE(server.listening());
        server.ServePieces("/qlv/servlet/Qlv", c.pieces);
        lecture_.closes = 0;
        memo_.prompts = 0;
        StartFrame(quint16(server.url("/").port()));
        ASSERT_TRUE(WaitForCheck());
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(frame_->exiting(), c.update);
        EXPECT_EQ(memo_.prompts, c.update ? 1 : 0) << "the close path asks about the memo";
        EXPECT_FALSE(frame_->updateCheck().updatePending());
        if (c.update) {
            EXPECT_EQ(RegistryFilename(), "NULL");
            ASSERT_TRUE(WaitForUpdater());
            EXPECT_EQ(test::ReadFile(marker()).trimmed(), programFolder_.toUtf8());
        } else {
            EXPECT_TRUE(UpdateEvents(tracePath(), "start").empty());
        }
        EXPECT_TRUE(ui_.shown().empty()) << ui_.messageTexts().join('|').toStdString();
        frame_.reset();
        trace_ = std::make_unique<Trace>(tracePath(), clock_);
    }
}

// A server that answers and then holds the connection open: when the answer time-out ends the
// connection, what came is read, its last field complete, and decides as a closed answer would.
TEST_F(UpdateCheckTest, AnAnswerHeldOpenCountsWhenTheTimeOutEndsIt) {
    settings_.answerTimeoutMs = 500;
    struct Case {
        const char* name;
        QByteArray answer;
        bool update;
        bool decidedAtTimeout;  // rather than at once on V, R and Z complete
        const char* prefix;     // kept: an update decided before the prefix came keeps none
    };
    const Case cases[] = {
        {"release last", "V=3;R=23;P=http://u.example/20/;Z=20", true, true, "http://u.example/20/"},
        {"prefix last", "V=3;R=23;Z=20;P=http://u.example/20/", true, false, ""},
        {"same version last", "V=3;R=23;P=http://u.example/19/;Z=19", false, true, "http://u.example/19/"},
        {"another protocol", "V=2;R=23;Z=30", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker());
        test::TestHttpServer server;
        ASSERT_TRUE(server.listening());
        server.ServePieces("/qlv/servlet/Qlv", {{c.answer}}, /*keepOpen=*/true);
        StartFrame(quint16(server.url("/").port()));
        ASSERT_TRUE(WaitForCheck());
        EXPECT_EQ(frame_->exiting(), c.update);
        if (c.update) {
            ASSERT_TRUE(WaitForUpdater());
        }
        const auto answers = UpdateEvents(tracePath(), "answer");
        ASSERT_FALSE(answers.empty());
        for (const QJsonObject& a : answers) EXPECT_NE(a["error"].toString(), "timeout");
        EXPECT_EQ(answers.back()["complete"].toBool(), c.decidedAtTimeout);
        EXPECT_EQ(frame_->updateCheck().downloadPrefix(), c.prefix);
        EXPECT_TRUE(ui_.shown().empty()) << ui_.messageTexts().join('|').toStdString();
        frame_.reset();
        QFile::remove(tracePath());
        trace_ = std::make_unique<Trace>(tracePath(), clock_);
    }
}

// The player writes exactly one request line and an empty line, built from the settings.
TEST_F(UpdateCheckTest, TheRequestIsOneLineFromTheSettings) {
    {
        SteppedServer server;
        StartFrame(server.port());
        ASSERT_TRUE(server.WaitForRequest());
        EXPECT_EQ(server.request(), QByteArray("GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0\r\n\r\n"));
        server.Close();
        ASSERT_TRUE(WaitForCheck());
        frame_.reset();
    }
    settings_.servletPath = "check/Up";
    settings_.productCode = "XY";
    test::TestHttpServer server;
    server.ServePieces("/check/Up", {{"V=3;R=23;Z=1;"}});
    StartFrame(quint16(server.url("/").port()));
    ASSERT_TRUE(WaitForCheck());
    ASSERT_EQ(server.requestHeads().size(), 1);
    EXPECT_EQ(server.requestHeads()[0], QByteArray("GET /check/Up?V=3&R=23&L=XY HTTP/1.0"));
}

// A field counts only once it is complete: a piece ending inside "Z=20" decides nothing, and the
// check runs again on the next piece.
TEST_F(UpdateCheckTest, EachPieceIsCheckedAndAnIncompleteFieldDoesNotCount) {
    lecture_.open = true;  // the update then waits: the check keeps its state to look at
    SteppedServer server;
    StartFrame(server.port());
    ASSERT_TRUE(server.WaitForRequest());
    server.Write("HTTP/1.0 200 OK\r\n\r\nV=3;R=23;Z=2");
    ASSERT_TRUE(test::WaitUntil([&] { return UpdateEvents(tracePath(), "answer").size() == 1; }, 20s));
    EXPECT_EQ(UpdateEvents(tracePath(), "answer")[0]["Z"].toInt(), 0);
    EXPECT_FALSE(UpdateEvents(tracePath(), "answer")[0]["update"].toBool());
    EXPECT_TRUE(frame_->updateCheck().busy()) << "no decision on a half field";
    EXPECT_EQ(frame_->updateCheck().answerText(), QByteArray("V=3;R=23;Z=2"));

    server.Write("0;P=http://u.example/20/;");
    ASSERT_TRUE(WaitForCheck());
    const auto answers = UpdateEvents(tracePath(), "answer");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1]["Z"].toInt(), 20);
    EXPECT_TRUE(answers[1]["update"].toBool());
    EXPECT_EQ(frame_->updateCheck().downloadPrefix(), "http://u.example/20/");
    EXPECT_TRUE(frame_->updateCheck().updatePending());
    EXPECT_FALSE(frame_->exiting());
    EXPECT_EQ(UpdateEvents(tracePath(), "pending").size(), 1u);
}

// A server that accepts and never answers does not hold the player: the event loop keeps
// turning, and the check is given up after the answer time-out of the settings.
TEST_F(UpdateCheckTest, ASilentServerIsGivenUpWithoutFreezingThePlayer) {
    settings_.answerTimeoutMs = 300;
    test::TestHttpServer server;
    server.NeverAnswer("/qlv/servlet/Qlv");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    StartFrame(quint16(server.url("/").port()));
    ASSERT_TRUE(test::WaitUntil([&] { return server.requests() == 1; }, 20s));
    const int ticksAtRequest = ticks;
    ASSERT_TRUE(WaitForCheck());
    EXPECT_GE(ticks - ticksAtRequest, 5) << "the loop turned while the server was silent";
    const auto answers = UpdateEvents(tracePath(), "answer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["error"].toString(), "timeout");
    EXPECT_FALSE(frame_->exiting());
    EXPECT_TRUE(ui_.shown().empty());
}

// An answer too long to be one is refused, even when an update follows the padding.
TEST_F(UpdateCheckTest, AnAnswerOverSixtyFourKibibytesIsRefused) {
    test::TestHttpServer server;
    server.ServeBytes("/qlv/servlet/Qlv", "V=3;R=23;" + QByteArray(70 * 1024, 'x') + ";Z=20;", "text/plain",
                      {true, 8192, 0});
    StartFrame(quint16(server.url("/").port()));
    ASSERT_TRUE(WaitForCheck());
    bool refused = false;
    for (const QJsonObject& e : UpdateEvents(tracePath(), "answer"))
        if (e["error"].toString() == "too long") refused = true;
    EXPECT_TRUE(refused);
    EXPECT_FALSE(frame_->exiting());
    EXPECT_TRUE(UpdateEvents(tracePath(), "start").empty());
}

// No host set means no check; a host that refuses the connection is silent: the player works on.
TEST_F(UpdateCheckTest, NoHostOrAnUnreachableServerIsSilent) {
    settings_.updateHost.clear();
    StartFrame(80);
    EXPECT_FALSE(frame_->updateCheck().busy());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(UpdateEvents(tracePath()).empty());
    frame_.reset();

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    settings_.updateHost = "127.0.0.1";
    StartFrame(closedPort);
    ASSERT_TRUE(WaitForCheck());
    const auto probes = UpdateEvents(tracePath(), "probe");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FALSE(probes[0]["connected"].toBool());
    EXPECT_TRUE(UpdateEvents(tracePath(), "request").empty());
    EXPECT_TRUE(ui_.shown().empty());
    EXPECT_FALSE(frame_->exiting());
}

// Without its updater the player says so and stays open, and offers the update no more.
TEST_F(UpdateCheckTest, AMissingUpdaterIsReportedAndThePlayerStays) {
    QFile::remove(programFolder_ + "/upkeeper");
    test::TestHttpServer server;
    server.ServePieces("/qlv/servlet/Qlv", {{"V=3;R=23;Z=20;"}});
    StartFrame(quint16(server.url("/").port()));
    ASSERT_TRUE(WaitForCheck());
    ASSERT_EQ(ui_.shown().size(), 1u);
    EXPECT_TRUE(ui_.shown()[0].text.startsWith("업데이트 프로그램을 실행할 수 없습니다."));
    EXPECT_TRUE(ui_.shown()[0].text.contains(programFolder_ + "/upkeeper"));
    EXPECT_FALSE(frame_->exiting());
    EXPECT_FALSE(frame_->updateCheck().updatePending());
    const auto starts = UpdateEvents(tracePath(), "start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FALSE(starts[0]["started"].toBool());
}

// The whole player in this process: the update found while a lecture plays waits; at the next
// open Cancel plays the lecture and the question comes again, OK records the archive and hands
// over to the updater without playing.
TEST(UpdateCheckPlayer, APendingUpdateIsAskedAtEveryNextOpen) {
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    const ScopedEnv registry("HALVIO_REGISTRY", dir.filePath("registry.ini"));
    const ScopedEnv settingsFile("HALVIO_SETTINGS", dir.filePath("settings.ini"));
    const ScopedEnv data("XDG_DATA_HOME", dir.filePath("data"));
    {
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
    }
    const QString marker = dir.filePath("updater-started");
    WriteFakeUpdater(dir.filePath("program"), marker);
    test::TestHttpServer server;
    server.ServePieces("/qlv/servlet/Qlv", {{"HTTP/1.0 200 OK\r\n\r\nV=3;R=23;Z=20;P=http://u.example/;"}});
    Settings settings;
    settings.updateHost = "127.0.0.1";
    settings.updatePort = server.url("/").port();
    settings.programFolder = dir.filePath("program");
    ASSERT_TRUE(settings.Save());

    test::WriteFile(dir.filePath("speech.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                   {"data", test::Samples(test::SynthSpeech(4000))}}));
    const QJsonObject lecture{
        {"folder", "업데이트 전 강의"},
        {"speech", QJsonObject{{"wav", "speech.wav"}}},
        {"pages", QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{}}}}}};
    test::WriteFile(dir.filePath("lecture.json"), QJsonDocument(lecture).toJson());
    const QString archive = dir.filePath("before.KOB");
    const test::ToolRun build = test::RunTool("halvio", {"build", dir.filePath("lecture.json"), archive});
    ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();

    UiScript ui;
    const QString trace = dir.filePath("t.jsonl");
    auto events = [&trace](const QString& name) {
        int n = 0;
        for (const QByteArray& line : test::ReadFile(trace).split('\n'))
            if (QJsonDocument::fromJson(line).object()["event"].toString() == name) ++n;
        return n;
    };
    QElapsedTimer clock;
    clock.start();
    CHalvioPlayerApp app(clock);
    StartOptions options;
    options.traceFile = trace;
    options.fileToOpen = archive;
    ASSERT_TRUE(app.InitInstance(options));
    CMainFrame* frame = app.mainFrame();
    ASSERT_TRUE(test::WaitUntil([&] { return !UpdateEvents(trace, "pending").empty(); }, 30s));
    EXPECT_TRUE(frame->updateCheck().updatePending());
    EXPECT_FALSE(frame->exiting());
    EXPECT_TRUE(ui.shown().empty()) << "nothing is asked while the lecture plays";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int plays = events("play");
        ui.Clear();
        ui.QueueMessage(MsgAnswer::Cancel);
        EXPECT_TRUE(frame->OpenLecture(archive));
        ASSERT_EQ(ui.shown().size(), 1u);
        EXPECT_EQ(ui.shown()[0].text, CUpdateCheck::PendingQuestion());
        EXPECT_EQ(ui.shown()[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Question);
        EXPECT_EQ(events("play"), plays + 1) << "Cancel plays the lecture";
        EXPECT_TRUE(frame->updateCheck().updatePending());
    }

    const int plays = events("play");
    ui.Clear();
    ui.QueueMessage(MsgAnswer::Ok);
    EXPECT_TRUE(frame->OpenLecture(archive));
    EXPECT_EQ(ui.messageTexts(), QStringList{CUpdateCheck::PendingQuestion()});
    EXPECT_EQ(events("play"), plays) << "OK does not play";
    QString filename;
    ASSERT_EQ(Registry().QueryString(kRegFilenameKey, &filename), RegistryStatus::Ok);
    EXPECT_EQ(QFileInfo(filename).canonicalFilePath(), QFileInfo(archive).canonicalFilePath());
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo(marker).size() > 0; }, 20s));
    // The posted close takes the usual path: the lecture is closed and the window goes.
    ASSERT_TRUE(test::WaitUntil([&] { return !frame->isVisible(); }, 20s));
    EXPECT_TRUE(frame->exiting());
    EXPECT_GE(events("close"), 1);
}

}  // namespace
}  // namespace halvio
