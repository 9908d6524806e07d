#include "upkeeper/upkeeper_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

#include <sodium.h>

#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "test_http_server.h"
#include "test_support.h"
#include "upkeeper/package_verifier.h"
#include "upkeeper/upkeeper_trace.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::TestHttpServer;

const QString kServlet = QStringLiteral("/qlv/servlet/Qlv");

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
    QString publicBase64() const {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    }
    QByteArray Sign(const QByteArray& data) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), data.size(), sk);
        return sig;
    }
};

QByteArray RandomBytes(int n) {
    QByteArray b(n, '\0');
    for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

class Upkeeper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sodium_init() >= 0, true);
        ASSERT_TRUE(program_.isValid() && data_.isValid() && server_.listening());
        Registry registry;
        registry.CreateKey(kRegVersionKey);
        ASSERT_EQ(registry.SetDword(kRegVersionKey, 19), RegistryStatus::Ok);
        settings_.updateHost = QStringLiteral("127.0.0.1");
        settings_.updatePort = server_.url("/").port();
        settings_.updatePublicKey = key_.publicBase64();
        settings_.dataFolder = data_.path();
        // The installer records the folder it was started in.
        installer_ = program_.filePath(settings_.installerName);
        test::WriteFile(installer_, "#!/bin/sh\npwd > '" + marker().toUtf8() + "'\n");
        QFile::setPermissions(installer_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString prefix() const { return server_.url("/pkg/").toString(); }
    QString marker() const { return program_.filePath(QStringLiteral("marker")); }
    QString tracePath() const { return data_.filePath(QStringLiteral("trace.jsonl")); }

    void ServeAnswer(QByteArray answer) {
        answer.replace("%P", prefix().toUtf8());
        server_.ServePieces(kServlet, {{answer, 0}});
    }
    // Serves a package and, unless signature is null, its signature beside it.
    void ServePackage(const QString& name, const QByteArray& body, const QByteArray& signature,
                      TestHttpServer::BytesOptions options = {}) {
        server_.ServeBytes("/pkg/" + name, body, "application/octet-stream", options);
        if (signature.isNull())
            server_.Refuse("/pkg/" + name + ".sig");
        else
            server_.ServeBytes("/pkg/" + name + ".sig", signature, "application/octet-stream", {});
    }

    std::unique_ptr<CUpkeeperDlg> Start(bool unattended = false) {
        trace_ = std::make_unique<UpkeeperTrace>(tracePath());
        CUpkeeperDlg::Config config;
        config.programFolder = programFolder_.isEmpty() ? program_.path() : programFolder_;
        config.settings = settings_;
        config.trace = trace_.get();
        config.unattended = unattended;
        auto dialog = std::make_unique<CUpkeeperDlg>(config);
        dialog->show();
        dialog->OnInitDialog();
        return dialog;
    }
    static bool WaitClosed(CUpkeeperDlg& dialog) {
        return test::WaitUntil([&] { return !dialog.isVisible(); }, 20s);
    }
    QStringList traceEvents() const {
        QStringList events;
        for (const QByteArray& line : test::ReadFile(tracePath()).split('\n'))
            if (!line.isEmpty()) events << QJsonDocument::fromJson(line).object().value("event").toString();
        return events;
    }
    // Files in a folder other than the installer and its marker.
    static QStringList Leftovers(const QString& folder) {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("qvp_update"));
        names.removeAll(QStringLiteral("marker"));
        names.removeAll(QStringLiteral("trace.jsonl"));
        return names;
    }
    bool PackageRequested(const QString& name) const {
        for (const QByteArray& head : server_.requestHeads())
            if (head.startsWith("GET /pkg/" + name.toUtf8() + " ")) return true;
        return false;
    }

    UiScript ui_;
    TestHttpServer server_;
    QTemporaryDir program_;
    QTemporaryDir data_;
    QString programFolder_;  // set to use another program folder than program_
    QString installer_;
    Settings settings_;
    KeyPair key_;
    std::unique_ptr<UpkeeperTrace> trace_;
};

struct AnswerCase {
    const char* name;
    QList<TestHttpServer::Piece> pieces;
    const char* fetched;  // package asked for, or null
    bool noUpdateMessage;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UpkeeperAnswer : public Upkeeper, public ::testing::WithParamInterface<AnswerCase> {};

// With installed version 19. The packages are refused, so a fetch ends the run without a message.
TEST_P(UpkeeperAnswer, DecidesOnCompleteAnswer) {
    const AnswerCase& c = GetParam();
    QList<TestHttpServer::Piece> pieces = c.pieces;
    for (auto& piece : pieces) piece.bytes.replace("%P", prefix().toUtf8());
    server_.ServePieces(kServlet, pieces);
    auto dialog = Start(/*unattended=*/true);
    EXPECT_EQ(dialog->findChild<QPushButton*>("1")->text(), QStringLiteral("업데이트 시작"));
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(PackageRequested("update.dat"), c.fetched && QByteArray(c.fetched) == "update.dat");
    EXPECT_EQ(PackageRequested("fullupdate.dat"), c.fetched && QByteArray(c.fetched) == "fullupdate.dat");
    EXPECT_EQ(ui_.messageTexts(),
              c.noUpdateMessage ? QStringList{CUpkeeperDlg::NoUpdateText()} : QStringList{});
    EXPECT_FALSE(dialog->installerStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpkeeperAnswer,
    ::testing::Values(
        AnswerCase{"SameVersion", {{"V=3;R=23;Z=19;P=%P", 0}}, nullptr, true},
        AnswerCase{"OlderOnServer", {{"V=3;R=23;Z=4;P=%P", 0}}, nullptr, true},
        AnswerCase{"NextRelease", {{"V=3;R=23;Z=20;P=%P", 0}}, "update.dat", false},
        AnswerCase{"TwoAhead", {{"V=3;R=23;Z=21;P=%P", 0}}, "fullupdate.dat", false},
        AnswerCase{"OtherProtocol", {{"V=2;R=23;Z=30;P=%P", 0}}, nullptr, false},
        AnswerCase{"OtherRevision", {{"V=3;R=22;Z=30;P=%P", 0}}, nullptr, false},
        // The first piece alone would read Z=2: no update. Only the whole field counts.
        AnswerCase{"PieceEndsInsideZ", {{"V=3;R=23;Z=2", 0}, {"0;P=%P", 300}}, "update.dat", false},
        AnswerCase{"PieceBeforeZ", {{"V=3;R=23;", 0}, {"Z=21;P=%P", 300}}, "fullupdate.dat", false},
        AnswerCase{"HttpHeadBefore",
                   {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain; x=1\r\n\r\nV=3;R=23;Z=20;P=%P\r\n", 0}},
                   "update.dat",
                   false}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Upkeeper, VerifiedPackageReplacesUpdateDatAndStartsInstallerInProgramFolder) {
    const QByteArray package = RandomBytes(300 * 1024);
    test::WriteFile(program_.filePath("update.dat"), "an older package");
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    ServePackage("update.dat", package, key_.Sign(package), {true, 64 * 1024, 10});
    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo::exists(marker()); }, 20s));
    EXPECT_TRUE(dialog->installerStarted());
    EXPECT_EQ(test::ReadFile(program_.filePath("update.dat")), package);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(test::ReadFile(marker()).trimmed())).canonicalFilePath(),
              QFileInfo(program_.path()).canonicalFilePath());
    EXPECT_EQ(Leftovers(program_.path()), QStringList{"update.dat"});
    EXPECT_TRUE(ui_.messageTexts().isEmpty());

    ASSERT_GE(server_.requestHeads().size(), 3);
    EXPECT_EQ(server_.requestHeads()[0], QByteArray("GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0"));
    EXPECT_TRUE(server_.requestHeads()[1].toLower().contains("cache-control: no-cache"));
    EXPECT_EQ(traceEvents(),
              (QStringList{"request", "answer", "download", "verified", "installer", "close"}));
}

TEST_F(Upkeeper, UnwritableProgramFolderStoresPackageInDataFolder) {
    // Not even root may create files in /proc; the installer is named by its full path.
    programFolder_ = QStringLiteral("/proc");
    settings_.installerName = installer_;
    const QByteArray package = RandomBytes(4096);
    ServeAnswer("V=3;R=23;Z=22;P=%P");
    ServePackage("fullupdate.dat", package, key_.Sign(package));
    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo::exists(marker()); }, 20s));
    EXPECT_EQ(test::ReadFile(data_.filePath("update.dat")), package);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(test::ReadFile(marker()).trimmed())).canonicalFilePath(),
              QFileInfo(data_.path()).canonicalFilePath());
}

struct RefusedCase {
    const char* name;
    PackageCheck check;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class UpkeeperRefusesPackage : public Upkeeper, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UpkeeperRefusesPackage, DeletesItAndStartsNoInstaller) {
    const QByteArray package = RandomBytes(20000);
    QByteArray served = package;
    QByteArray signature = key_.Sign(package);
    switch (GetParam().check) {
        case PackageCheck::NoKey:
            settings_.updatePublicKey.clear();
            break;
        case PackageCheck::BadKey:
            settings_.updatePublicKey = QStringLiteral("not a key");
            break;
        case PackageCheck::NoSignature:
            signature = QByteArray();
            break;
        case PackageCheck::BadSignature:
            served[served.size() / 2] = char(served[served.size() / 2] ^ 1);
            break;
        case PackageCheck::Verified:
            break;
    }
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    ServePackage("update.dat", served, signature);
    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(ui_.messageTexts(), QStringList{PackageCheckMessage(GetParam().check)});
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty()) << Leftovers(program_.path()).join(' ').toStdString();
    EXPECT_TRUE(Leftovers(data_.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, UpkeeperRefusesPackage,
                         ::testing::Values(RefusedCase{"NoKey", PackageCheck::NoKey},
                                           RefusedCase{"BadKey", PackageCheck::BadKey},
                                           RefusedCase{"NoSignature", PackageCheck::NoSignature},
                                           RefusedCase{"Tampered", PackageCheck::BadSignature}),
                         [](const ::testing::TestParamInfo<RefusedCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(PackageVerifier, SignatureOfAnotherKeyOrShortSignatureFails) {
    ASSERT_GE(sodium_init(), 0);
    const KeyPair key, other;
    const QByteArray package = "package bytes";
    EXPECT_EQ(VerifyPackage(package, key.Sign(package), key.publicBase64()), PackageCheck::Verified);
    EXPECT_EQ(VerifyPackage(package, other.Sign(package), key.publicBase64()), PackageCheck::BadSignature);
    EXPECT_EQ(VerifyPackage(package, key.Sign(package).left(63), key.publicBase64()),
              PackageCheck::NoSignature);
    EXPECT_EQ(VerifyPackage(package, key.Sign(package), key.publicBase64().left(20)), PackageCheck::BadKey);
    EXPECT_EQ(VerifyPackage(QByteArray(), key.Sign(QByteArray()), key.publicBase64()),
              PackageCheck::Verified);
}

TEST_F(Upkeeper, StopDuringSlowDownloadStartsNoInstaller) {
    const QByteArray package = RandomBytes(256 * 1024);
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    ServePackage("update.dat", package, key_.Sign(package), {true, 4096, 100});
    auto dialog = Start();
    auto* bar = dialog->findChild<QProgressBar*>("1003");
    auto* button = dialog->findChild<QPushButton*>("1");
    ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 0; }, 20s));
    EXPECT_EQ(button->text(), QStringLiteral("중 지"));
    EXPECT_FALSE(dialog->findChild<QLabel*>("1007")->text().isEmpty());
    // Escape and closing wait while the download runs.
    dialog->reject();
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    button->click();
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_FALSE(PackageRequested("update.dat.sig"));
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
}

TEST_F(Upkeeper, ButtonBeforeTheAnswerFetchesNothingAndCloses) {
    // Pressed before the answer: the URL is still empty, so the fetch fails and the dialog closes.
    server_.ServePieces(kServlet, {{"V=3;R=23;Z=20;P=" + prefix().toUtf8(), 1000}});
    const QByteArray package = RandomBytes(1000);
    ServePackage("update.dat", package, key_.Sign(package));
    auto dialog = Start();
    dialog->findChild<QPushButton*>("1")->click();
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_TRUE(dialog->downloadUrl().isEmpty());
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
    EXPECT_FALSE(PackageRequested("update.dat"));
}

TEST_F(Upkeeper, ContextMenuOpensAboutBox) {
    server_.NeverAnswer(kServlet);
    auto dialog = Start();
    QAction* about = nullptr;
    for (QAction* action : dialog->actions())
        if (action->objectName() == "16") about = action;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("&About Download..."));
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    QString title;
    QStringList texts;
    // The box runs its own event loop: answer it from a timer once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.stop();
        title = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        box->accept();
    });
    answer.start(20);
    about->trigger();
    EXPECT_EQ(title, QStringLiteral("자동업데이트 버전 정보"));
    EXPECT_TRUE(texts.contains(QStringLiteral("자동 업데이트 Version 1.1")));
}

TEST_F(Upkeeper, ProgressShowsRatioOnlyWhenSizeIsKnown) {
    server_.NeverAnswer(kServlet);
    auto dialog = Start();
    auto* bar = dialog->findChild<QProgressBar*>("1003");
    auto* percent = dialog->findChild<QLabel*>("1007");
    bar->setRange(0, 100);
    bar->setValue(0);
    dialog->OnDownloadProgress(500, 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(percent->text(), QString());
    const struct {
        qint64 received, total;
        int bar;
        const char* text;
    } cases[] = {{50, 200, 25, "25.0%"}, {1, 3, 33, "33.3%"}, {7, 7, 100, "100.0%"}, {1, 1000, 0, "0.1%"}};
    for (const auto& c : cases) {
        dialog->OnDownloadProgress(c.received, c.total);
        EXPECT_EQ(bar->value(), c.bar) << c.text;
        EXPECT_EQ(percent->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(Upkeeper, SilentServerTimesOutWhileTheDialogStaysResponsive) {
    server_.NeverAnswer(kServlet);
    settings_.answerTimeoutMs = 1500;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    auto dialog = Start();
    const QString expected = CUpkeeperDlg::SilentServerText("127.0.0.1", settings_.updatePort);
    ASSERT_TRUE(test::WaitUntil([&] { return ui_.messageTexts().contains(expected); }, 20s));
    // Ideally 75 ticks; a blocking wait would give none.
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(dialog->isVisible());  // waits for the user
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(Upkeeper, UnreachableServerIsNamed) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    settings_.updatePort = probe.serverPort();
    probe.close();
    auto dialog = Start();
    ASSERT_TRUE(test::WaitUntil([&] { return !ui_.messageTexts().isEmpty(); }, 20s));
    EXPECT_EQ(ui_.messageTexts(),
              QStringList{CUpkeeperDlg::ConnectFailedText("127.0.0.1", settings_.updatePort)});
}

TEST_F(Upkeeper, NoVersionInRegistrySendsNoRequest) {
    Registry().DeleteKey(kRegVersionKey);
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    auto dialog = Start(/*unattended=*/true);
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(server_.requests(), 0);
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
}

TEST_F(Upkeeper, OversizeAnswerIsRefused) {
    server_.ServePieces(kServlet, {{"V=3;R=23;Z=20;P=" + QByteArray(70 * 1024, 'x'), 0}});
    auto dialog = Start(/*unattended=*/true);
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(ui_.messageTexts(), QStringList{CUpkeeperDlg::AnswerTooLongText()});
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(Upkeeper, OversizePackageIsRefusedAnnouncedOrNot) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        ui_.Clear();
        settings_.maxPackageBytes = 1000;
        const QByteArray package = RandomBytes(5000);
        ServeAnswer("V=3;R=23;Z=20;P=%P");
        ServePackage("update.dat", package, key_.Sign(package), {announced, 512, 0});
        auto dialog = Start();
        ASSERT_TRUE(WaitClosed(*dialog));
        EXPECT_EQ(ui_.messageTexts(), QStringList{CUpkeeperDlg::PackageTooLargeText(1000)});
        EXPECT_FALSE(dialog->installerStarted());
        EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
    }
}

// The program itself: options, settings file, unattended runs and the trace.
TEST_F(Upkeeper, ProgramTracesItsRunAndClosesByItselfWhenUnattended) {
    const QString settingsFile = data_.filePath("settings.ini");
    {
        QSettings ini(settingsFile, QSettings::IniFormat);
        ini.setValue("update/host", "127.0.0.1");
        ini.setValue("update/port", settings_.updatePort);
    }
    const struct {
        const char* answer;
        bool traceFromEnvironment;
        QStringList events;
    } cases[] = {
        {"V=3;R=23;Z=19;P=%P", false, {"request", "answer", "message", "close"}},
        // An answer of another protocol leaves nothing to wait for when no one watches.
        {"V=2;R=23;Z=30;P=%P", true, {"request", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QFile::remove(tracePath());
        ServeAnswer(c.answer);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVIO_SETTINGS", settingsFile);
        env.insert("HALVIO_UI_SCRIPT", "auto");
        QStringList args;
        if (c.traceFromEnvironment)
            env.insert("HALVIO_UPKEEPER_TRACE", tracePath());
        else
            args << "--trace" << tracePath();
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(test::BuiltProgram("upkeeper"), args);
        ASSERT_TRUE(program.waitForStarted(20000));
        // The server lives in this process: keep its events turning while the program runs.
        ASSERT_TRUE(test::WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 60s));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(traceEvents(), c.events);
        const QList<QByteArray> lines = test::ReadFile(tracePath()).split('\n');
        const QJsonObject request = QJsonDocument::fromJson(lines.value(0)).object();
        EXPECT_EQ(request.value("text").toString(), "GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0\r\n\r\n");
        EXPECT_GE(request.value("t").toDouble(-1), 0);
        if (c.events.contains("answer")) {
            const QJsonObject answer = QJsonDocument::fromJson(lines.value(1)).object();
            EXPECT_EQ(answer.value("Z").toInt(), 19);
            EXPECT_EQ(answer.value("P").toString(), prefix());
            EXPECT_EQ(QJsonDocument::fromJson(lines.value(2)).object().value("text").toString(),
                      CUpkeeperDlg::NoUpdateText());
        }
    }
}

}  // namespace
}  // namespace halvio
