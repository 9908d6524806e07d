/*
 * Runs the updater dialog against a local server and judges it from outside: by the message boxes
 * recorded, the request heads the server saw, the files left in two folders, the installer's
 * marker and the trace. The fixture sets installed release 19, a fresh signing key and a shell
 * script as installer. A test serves an answer, a manifest, its signature and a package, then
 * calls Start and waits for the dialog to close or a box to appear. Settings and served paths must
 * be in place before Start. Further tests call the verifier, download and settings code directly,
 * or run the built program.
 */
#include "upkeeper/upkeeper_dlg.h"
#include "upkeeper/upkeeper_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "test_http_server.h"
#include "test_support.h"
#include "update/update_manifest.h"
#include "upkeeper/download_settings.h"
#include "upkeeper/installed_release.h"
#include "upkeeper/package_download.h"
#include "upkeeper/package_verifier.h"
#include "upkeeper/upkeeper_trace.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::TestHttpServer;

const QString kServlet = QStringLiteral("/qlv/servlet/Qlv");

// A new Ed25519 pair for each object, so what one object signs does not verify under the public
// key of another. The refusal tests rely on that for their wrong signer.
struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
    // The form the settings hold the key in: 32 raw bytes become 44 base64 characters.
    QString publicBase64() const {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    }
    QByteArray Sign(const QByteArray& data) const {
        // A detached signature has the fixed length crypto_sign_BYTES, so the buffer is sized
        // beforehand and the length output is passed as null.
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), data.size(), sk);
        return sig;
    }
};

// Random content makes each package differ from run to run, so a file left over from elsewhere
// cannot pass for the one served.
QByteArray RandomBytes(int n) {
    QByteArray b(n, '\0');
    for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// The manifest a maker would sign for this body.
UpdateManifest ManifestOf(int release, const QString& file, const QByteArray& body) {
    UpdateManifest m;
    m.release = release;
    m.file = file;
    m.size = body.size();
    m.sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    // A week ahead, so the manifest is valid in every test that does not change the date itself.
    m.expires = QDateTime::currentDateTimeUtc().addDays(7);
    // Minutes, seconds and milliseconds are dropped: 10:47:31.250 becomes 10:00 on the same day.
    // The manifest text carries whole seconds, so a value with milliseconds would not compare
    // equal after being written and parsed.
    m.expires.setTime(QTime(m.expires.time().hour(), 0));
    return m;
}

// Shared setting for the dialog tests. Start reads settings_, download_ and programFolder_ when it
// builds the config, so a test changes them before that call. The dialog a test gets back is a
// local of the test, and so is gone before the server, folders and trace it uses.
class Upkeeper : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 0 the first time and 1 when the library is already initialised, as
        // it is from the second test in the process on; a negative value alone is a failure.
        ASSERT_EQ(sodium_init() >= 0, true);
        ASSERT_TRUE(program_.isValid() && data_.isValid() && server_.listening());
        Registry registry;
        registry.CreateKey(kRegVersionKey);
        // Release 19 is the base for the answers below: Z=20 is one ahead and leads to update.dat,
        // Z=21 or more leads to fullupdate.dat.
        ASSERT_EQ(registry.SetDword(kRegVersionKey, 19), RegistryStatus::Ok);
        settings_.updateHost = QStringLiteral("127.0.0.1");
        settings_.updatePort = server_.url("/").port();
        // The dialog accepts what key_ signs. A test that wants a refusal clears or spoils this
        // string, or signs with another pair.
        settings_.updatePublicKey = key_.publicBase64();
        settings_.dataFolder = data_.path();
        // The installer records the folder it was started in. The marker appears whole: the shell
        // makes the file before pwd writes into it, and a test waiting for it could read it empty.
        installer_ = program_.filePath(settings_.installerName);
        const QByteArray at = marker().toUtf8();
        test::WriteFile(installer_,
                        "#!/bin/sh\npwd > '" + at + ".part' && mv '" + at + ".part' '" + at + "'\n");
        // setPermissions replaces the whole set. The script needs the execute bit to be started as
        // a program and the read bit for the shell to read it.
        QFile::setPermissions(installer_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Ends in a slash, and the requests come in as this prefix followed directly by a file name,
    // such as /pkg/update.dat.manifest.
    QString prefix() const { return server_.url("/pkg/").toString(); }
    QString marker() const { return program_.filePath(QStringLiteral("marker")); }
    QString tracePath() const { return data_.filePath(QStringLiteral("trace.jsonl")); }

    void ServeAnswer(QByteArray answer) {
        // The server's port is known at run time only, so the answers are written with %P and the
        // real prefix is put in here.
        answer.replace("%P", prefix().toUtf8());
        server_.ServePieces(kServlet, {{answer, 0}});
    }
    // Serves a manifest text beside a package and, unless signature is null, its signature.
    void ServeManifest(const QString& name, const QByteArray& text, const QByteArray& signature) {
        server_.ServeBytes("/pkg/" + name + ".manifest", text, "text/plain", {});
        // Null is not the same as empty here: a default-constructed QByteArray is null and means
        // that the signature request is refused.
        if (signature.isNull())
            server_.Refuse("/pkg/" + name + ".manifest.sig");
        else
            server_.ServeBytes("/pkg/" + name + ".manifest.sig", signature, "application/octet-stream", {});
    }
    // Serves a package with the manifest a maker signs for it with our key.
    void ServePackage(const QString& name, int release, const QByteArray& body,
                      TestHttpServer::BytesOptions options = {}) {
        // The manifest is made from the full body and the signature from the very bytes served as
        // its text. The options change how the body is sent, not what the manifest says about it.
        const QByteArray text = ManifestOf(release, name, body).Text();
        ServeManifest(name, text, key_.Sign(text));
        server_.ServeBytes("/pkg/" + name, body, "application/octet-stream", options);
    }

    std::unique_ptr<CUpkeeperDlg> Start(bool unattended = false) {
        // The config holds a plain pointer to the trace, so the fixture owns it. A test that calls
        // Start in a loop must let the previous dialog go first, because this assignment destroys
        // the trace that dialog points to.
        trace_ = std::make_unique<UpkeeperTrace>(tracePath());
        CUpkeeperDlg::Config config;
        config.programFolder = programFolder_.isEmpty() ? program_.path() : programFolder_;
        config.settings = settings_;
        config.download = download_;
        config.trace = trace_.get();
        config.unattended = unattended;
        auto dialog = std::make_unique<CUpkeeperDlg>(config);
        // Shown before the run begins: WaitClosed takes an invisible window for a closed one and
        // would return at once for a dialog not yet shown.
        dialog->show();
        dialog->OnInitDialog();
        return dialog;
    }
    // Closing is seen as the window going invisible. The wait keeps the event loop turning, which
    // both the dialog and the server in this process need, and gives up after 20 seconds.
    static bool WaitClosed(CUpkeeperDlg& dialog) {
        return test::WaitUntil([&] { return !dialog.isVisible(); }, 20s);
    }
    // The trace holds one JSON object per line, and the names come back in the order written. The
    // empty piece after the last line feed is skipped.
    QStringList traceEvents() const {
        QStringList events;
        for (const QByteArray& line : test::ReadFile(tracePath()).split('\n'))
            if (!line.isEmpty()) events << QJsonDocument::fromJson(line).object().value("event").toString();
        return events;
    }
    // Files in a folder other than the installer and its marker.
    static QStringList Leftovers(const QString& folder) {
        // Hidden files are listed too, so a temporary file whose name starts with a dot counts as
        // a leftover. The names removed below are those a correct run may leave in one of the two
        // folders.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("qvp_update"));
        names.removeAll(QStringLiteral("marker"));
        names.removeAll(QStringLiteral("trace.jsonl"));
        names.removeAll(kInstalledReleaseFile);
        return names;
    }
    bool PackageRequested(const QString& name) const {
        // The space after the name ends the match: "GET /pkg/update.dat " does not match a request
        // for update.dat.manifest, so manifest and package can be told apart.
        for (const QByteArray& head : server_.requestHeads())
            if (head.startsWith("GET /pkg/" + name.toUtf8() + " ")) return true;
        return false;
    }

    UiScript ui_;
    TestHttpServer server_;
    QTemporaryDir program_;
    QTemporaryDir data_;
    QString programFolder_;  // set to use another program folder than program_
    // Full path of the script. A test whose program folder is elsewhere puts it into
    // installerName, since the bare name would not be found there.
    QString installer_;
    Settings settings_;
    DownloadSettings download_;
    KeyPair key_;
    std::unique_ptr<UpkeeperTrace> trace_;
};

// One server answer and what the dialog makes of it. With fetched null and noUpdateMessage false
// the run must end without any box, as for an answer of another protocol.
struct AnswerCase {
    const char* name;
    QList<TestHttpServer::Piece> pieces;
    const char* fetched;  // package asked for, or null
    bool noUpdateMessage;
    // The server holds the connection open after its answer: the answer time-out ends it.
    bool keepOpen = false;
};

// GoogleTest finds this by argument lookup and prints the case name in a failure; without it the
// raw bytes of the struct would be shown.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UpkeeperAnswer : public Upkeeper, public ::testing::WithParamInterface<AnswerCase> {};

// With installed version 19. No manifest lies beside the packages, so a fetch ends the run with
// that message and the package itself is never asked for.
TEST_P(UpkeeperAnswer, DecidesOnCompleteAnswer) {
    const AnswerCase& c = GetParam();
    // The parameter is const and shared, so the pieces are copied before %P is replaced in them.
    QList<TestHttpServer::Piece> pieces = c.pieces;
    for (auto& piece : pieces) piece.bytes.replace("%P", prefix().toUtf8());
    server_.ServePieces(kServlet, pieces, c.keepOpen);
    // Shortens the wait for the held-open cases, which end by this time-out and not by the server
    // closing.
    if (c.keepOpen) settings_.answerTimeoutMs = 500;
    // Unattended, so that runs with nothing to fetch close as well instead of waiting for the
    // user, and one wait serves every case.
    auto dialog = Start(/*unattended=*/true);
    // The dialog's widgets are found by number: "1" is the main button, "1003" the progress bar
    // and "1007" the percentage label. The caption is read before the wait below lets the run go
    // on.
    EXPECT_EQ(dialog->findChild<QPushButton*>("1")->text(), QStringLiteral("업데이트 시작"));
    ASSERT_TRUE(WaitClosed(*dialog));
    // The null test comes first because QByteArray(nullptr) is merely empty. Both manifest names
    // are compared in each case, so asking for the wrong package fails as surely as asking for
    // none.
    EXPECT_EQ(PackageRequested("update.dat.manifest"), c.fetched && QByteArray(c.fetched) == "update.dat");
    EXPECT_EQ(PackageRequested("fullupdate.dat.manifest"),
              c.fetched && QByteArray(c.fetched) == "fullupdate.dat");
    EXPECT_FALSE(PackageRequested("update.dat") || PackageRequested("fullupdate.dat"));
    QStringList messages;
    if (c.noUpdateMessage) messages << CUpkeeperDlg::NoUpdateText();
    if (c.fetched) messages << PackageCheckMessage(PackageCheck::NoManifest);
    EXPECT_EQ(ui_.messageTexts(), messages);
    EXPECT_FALSE(dialog->installerStarted());
}

// Against installed release 19: Z=19 and Z=4 give the no-update box, Z=20 fetches update.dat, Z=21
// fetches fullupdate.dat. V other than 3 or R other than 23 ends the run in silence, however high
// Z is.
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
                   false},
        // Held open after an answer whose last field has no ';': the answer counts as it came, and
        // the server is not taken for a silent one.
        AnswerCase{"HeldOpenPrefixLast", {{"V=3;R=23;Z=20;P=%P", 0}}, "update.dat", false, true},
        AnswerCase{"HeldOpenReleaseLast", {{"V=3;R=23;P=%P;Z=21", 0}}, "fullupdate.dat", false, true},
        AnswerCase{"HeldOpenSameVersion", {{"V=3;R=23;Z=19", 0}}, nullptr, true, true},
        AnswerCase{"HeldOpenOtherProtocol", {{"V=2;R=23;Z=30", 0}}, nullptr, false, true},
        AnswerCase{"HeldOpenHeadOnly", {{"HTTP/1.0 200 OK\r\n\r\n", 0}}, nullptr, false, true}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Upkeeper, VerifiedPackageReplacesUpdateDatAndStartsInstallerInProgramFolder) {
    const QByteArray package = RandomBytes(300 * 1024);
    // An older file under the target name shows that the new package replaces it and that its
    // presence does not stop the run.
    test::WriteFile(program_.filePath("update.dat"), "an older package");
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    // Length announced, 64 KiB pieces, 10 ms apart: the 300 KiB arrive in five pieces, so the file
    // is put together from several reads.
    ServePackage("update.dat", 20, package, {true, 64 * 1024, 10});
    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    // The installer is a process of its own and may still be running when the dialog has closed,
    // so its marker needs a separate wait.
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo::exists(marker()); }, 20s));
    EXPECT_TRUE(dialog->installerStarted());
    EXPECT_EQ(test::ReadFile(program_.filePath("update.dat")), package);
    // Both paths are made canonical because pwd and the temporary folder may name the same place
    // differently when a symbolic link lies on the way. trimmed drops the line feed pwd writes.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(test::ReadFile(marker()).trimmed())).canonicalFilePath(),
              QFileInfo(program_.path()).canonicalFilePath());
    // An exact list: the package is there under its final name and no temporary file stays beside
    // it.
    EXPECT_EQ(Leftovers(program_.path()), QStringList{"update.dat"});
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
    // The release handed to the installer is the floor from now on.
    EXPECT_EQ(ReadInstalledRelease(data_.path()), 20);
    EXPECT_EQ(Leftovers(data_.path()), QStringList{});

    // Exactly four requests: the release question, the manifest, its signature, the package. A
    // repeated or extra fetch would show here.
    ASSERT_EQ(server_.requestHeads().size(), 4);
    EXPECT_EQ(server_.requestHeads()[0], QByteArray("GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0"));
    // The manifest and its signature come first, each fresh from the server.
    EXPECT_TRUE(server_.requestHeads()[1].startsWith("GET /pkg/update.dat.manifest "));
    EXPECT_TRUE(server_.requestHeads()[2].startsWith("GET /pkg/update.dat.manifest.sig "));
    EXPECT_TRUE(server_.requestHeads()[3].startsWith("GET /pkg/update.dat "));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(server_.requestHeads()[i].toLower().contains("cache-control: no-cache"));
    // The order matters as much as the names: the check result is written before the installer is
    // started.
    EXPECT_EQ(traceEvents(),
              (QStringList{"request", "answer", "manifest", "download", "verified", "installer", "close"}));
}

TEST_F(Upkeeper, UnwritableProgramFolderStoresPackageInDataFolder) {
    // Not even root may create files in /proc; the installer is named by its full path.
    programFolder_ = QStringLiteral("/proc");
    // /proc holds no installer, so the bare name would fail; the full path leaves the package's
    // place as the one thing under test.
    settings_.installerName = installer_;
    const QByteArray package = RandomBytes(4096);
    ServeAnswer("V=3;R=23;Z=22;P=%P");
    ServePackage("fullupdate.dat", 22, package);
    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo::exists(marker()); }, 20s));
    // The full package is also stored as update.dat, whatever name it was fetched under, and the
    // installer is started in the folder where it lies.
    EXPECT_EQ(test::ReadFile(data_.filePath("update.dat")), package);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(test::ReadFile(marker()).trimmed())).canonicalFilePath(),
              QFileInfo(data_.path()).canonicalFilePath());
}

// With no folder to write the package to, the box says so and names both; the dialog stays for
// another try, and nothing is fetched.
TEST_F(Upkeeper, NoWritableFolderIsSaidInKoreanAndTheButtonStaysIdle) {
    programFolder_ = QStringLiteral("/proc");
    // A folder that cannot be made either, as /proc takes no new entries, so both places for the
    // package fail.
    settings_.dataFolder = QStringLiteral("/proc/halvio-data");
    ServeAnswer("V=3;R=23;Z=22;P=%P");
    ServePackage("fullupdate.dat", 22, RandomBytes(4096));
    auto dialog = Start();
    // The dialog stays open in this case, so the wait is for the box and not for closing.
    ASSERT_TRUE(test::WaitUntil([&] { return !ui_.messageTexts().isEmpty(); }, 20s));
    EXPECT_EQ(ui_.messageTexts(),
              QStringList{CUpkeeperDlg::NoWritableFolderText("/proc", "/proc/halvio-data")});
    // The text is also compared word for word; the comparison above uses the dialog's own function
    // and would follow any change of wording.
    EXPECT_EQ(
        ui_.messageTexts()[0],
        "업데이트 파일을 저장할 수 없습니다.\n프로그램 폴더(/proc)에도 데이터 폴더(/proc/halvio-data)에도 쓸 "
        "수 없습니다.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QPushButton*>("1")->text(), "다운로드");
    EXPECT_FALSE(traceEvents().contains("download"));
}

// A refusal and the check that must cause it. The test body picks its changes by the name, so a
// new row needs a matching branch there; without one the package would be accepted.
struct RefusedCase {
    const char* name;
    PackageCheck check;
    bool packageFetched;  // the manifest passed and the package was fetched, then refused
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class UpkeeperRefusesPackage : public Upkeeper, public ::testing::WithParamInterface<RefusedCase> {};

// Each case serves what an attacker on the path, or a mistaken server, could: an old signed
// manifest for a newer answer, a stale one, one of the other package, bytes that are not the
// signed ones, a release older than the one last installed.
TEST_P(UpkeeperRefusesPackage, NeitherKeepsItNorStartsTheInstaller) {
    // Everything below starts as a release 20 that would be accepted, and the branch for the case
    // spoils it. The changes come before the text is made and signed further down.
    const std::string name = GetParam().name;
    const QByteArray package = RandomBytes(20000);
    int announced = 20;  // installed 19: update.dat
    QString file = QStringLiteral("update.dat");
    UpdateManifest manifest = ManifestOf(20, file, package);
    QByteArray served = package;
    TestHttpServer::BytesOptions options;
    const KeyPair other;
    const KeyPair* signer = &key_;
    QByteArray text;
    bool serveSignature = true;
    if (name == "NoKey") settings_.updatePublicKey.clear();
    if (name == "BadKey") settings_.updatePublicKey = QStringLiteral("not a key");
    if (name == "NoSignature") serveSignature = false;
    if (name == "OtherKey") signer = &other;
    // Lacks the format line and most keys but is signed properly, so the refusal comes from
    // reading the text and not from the signature.
    if (name == "NotAManifest") text = "release=20\nfile=update.dat\n";
    if (name == "OldManifestForNewerAnswer") {
        // Last year's signed release 20, its full package, served as the answer for 21.
        announced = 21;
        file = QStringLiteral("fullupdate.dat");
        // Release 20 is signed while 21 is announced. The file name is the one wanted for 21, so
        // the release number is what differs.
        manifest = ManifestOf(20, file, package);
    }
    if (name == "Expired") manifest.expires = QDateTime::currentDateTimeUtc().addSecs(-60);
    if (name == "OtherFile") manifest.file = QStringLiteral("fullupdate.dat");
    if (name == "OlderThanLastInstalled") {
        // The registry still says 19, so 21 looks new by that measure; the stored release 23 is
        // what makes it too old.
        ASSERT_TRUE(WriteInstalledRelease(data_.path(), 23));
        announced = 21;
        file = QStringLiteral("fullupdate.dat");
        manifest = ManifestOf(21, file, package);
    }
    // One byte under the package size, 19999 against 20000. The manifest states the size, so the
    // refusal needs no download.
    if (name == "LargerThanAllowed") settings_.maxPackageBytes = package.size() - 1;
    // Flips one bit in the middle and keeps the length, so the hash alone can tell the difference.
    if (name == "OtherBytes") served[served.size() / 2] = char(served[served.size() / 2] ^ 1);
    // The manifest now says 20001 bytes for a body of 20000, while the hash still fits the body:
    // the size has to be compared too.
    if (name == "Shorter") manifest.size += 1;
    if (name == "LongerAnnounced" || name == "LongerUnannounced") {
        // The manifest covers the first 19900 bytes and the server sends 20000. With the length
        // announced the excess can be known from the head; without it, only as the bytes come in.
        manifest = ManifestOf(20, file, package.left(package.size() - 100));
        options = {name == "LongerAnnounced", 1024, 0};
    }
    // Made after all changes, so the signature covers the altered fields: the expired manifest is
    // refused for its date and not for a bad signature. A text set above is kept as it is.
    if (text.isNull()) text = manifest.Text();
    ServeAnswer("V=3;R=23;Z=" + QByteArray::number(announced) + ";P=%P");
    ServeManifest(file, text, serveSignature ? signer->Sign(text) : QByteArray());
    server_.ServeBytes("/pkg/" + file, served, "application/octet-stream", options);
    // Read after the case has stored its own value, and compared again at the end: a refused
    // release must not move the floor.
    const int floorBefore = ReadInstalledRelease(data_.path());

    auto dialog = Start();
    ASSERT_TRUE(WaitClosed(*dialog));
    const PackageCheck check = GetParam().check;
    // The size refusal has a text of its own that names the limit; the other refusals share the
    // general messages.
    EXPECT_EQ(ui_.messageTexts(),
              QStringList{check == PackageCheck::TooLarge
                              ? CUpkeeperDlg::PackageTooLargeText(settings_.maxPackageBytes)
                              : PackageCheckMessage(check)});
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_FALSE(QFileInfo::exists(marker()));
    // What the manifest refuses is never fetched.
    EXPECT_EQ(PackageRequested(file), GetParam().packageFetched);
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty()) << Leftovers(program_.path()).join(' ').toStdString();
    EXPECT_TRUE(Leftovers(data_.path()).isEmpty());
    EXPECT_EQ(ReadInstalledRelease(data_.path()), floorBefore);
    const QStringList events = traceEvents();
    EXPECT_FALSE(events.contains("installer"));
    // The event records that a check was made and is written for a refusal as well, so its name
    // alone does not mean that the package passed.
    EXPECT_EQ(events.count("verified"), 1);
}

// The last column follows from where the check is made: the manifest settles all but the
// mismatches, which need the bytes of the package itself.
INSTANTIATE_TEST_SUITE_P(
    Table, UpkeeperRefusesPackage,
    ::testing::Values(RefusedCase{"NoKey", PackageCheck::NoKey, false},
                      RefusedCase{"BadKey", PackageCheck::BadKey, false},
                      RefusedCase{"NoSignature", PackageCheck::NoSignature, false},
                      RefusedCase{"OtherKey", PackageCheck::BadSignature, false},
                      RefusedCase{"NotAManifest", PackageCheck::BadManifest, false},
                      RefusedCase{"OldManifestForNewerAnswer", PackageCheck::OtherRelease, false},
                      RefusedCase{"Expired", PackageCheck::Expired, false},
                      RefusedCase{"OtherFile", PackageCheck::OtherFile, false},
                      RefusedCase{"OlderThanLastInstalled", PackageCheck::NotNewer, false},
                      RefusedCase{"LargerThanAllowed", PackageCheck::TooLarge, false},
                      RefusedCase{"OtherBytes", PackageCheck::Mismatch, true},
                      RefusedCase{"Shorter", PackageCheck::Mismatch, true},
                      RefusedCase{"LongerAnnounced", PackageCheck::Mismatch, true},
                      RefusedCase{"LongerUnannounced", PackageCheck::Mismatch, true}),
    [](const ::testing::TestParamInfo<RefusedCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(PackageVerifier, ManifestChecksTheSignatureBeforeItsFields) {
    // This test does not use the fixture, so it has to initialise the library for itself.
    ASSERT_GE(sodium_init(), 0);
    const KeyPair key, other;
    const QByteArray bytes = "manifest bytes";
    EXPECT_EQ(VerifySignature(bytes, key.Sign(bytes), key.publicBase64()), PackageCheck::Verified);
    EXPECT_EQ(VerifySignature(bytes, other.Sign(bytes), key.publicBase64()), PackageCheck::BadSignature);
    // One byte short of the 64 of a signature: counted as having no signature, not as one that
    // fails to verify.
    EXPECT_EQ(VerifySignature(bytes, key.Sign(bytes).left(63), key.publicBase64()),
              PackageCheck::NoSignature);
    // Twenty base64 characters decode to 15 bytes, too few for a 32-byte key, so the key is
    // refused even though the signature is right.
    EXPECT_EQ(VerifySignature(bytes, key.Sign(bytes), key.publicBase64().left(20)), PackageCheck::BadKey);

    const QByteArray body = "package";
    const UpdateManifest manifest = ManifestOf(20, "update.dat", body);
    const QByteArray text = manifest.Text();
    ManifestExpectation expected;
    expected.announcedRelease = 20;
    expected.file = "update.dat";
    expected.installedRelease = 19;
    expected.lastInstalledRelease = 20;  // the same release again: a failed install may be retried
    expected.now = QDateTime::currentDateTimeUtc();
    // Exactly the size of the body, 7 bytes: the limit itself is still allowed.
    expected.maxBytes = body.size();
    UpdateManifest got;
    EXPECT_EQ(CheckManifest(text, key.Sign(text), key.publicBase64(), expected, &got),
              PackageCheck::Verified);
    EXPECT_EQ(got, manifest);
    EXPECT_EQ(CheckPackage(got, body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256)),
              PackageCheck::Verified);
    // A line changed after signing, even to a valid manifest, is refused.
    UpdateManifest later = manifest;
    later.release = 21;
    // The expected release is raised along with the manifest's, so the two agree and the old
    // signature is the one thing wrong.
    expected.announcedRelease = 21;
    EXPECT_EQ(CheckManifest(later.Text(), key.Sign(text), key.publicBase64(), expected, &got),
              PackageCheck::BadSignature);
    expected.announcedRelease = 20;
    // Release 20 over an installed 20 is refused, although 20 was accepted above with the same
    // number as last installed: the one bound excludes equality, the other allows it.
    expected.installedRelease = 20;
    EXPECT_EQ(CheckManifest(text, key.Sign(text), key.publicBase64(), expected, &got),
              PackageCheck::NotNewer);
}

// The maker's script writes what the updater accepts.
TEST(PackageVerifier, SignUpdateScriptWritesAManifestTheUpdaterAccepts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.filePath("key.pem");
    const QString package = dir.filePath("fullupdate.dat");
    const QByteArray body = RandomBytes(3000);
    test::WriteFile(package, body);
    // True only for a program that started, ended within 30 seconds without a crash and returned
    // 0; a missing program gives false.
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}));
    QProcess pub;
    pub.start("openssl", {"pkey", "-in", key, "-pubout", "-outform", "DER"});
    ASSERT_TRUE(pub.waitForFinished(30000));
    // In the DER form of an Ed25519 public key the raw key is the last 32 bytes, after a fixed
    // header. The settings take just these, in base64.
    const QString publicKey = QString::fromLatin1(pub.readAllStandardOutput().right(32).toBase64());
    // The arguments are the key, the package, the release and the days of validity; the manifest
    // and its signature are written beside the package.
    ASSERT_TRUE(run(HALVIO_SIGN_UPDATE_SCRIPT, {key, package, "21", "2"}));
    ManifestExpectation expected;
    expected.announcedRelease = 21;
    expected.file = "fullupdate.dat";
    expected.installedRelease = 19;
    // Taken after the script has run, so the time left is slightly under two days, 172800 seconds;
    // the tolerance of 120 covers a slow run.
    expected.now = QDateTime::currentDateTimeUtc();
    expected.maxBytes = body.size();
    UpdateManifest manifest;
    const QByteArray text = test::ReadFile(package + ".manifest");
    ASSERT_EQ(CheckManifest(text, test::ReadFile(package + ".manifest.sig"), publicKey, expected, &manifest),
              PackageCheck::Verified)
        << text.toStdString();
    EXPECT_EQ(CheckPackage(manifest, body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256)),
              PackageCheck::Verified);
    // Two days ahead, to the second of the run.
    EXPECT_NEAR(double(expected.now.secsTo(manifest.expires)), 2.0 * 86400, 120);
    // Release 0 is refused and leaves nothing behind.
    QFile::remove(package + ".manifest");
    EXPECT_FALSE(run(HALVIO_SIGN_UPDATE_SCRIPT, {key, package, "0"}));
    // The manifest of the first run was removed before the call, so a file found here could come
    // from the refused run alone.
    EXPECT_FALSE(QFileInfo::exists(package + ".manifest"));
}

TEST_F(Upkeeper, StopDuringSlowDownloadStartsNoInstaller) {
    const QByteArray package = RandomBytes(256 * 1024);
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    // 256 KiB in 4 KiB pieces 100 ms apart take over six seconds, long enough to press the button
    // midway. The first piece is already 1.5 percent, so the bar leaves 0 early.
    ServePackage("update.dat", 20, package, {true, 4096, 100});
    auto dialog = Start();
    auto* bar = dialog->findChild<QProgressBar*>("1003");
    auto* button = dialog->findChild<QPushButton*>("1");
    ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 0; }, 20s));
    EXPECT_EQ(button->text(), QStringLiteral("중 지"));
    EXPECT_FALSE(dialog->findChild<QLabel*>("1007")->text().isEmpty());
    // Escape waits while the download runs.
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    // The same button that starts a download stops it while it runs.
    button->click();
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
}

TEST_F(Upkeeper, ButtonBeforeTheAnswerFetchesNothingAndCloses) {
    // Pressed before the answer: the URL is still empty, so the fetch fails and the dialog closes.
    server_.ServePieces(kServlet, {{"V=3;R=23;Z=20;P=" + prefix().toUtf8(), 1000}});
    // A complete, properly signed package is on offer, so the early press is the one reason that
    // nothing is fetched.
    ServePackage("update.dat", 20, RandomBytes(1000));
    auto dialog = Start();
    dialog->findChild<QPushButton*>("1")->click();
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_TRUE(dialog->downloadUrl().isEmpty());
    EXPECT_FALSE(dialog->installerStarted());
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
    EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
    EXPECT_FALSE(PackageRequested("update.dat.manifest"));
    EXPECT_FALSE(PackageRequested("update.dat"));
}

TEST_F(Upkeeper, ContextMenuOpensAboutBox) {
    // A server that stays silent keeps the dialog waiting, so no message box comes between the
    // test and the about box.
    server_.NeverAnswer(kServlet);
    auto dialog = Start();
    QAction* about = nullptr;
    for (QAction* action : dialog->actions())
        if (action->objectName() == "16") about = action;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("자동 업데이트 정보(&A)..."));
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Filled in from the timer while the box is open and checked after trigger returns.
    QString title;
    QStringList texts;
    QImage shownIcon;
    bool boxIcon = false;
    // The box runs its own event loop: answer it from a timer once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up; it then tries again 20 ms later.
        if (!box) return;
        answer.stop();
        title = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        if (auto* icon = box->findChild<QLabel*>("icon")) shownIcon = icon->pixmap().toImage();
        boxIcon = !box->windowIcon().isNull();
        // Ends the box's own event loop, so that trigger below returns. Whatever is to be checked
        // must be copied before this.
        box->accept();
    });
    answer.start(20);
    about->trigger();
    EXPECT_EQ(title, QStringLiteral("자동업데이트 버전 정보"));
    EXPECT_TRUE(texts.contains(QStringLiteral("자동 업데이트 버전 1.1")));
    // The program's emblem, not the style's generic computer, in the box and on both windows.
    const QImage emblem = UpkeeperIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(emblem.isNull());
    // QImage treats images of different pixel formats as unequal, so the format is matched before
    // the pixels are compared.
    EXPECT_EQ(shownIcon.convertToFormat(emblem.format()), emblem);
    EXPECT_NE(emblem, dialog->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32).toImage());
    EXPECT_TRUE(boxIcon);
    EXPECT_EQ(dialog->windowIcon().pixmap(32, 32).toImage().convertToFormat(emblem.format()), emblem);
}

// The window system is given the icon: the X window carries it.
TEST_F(Upkeeper, TheWindowCarriesTheProgramsIcon) {
    server_.NeverAnswer(kServlet);
    auto dialog = Start();
    ASSERT_TRUE(
        test::WaitUntil([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }, 10s));
    // xprop asks the X server for the property by window id, so the check sees what the window
    // system holds and not what Qt keeps. The window must be on screen first, hence the wait
    // above.
    const test::ToolRun xprop =
        test::RunProgram("xprop", {"-id", QString::number(dialog->winId()), "_NET_WM_ICON"});
    ASSERT_EQ(xprop.exitCode, 0) << xprop.errText().toStdString();
    // "_NET_WM_ICON(CARDINAL) = 16, 16, ..." : an icon, whose first size is 16 by 16.
    EXPECT_TRUE(xprop.outText().startsWith("_NET_WM_ICON(CARDINAL) =")) << xprop.outText().toStdString();
}

TEST_F(Upkeeper, ProgressShowsRatioOnlyWhenSizeIsKnown) {
    server_.NeverAnswer(kServlet);
    auto dialog = Start();
    auto* bar = dialog->findChild<QProgressBar*>("1003");
    auto* percent = dialog->findChild<QLabel*>("1007");
    // No download has begun that would set the bar up, so the test sets the range and start value
    // and calls the progress handler directly.
    bar->setRange(0, 100);
    bar->setValue(0);
    // A total of 0 stands for an unknown size: 500 bytes received must move neither the bar nor
    // the label.
    dialog->OnDownloadProgress(500, 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(percent->text(), QString());
    // The bar takes whole percent, cut off, and the label one decimal: 1 of 3 gives 33 and
    // "33.3%", 1 of 1000 gives 0 and "0.1%".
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
    // The time-out does not lead to a second try by itself.
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(Upkeeper, UnreachableServerIsNamed) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The port must be read before close, after which serverPort returns 0. Nothing listens there
    // any more, so the connection is refused instead of timing out.
    settings_.updatePort = probe.serverPort();
    probe.close();
    auto dialog = Start();
    ASSERT_TRUE(test::WaitUntil([&] { return !ui_.messageTexts().isEmpty(); }, 20s));
    EXPECT_EQ(ui_.messageTexts(),
              QStringList{CUpkeeperDlg::ConnectFailedText("127.0.0.1", settings_.updatePort)});
}

TEST_F(Upkeeper, NoVersionInRegistrySendsNoRequest) {
    // Undoes what SetUp stored, and has to come before Start. The answer served would lead to a
    // fetch, so the count of zero shows that not even the question was sent.
    Registry().DeleteKey(kRegVersionKey);
    ServeAnswer("V=3;R=23;Z=20;P=%P");
    auto dialog = Start(/*unattended=*/true);
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(server_.requests(), 0);
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
}

TEST_F(Upkeeper, OversizeAnswerIsRefused) {
    // The fields before the padding are complete and would announce an update; the length alone
    // makes the dialog refuse the answer.
    server_.ServePieces(kServlet, {{"V=3;R=23;Z=20;P=" + QByteArray(70 * 1024, 'x'), 0}});
    auto dialog = Start(/*unattended=*/true);
    ASSERT_TRUE(WaitClosed(*dialog));
    EXPECT_EQ(ui_.messageTexts(), QStringList{CUpkeeperDlg::AnswerTooLongText()});
    EXPECT_EQ(server_.requests(), 1);
}

// A server that trickles a byte a second keeps resetting the idle timeout; the deadline and the
// minimum rate end the download all the same, and nothing of it is kept.
TEST_F(Upkeeper, TricklingServerIsCutOffByDeadlineOrMinimumRate) {
    // A limit of 0 is switched off, so each row leaves one of the two to end the download, and the
    // trace result tells which one did.
    const struct {
        const char* name;
        qint64 deadlineMs, minBytesPerSec;
        const char* result;
    } cases[] = {{"deadline", 1500, 0, "timed out"}, {"minimum rate", 0, 100, "too slow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the box of the previous round, which would otherwise spoil the exact comparison
        // below.
        ui_.Clear();
        download_.deadlineMs = c.deadlineMs;
        download_.minBytesPerSec = c.minBytesPerSec;
        // One byte a second is far below 100 over a window of one second, so the rate rule can act
        // early.
        download_.rateWindowMs = 1000;
        ServeAnswer("V=3;R=23;Z=20;P=%P");
        // No length announced, one byte per piece, 1000 ms between pieces. The manifest and
        // signature are served at full speed, so the package alone is slow.
        ServePackage("update.dat", 20, RandomBytes(600), {false, 1, 1000});
        QElapsedTimer clock;
        clock.start();
        auto dialog = Start();
        ASSERT_TRUE(WaitClosed(*dialog));
        // 600 seconds at the server's pace; the idle timeout (15 s) would never fire.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(ui_.messageTexts(), QStringList{CUpkeeperDlg::TooSlowText()});
        EXPECT_FALSE(dialog->installerStarted());
        EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
        // The last download event wins, as the trace file may still hold one from the round
        // before.
        QString result;
        for (const QByteArray& line : test::ReadFile(tracePath()).split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event") == "download") result = event.value("result").toString();
        }
        EXPECT_EQ(result, QString::fromLatin1(c.result));
    }
}

// The close box ends the download at once, whether the server stalls on the manifest or trickles
// the package, and no temporary file is left.
TEST_F(Upkeeper, CloseBoxStopsTheDownloadAndCleansUp) {
    for (const bool stalledManifest : {true, false}) {
        SCOPED_TRACE(stalledManifest ? "stalled manifest" : "trickled package");
        ServeAnswer("V=3;R=23;Z=20;P=%P");
        ServePackage("update.dat", 20, RandomBytes(256 * 1024), {true, 1024, 200});
        // Has to follow ServePackage, which has just set an answer for the same path.
        if (stalledManifest) server_.NeverAnswer("/pkg/update.dat.manifest");
        auto dialog = Start();
        auto* bar = dialog->findChild<QProgressBar*>("1003");
        // With the manifest stalled the bar would stay at 0, so the request itself is the sign
        // that the fetch is under way.
        if (stalledManifest)
            ASSERT_TRUE(test::WaitUntil([&] { return PackageRequested("update.dat.manifest"); }, 20s));
        else
            ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 0; }, 20s));
        // The fetch of the manifest counts as downloading too, not just that of the package.
        ASSERT_TRUE(dialog->downloading());
        // As the window manager's close box does.
        dialog->windowHandle()->close();
        // Checked straight after the close with no wait between: the stop is finished when close
        // returns.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->downloading());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(Leftovers(program_.path()).isEmpty())
            << Leftovers(program_.path()).join(' ').toStdString();
        // Nothing comes back later to install what was stopped.
        QElapsedTimer settle;
        settle.start();
        // The result is not used. The call just runs the event loop for half a second, so that a
        // late reply or timer would get its turn.
        test::WaitUntil([&] { return settle.elapsed() > 500; }, 2s);
        EXPECT_FALSE(dialog->installerStarted());
        EXPECT_TRUE(Leftovers(program_.path()).isEmpty());
        EXPECT_TRUE(ui_.messageTexts().isEmpty());
    }
}

// An HTTP server on its own thread that answers one request with a body without length and
// without end, sent as fast as the connection takes it, and counts what it has sent.
class Firehose {
public:
    Firehose() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname then reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // On failure port_ stays 0 and no thread is started; the test checks the port before using
        // the server.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started last, when the listener and the port are set, because Run uses the listener at
        // once.
        thread_ = std::thread([this] { Run(); });
    }
    ~Firehose() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown before this wakes a thread still waiting in accept, so the join can end.
        // The descriptor is closed after the join, when the thread no longer uses it.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    qint64 sent() const { return sent_; }

private:
    void Run() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        QByteArray request;
        char buffer[4096];
        // Reads up to the empty line that ends the request head; a closed or failed connection
        // also ends the loop.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, n);
        }
        // Without a Content-Length and with Connection: close, the body ends when the connection
        // does, so the client cannot know its size beforehand.
        const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray piece(64 * 1024, 'x');
        for (;;) {
            // send blocks while the buffers are full, so the count follows what the connection has
            // taken. MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE
            // would end the test program.
            const ssize_t n = ::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent_ += n;
        }
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because the server thread adds to it while the test's thread reads it.
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

// A body without a length, sent as fast as it is taken, is written out as it comes and cut at the
// ceiling: the network layer never holds more than a little of it, even when the UI thread is slow.
TEST(PackageDownload, EndlessBodyWithoutLengthStopsAtTheCeilingAndIsNeverHeldWhole) {
    // Declared first and so destroyed last: the client side is gone by then, which makes the
    // blocked send fail and lets the destructor's join return.
    Firehose server;
    ASSERT_NE(server.port(), 0);
    QNetworkAccessManager network;
    CPackageDownload download(&network);
    QTemporaryFile sink;
    ASSERT_TRUE(sink.open());
    constexpr qint64 kCeiling = qint64(48) << 20;
    qint64 ahead = 0;
    QObject::connect(&download, &CPackageDownload::progress, [&] {
        // Bytes sent but not yet handed to the download, at their highest. They can lie only in
        // socket buffers and in the network layer.
        ahead = std::max(ahead, server.sent() - download.received());
        // A busy UI thread: the network layer must not read on without bound meanwhile.
        std::this_thread::sleep_for(2ms);
    });
    // Empty until finished arrives, so the wait can tell a download still running from any
    // outcome.
    std::optional<CPackageDownload::Outcome> outcome;
    QObject::connect(&download, &CPackageDownload::finished, [&](auto o) { outcome = o; });
    DownloadLimits limits;
    limits.maxBytes = kCeiling;
    download.Start(QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(server.port())), &sink, limits);
    ASSERT_TRUE(test::WaitUntil([&] { return outcome.has_value(); }, 60s));
    EXPECT_EQ(*outcome, CPackageDownload::Outcome::TooLarge);
    EXPECT_LE(sink.size(), kCeiling);
    // With the check above this puts the file between 47 and 48 MiB: data was written as it came,
    // up to the ceiling, and not thrown away in one large block.
    EXPECT_GT(sink.size(), kCeiling - (qint64(1) << 20));
    // Socket buffers on both sides and the reply's read buffer; an unbounded reader is far ahead.
    EXPECT_LT(ahead, qint64(16) << 20) << ahead;
}

TEST(DownloadSettings, ReadsTheUpdateSectionAndKeepsDefaultsForBadValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const DownloadSettings defaults;
    // The file does not exist yet, and the defaults are returned.
    EXPECT_EQ(DownloadSettings::Load(path).deadlineMs, defaults.deadlineMs);
    // One good value among two bad ones, a negative number and a word: each key falls back alone,
    // and the good one is still taken.
    test::WriteFile(path, "[update]\ndownloadDeadlineMs=90000\nminBytesPerSec=-5\nrateWindowMs=x\n");
    const DownloadSettings s = DownloadSettings::Load(path);
    EXPECT_EQ(s.deadlineMs, 90000);
    EXPECT_EQ(s.minBytesPerSec, defaults.minBytesPerSec);
    EXPECT_EQ(s.rateWindowMs, defaults.rateWindowMs);
}

// The program itself: options, settings file, unattended runs and the trace.
TEST_F(Upkeeper, ProgramTracesItsRunAndClosesByItselfWhenUnattended) {
    const QString settingsFile = data_.filePath("settings.ini");
    {
        // The block around this matters: QSettings writes the file at the latest when it is
        // destroyed, which must happen before the program starts.
        QSettings ini(settingsFile, QSettings::IniFormat);
        ini.setValue("update/host", "127.0.0.1");
        ini.setValue("update/port", settings_.updatePort);
    }
    const struct {
        const char* answer;
        // The trace path is given once by argument and once by environment variable, so the two
        // rows cover both ways.
        bool traceFromEnvironment;
        QStringList events;
    } cases[] = {
        {"V=3;R=23;Z=19;P=%P", false, {"request", "answer", "message", "close"}},
        // An answer of another protocol leaves nothing to wait for when no one watches.
        {"V=2;R=23;Z=30;P=%P", true, {"request", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The lines are read by position below, so each round needs a trace file of its own.
        QFile::remove(tracePath());
        ServeAnswer(c.answer);
        // Starts from this process's environment and adds to the copy, so the test process itself
        // is left unchanged.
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
        // value returns an empty array for a missing line, which parses to an empty object: a
        // short trace fails the checks instead of crashing the test.
        const QList<QByteArray> lines = test::ReadFile(tracePath()).split('\n');
        const QJsonObject request = QJsonDocument::fromJson(lines.value(0)).object();
        EXPECT_EQ(request.value("text").toString(), "GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0\r\n\r\n");
        // The default of -1 makes the check fail when the time is missing or is not a number.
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
