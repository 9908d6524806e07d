/*
 * Sends settings through real INI files and checks what comes back, including when the file is
 * missing, hand-written or reached through a link. Load and Save follow the path that
 * HALVIO_SETTINGS holds at the time of the call, so a test that needs its own file points the
 * variable into a temporary folder, then writes, loads and compares. The variable belongs to the
 * whole process, so those tests keep its former value and put it back at the end.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

TEST(Settings, DefaultsWithoutAFileAndValuesAfterSaving) {
    // Load has to find nothing here, or values from an earlier run would show up among the
    // defaults.
    QFile::remove(Settings::FilePath());
    Settings s = Settings::Load();
    EXPECT_TRUE(s.updateHost.isEmpty());  // no update check unless configured
    EXPECT_EQ(s.updatePort, 80);
    EXPECT_EQ(s.servletPath, "qlv/servlet/Qlv");
    EXPECT_EQ(s.productCode, "HV");
    EXPECT_EQ(s.installerName, "qvp_update");
    EXPECT_TRUE(s.updatePublicKey.isEmpty());  // no key: no package is trusted
    EXPECT_EQ(s.maxPackageBytes, qint64(512) * 1024 * 1024);
    EXPECT_EQ(s.connectTimeoutMs, 5000);
    EXPECT_EQ(s.answerTimeoutMs, 15000);
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // holds.
    EXPECT_EQ(s.unpackMaxBytes, qint64(2) << 30);
    EXPECT_EQ(s.unpackMinFreeBytes, qint64(512) << 20);
    EXPECT_EQ(s.flashMaxMovieBytes, qint64(64) << 20);
    EXPECT_EQ(s.flashFirstFrameTimeoutMs, 15000);

    s.updateHost = "127.0.0.1";
    s.updatePort = 8089;
    s.dataFolder = "/tmp/데이터";
    // Cut to 32 bits, 6 << 30 would come back as 2 << 30 and the 5 << 30 below as 1 << 30, so a
    // narrow conversion on either way fails the comparisons.
    s.maxPackageBytes = qint64(6) << 30;  // beyond 32 bits
    s.unpackMaxBytes = qint64(5) << 30;
    s.unpackMinFreeBytes = 4096;
    s.flashMaxMovieBytes = qint64(5) << 30;
    s.flashFirstFrameTimeoutMs = 1500;
    ASSERT_TRUE(s.Save());
    const Settings t = Settings::Load();
    EXPECT_EQ(t.updateHost, "127.0.0.1");
    EXPECT_EQ(t.updatePort, 8089);
    EXPECT_EQ(t.dataFolder, "/tmp/데이터");
    EXPECT_EQ(t.maxPackageBytes, qint64(6) << 30);
    EXPECT_EQ(t.unpackMaxBytes, qint64(5) << 30);
    EXPECT_EQ(t.unpackMinFreeBytes, 4096);
    EXPECT_EQ(t.flashMaxMovieBytes, qint64(5) << 30);
    EXPECT_EQ(t.flashFirstFrameTimeoutMs, 1500);
    QFile::remove(Settings::FilePath());
}

// Anything but the three modes, in any case, leaves the default: a typo must not switch resuming off.
TEST(Settings, ResumeModeTakesOnlyItsThreeValues) {
    QTemporaryDir dir;
    const QByteArray isolated = qgetenv("HALVIO_SETTINGS");
    const QString path = dir.filePath("settings.ini");
    qputenv("HALVIO_SETTINGS", path.toLocal8Bit());
    // The empty line leaves the key out, while resume= gives it an empty value; both end at ask.
    // resume=NEVER must come back as never, so the case in the file does not reach the callers.
    const std::pair<QByteArray, QString> cases[] = {
        {"", "ask"},           {"resume=always", "always"}, {"resume=NEVER", "never"},
        {"resume=ask", "ask"}, {"resume=sometimes", "ask"}, {"resume=", "ask"},
    };
    for (const auto& [line, mode] : cases) {
        SCOPED_TRACE(line.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[playback]\n" + line + "\n");
        file.close();
        EXPECT_EQ(Settings::Load().resumeMode, mode);
    }
    // The file still holds the last case's empty resume=, which loads as ask, so never can only
    // come from this Save.
    Settings s;
    s.resumeMode = "never";
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Settings::Load().resumeMode, "never");
    qputenv("HALVIO_SETTINGS", isolated);
}

// Files written by hand or by an earlier run are read from disk, not from this process's cache.
TEST(Settings, GeneralKeysAreReadFromAFileWhateverWroteIt) {
    QTemporaryDir dir;
    const QByteArray isolated = qgetenv("HALVIO_SETTINGS");
    struct Case {
        const char* what;
        QByteArray text;
    };
    // One key under three spellings of its section; [%General] is how QSettings writes a group
    // really named General. The section order changes too, so the host is read before as well as
    // after the general keys.
    const Case cases[] = {
        {"by hand", "[update]\nhost=example.org\n[general]\ndataFolder=/data/by-hand\n"},
        {"by hand, capital", "[General]\ndataFolder=/data/by-hand\n[update]\nhost=example.org\n"},
        {"by QSettings", "[%General]\ndataFolder=/data/by-hand\n[update]\nhost=example.org\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString("settings%1.ini").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        qputenv("HALVIO_SETTINGS", path.toLocal8Bit());
        const Settings s = Settings::Load();
        EXPECT_EQ(s.dataFolder, "/data/by-hand");
        EXPECT_EQ(s.updateHost, "example.org");
    }
    qputenv("HALVIO_SETTINGS", isolated);
}

// A settings file that is a link to another file: saving replaces the link with a file of its own,
// in the very format a regular file gets, and leaves what the link pointed to untouched.
TEST(Settings, SavingReplacesALinkAndLeavesItsTargetAlone) {
    QTemporaryDir dir;
    const QByteArray isolated = qgetenv("HALVIO_SETTINGS");
    // The test never sets kept through Settings, so finding it after Save shows that Save carries
    // over what the file already held.
    const QByteArray theirs = "[update]\nhost=elsewhere.example\n\n[other]\nkept=1\n";
    const QString target = dir.filePath("theirs/settings.ini");
    const QString linked = dir.filePath("config/settings.ini");
    const QString regular = dir.filePath("regular/settings.ini");
    test::WriteFile(target, theirs);
    test::WriteFile(regular, theirs);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
    ASSERT_TRUE(QFile::link(target, linked));

    for (const QString& path : {linked, regular}) {
        qputenv("HALVIO_SETTINGS", path.toLocal8Bit());
        Settings s = Settings::Load();
        EXPECT_EQ(s.updateHost, "elsewhere.example");
        s.updatePort = 8081;
        s.resumeMode = "never";
        ASSERT_TRUE(s.Save());
        const Settings t = Settings::Load();
        EXPECT_EQ(t.updateHost, "elsewhere.example");
        EXPECT_EQ(t.updatePort, 8081);
        EXPECT_EQ(t.resumeMode, "never");
        // Hidden entries are listed too, so a temporary or lock file left beside the settings
        // fails this.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"settings.ini"});
    }
    qputenv("HALVIO_SETTINGS", isolated);
    EXPECT_EQ(test::ReadFile(target), theirs);
    // isFile follows links and is also true for a link to a file, so the link itself has to be
    // ruled out separately.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo(linked).isFile());
    EXPECT_EQ(test::ReadFile(linked), test::ReadFile(regular));
    EXPECT_TRUE(test::ReadFile(linked).contains("kept=1"));
}

}  // namespace
}  // namespace halvio
