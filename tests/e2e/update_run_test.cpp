// The update path through both real programs: the player finds a newer release, starts the updater
// from its program folder and closes; the updater asks again, fetches the package's signed manifest
// and the package, and starts the installer only for a package whose manifest verifies.
#include <QCryptographicHash>
#include <QDateTime>

#include <sodium.h>

#include "player_run.h"
#include "test_http_server.h"
#include "update/update_manifest.h"

namespace halvio::e2e {
namespace {

using namespace std::chrono_literals;

class UpdateRun : public PlayerRun, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateRun, ThePlayerHandsOverAndTheUpdaterInstallsOnlyASignedPackage) {
    const bool tampered = GetParam();
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray package = QByteArray("installer payload ") + QByteArray(100000, 'x');
    // The manifest a maker signs: release 20 of update.dat, its size and hash, valid for a week.
    UpdateManifest manifest;
    manifest.release = 20;
    manifest.file = QStringLiteral("update.dat");
    manifest.size = package.size();
    manifest.sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
    manifest.expires = QDateTime::currentDateTimeUtc().addDays(7);
    manifest.expires.setTime(QTime(manifest.expires.time().hour(), 0));
    const QByteArray text = manifest.Text();
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.constData()), text.size(), sk);
    if (tampered) signature[10] = char(signature[10] ^ 0x20);

    // The program folder holds a copy of the updater (it finds its folder from its own file) and a
    // fake installer that notes where it ran. The note appears whole, by a rename: the test reads it
    // as soon as it exists.
    const QString program = root + "/program";
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QFile::copy(test::BuiltProgram("upkeeper"), program + "/upkeeper"));
    test::WriteFile(program + "/qvp_update",
                    "#!/bin/sh\nd=$(dirname \"$0\")\npwd > \"$d/installed.part\" && mv \"$d/installed.part\" "
                    "\"$d/installed\"\n");
    QFile::setPermissions(program + "/qvp_update",
                          QFile::permissions(program + "/qvp_update") | QFileDevice::ExeOwner);

    test::TestHttpServer server;
    ASSERT_TRUE(server.listening());
    const QString prefix = server.url("/pkg/").toString();
    // The player runs version 19; 20 is the next release.
    server.ServePieces("/qlv/servlet/Qlv",
                       {{"HTTP/1.0 200 OK\r\n\r\nV=3;R=23;Z=20;P=" + prefix.toUtf8() + ";", 0}});
    server.ServeBytes("/pkg/update.dat", package, "application/octet-stream", {});
    server.ServeBytes("/pkg/update.dat.manifest", text, "text/plain", {});
    server.ServeBytes("/pkg/update.dat.manifest.sig", signature, "application/octet-stream", {});

    // Written as text: QSettings would file the "general" keys under its own [%General] group.
    test::WriteFile(root + "/settings.ini",
                    "[update]\nhost=127.0.0.1\nport=" + QByteArray::number(server.url("/").port()) +
                        "\npublicKey=" + QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64() +
                        "\n[general]\nprogramFolder=" + program.toUtf8() + "\n");
    const QString updaterTrace = root + "/upkeeper.jsonl";
    env.insert("HALVIO_UPKEEPER_TRACE", updaterTrace);

    // The player is started without a lecture: the hand-over comes at once, then it closes.
    const QString trace = root + "/trace.jsonl";
    QProcess player;
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(test::BuiltProgram("HalvioPlayer"), {"--trace", trace, "--exit-after-ms", "60000"});
    ASSERT_TRUE(player.waitForStarted());
    // The test's own server answers only while this loop turns.
    ASSERT_TRUE(test::WaitUntil([&] { return player.state() == QProcess::NotRunning; }, 70s));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    bool started = false;
    for (const Event& e : Only(ReadEvents(trace), "update"))
        if (e.f["state"].toString() == "start") started = e.f["started"].toBool();
    EXPECT_TRUE(started);

    // The updater runs unattended and closes by itself once its work is done.
    const auto closed = [&] { return !Only(ReadEvents(updaterTrace), "close").empty(); };
    ASSERT_TRUE(test::WaitUntil(closed, 60s));
    const std::vector<Event> updater = ReadEvents(updaterTrace);
    SCOPED_TRACE(test::ReadFile(updaterTrace).toStdString());
    SCOPED_TRACE(test::ReadFile(trace).toStdString());
    const std::vector<Event> verified = Only(updater, "verified");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].f["ok"].toBool(), !tampered);
    if (tampered) {
        EXPECT_FALSE(QFile::exists(program + "/installed"));
        EXPECT_FALSE(QFile::exists(program + "/update.dat"));
        EXPECT_TRUE(Only(updater, "installer").empty());
    } else {
        ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(program + "/installed"); }, 10s));
        EXPECT_EQ(test::ReadFile(program + "/installed").trimmed(), QDir(program).canonicalPath().toUtf8());
        EXPECT_EQ(test::ReadFile(program + "/update.dat"), package);
        EXPECT_FALSE(Only(updater, "manifest").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Package, UpdateRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& caseInfo) {
                             return caseInfo.param ? std::string("Tampered") : std::string("Signed");
                         });

}  // namespace
}  // namespace halvio::e2e
