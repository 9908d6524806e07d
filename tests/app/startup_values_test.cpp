/*
 * Checks what StartupValues::Load makes of the registry file when the player starts: the messages
 * it shows, the values it derives and what it leaves stored. The main test is a table whose rows
 * each prepare a store in a folder of their own, run Load on it and then read the store back.
 * Where file modes must count, Load alone runs inside the scope of an AsAnotherUser, so preparing
 * and checking keep the rights of the test's own user. The other tests cover the values that do
 * not come from the registration, and the setting that overrides it.
 */
#include "player/app/startup_values.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/app/registration.h"
#include "test_support.h"

namespace halvio {
namespace {

// Expected program folders are this path up to and including its last slash: /usr/lib/halvio/.
constexpr const char* kThisProgram = "/usr/lib/halvio/HalvioPlayer";

// Root reads and writes any file whatever its mode. For the rows that need a store the user
// cannot read or write, this thread's file checks are made as another user for a while (the file
// system user id), as a user's own player meets such a file.
class AsAnotherUser {
public:
    // setfsuid reports no error; it returns the previous id. The second call therefore tells
    // whether the first one worked. On Linux, leaving file system user id 0 also drops the right
    // to pass over file modes, and only for the calling thread.
    AsAnotherUser() {
        if (geteuid() != 0) return;  // the mode alone already stops the owner
        setfsuid(kNobody);
        active_ = static_cast<uid_t>(setfsuid(kNobody)) == kNobody;
    }
    ~AsAnotherUser() {
        if (active_) setfsuid(0);
    }
    // False for root without the right to change its file system user id.
    bool effective() const { return active_ || geteuid() != 0; }
    // A copy would switch back to root at its own end, while the original still counts on being
    // another user.
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool active_ = false;
};

// chmod sets exactly this mode, whatever the umask. The function returns void because ASSERT_EQ
// needs that.
void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Stores a registration with any command text, so rows can use quotes or doubled slashes. The
// version key is made without a value: a version found afterwards was written by Load.
void Register(const QString& path, const QString& command) {
    Registry r(path);
    r.CreateKey(kRegVersionKey);
    r.CreateKey(kRegOpenCommandKey);
    r.SetString(kRegOpenCommandKey, command);
}

// What a start finds in the store and what it then shows, writes and derives. Only a store that
// exists but cannot be read or written, or a registration someone left broken, shows a message.
TEST(StartupValues, AFirstStartRegistersAndOnlyABrokenStoreShowsMessages) {
    // A store that cannot be opened is reported twice, first for the version and then for the open
    // command.
    const QStringList cannotOpen = {"Version Open regist error", "Open regist error"};
    struct Row {
        const char* what;
        // Prepares the store in the folder; returns its path.
        std::function<QString(const QString& folder)> setUp;
        // Set for the rows that depend on file modes, which would not stop root.
        bool asAnotherUser;
        QStringList messages;
        QString programFolder;
        QString command;        // the open command stored afterwards; empty: none
        std::uint32_t version;  // the version stored afterwards; 0: none
    };
    const Row rows[] = {
        {"absent: a first start registers this program",
         [](const QString& folder) { return folder + "/HalvioPlayer/registry.ini"; },
         false,
         {},
         "/usr/lib/halvio/",
         "/usr/lib/halvio/HalvioPlayer %1",
         19},
        {"readable, with another key only: still no registration",
         [](const QString& folder) {
             // The file exists and can be read, so it is the missing open command, not a missing
             // file, that makes Load register this program.
             Registry r(folder + "/registry.ini");
             r.CreateKey(kRegFilenameKey);
             r.SetString(kRegFilenameKey, "NULL");
             return r.path();
         },
         false,
         {},
         "/usr/lib/halvio/",
         "/usr/lib/halvio/HalvioPlayer %1",
         19},
        {"registered by an install: kept",
         [](const QString& folder) {
             // The doubled slash becomes a single one in the program folder, while the stored
             // command keeps both.
             Register(folder + "/registry.ini", "/opt/halvio//HalvioPlayer %1");
             return folder + "/registry.ini";
         },
         false,
         {},
         "/opt/halvio/",
         "/opt/halvio//HalvioPlayer %1",
         19},
        {"quoted program path keeps its quote",
         [](const QString& folder) {
             Register(folder + "/registry.ini", "\"/opt/my player/HalvioPlayer\" \"%1\"");
             return folder + "/registry.ini";
         },
         false,
         {},
         "\"/opt/my player/",
         "\"/opt/my player/HalvioPlayer\" \"%1\"",
         19},
        {"open command key without a value: someone's broken registration",
         [](const QString& folder) {
             // The key is there but holds no command. Load reports this and leaves it so, instead
             // of registering this program over it; the version is still written.
             Registry r(folder + "/registry.ini");
             r.CreateKey(kRegVersionKey);
             r.CreateKey(kRegOpenCommandKey);
             return r.path();
         },
         false,
         {"Regist QueryValue error"},
         "",
         "",
         19},
        {"a folder in its place",
         [](const QString& folder) {
             // Makes a directory named registry.ini, which cannot be opened as a file even by
             // root.
             QDir(folder).mkpath("registry.ini");
             return folder + "/registry.ini";
         },
         false, cannotOpen, "", "", 0},
        {"its folder cannot be made",
         [](const QString& folder) {
             // A plain file has the name of the folder that is needed, so the folder cannot be
             // made, whatever the rights.
             test::WriteFile(folder + "/HalvioPlayer", "a file where the folder would be");
             return folder + "/HalvioPlayer/registry.ini";
         },
         false, cannotOpen, "", "", 0},
        {"unreadable",
         [](const QString& folder) {
             // The store is written first, then closed off. The folder is opened to everyone
             // because a temporary folder is private to its owner; this way the file's own mode is
             // the only obstacle.
             Register(folder + "/registry.ini", "/opt/halvio/HalvioPlayer %1");
             SetMode(folder + "/registry.ini", 0);
             SetMode(folder, 0777);
             return folder + "/registry.ini";
         },
         true, cannotOpen, "", "/opt/halvio/HalvioPlayer %1", 0},
        {"unwritable, nothing registered",
         [](const QString& folder) {
             // The folder loses its write permission too: with it, a read-only file could still be
             // replaced by a new one of the same name.
             test::WriteFile(folder + "/registry.ini", "");
             SetMode(folder + "/registry.ini", 0444);
             SetMode(folder, 0555);
             return folder + "/registry.ini";
         },
         true, cannotOpen, "", "", 0},
        {"unwritable, registered: read, but the version cannot be set",
         [](const QString& folder) {
             // Reading works, so the program folder is derived from the stored command. Only
             // writing the version fails, which gives one message and leaves the version at 0.
             Register(folder + "/registry.ini", "/opt/halvio/HalvioPlayer %1");
             SetMode(folder + "/registry.ini", 0444);
             SetMode(folder, 0555);
             return folder + "/registry.ini";
         },
         true,
         {"Version SetValue error"},
         "/opt/halvio/",
         "/opt/halvio/HalvioPlayer %1",
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        const QString path = r.setUp(dir.path());
        // Read before the user changes, for the comparison after Load. A path that is missing or
        // is a folder gives an empty array.
        const QByteArray before = QFileInfo(path).isFile() ? test::ReadFile(path) : QByteArray();
        Registry registry(path);
        UiScript ui;
        StartupValues v;
        {
            // The optional makes the switch only for rows that ask for it, and its end at the
            // closing brace restores the user before the checks and before the temporary folder is
            // removed.
            std::optional<AsAnotherUser> other;
            if (r.asAnotherUser) other.emplace();
            if (other && !other->effective()) {
                std::printf("skipped \"%s\": root cannot act as another user here\n", r.what);
                continue;
            }
            v = StartupValues::Load(registry, kThisProgram);
        }
        // Some rows took away write permission from the folder; without it an owner other than
        // root could not delete the files inside.
        SetMode(dir.path(), 0700);
        EXPECT_EQ(ui.messageTexts(), r.messages);
        EXPECT_EQ(v.programFolder, r.programFolder);
        if (r.asAnotherUser) {
            EXPECT_EQ(test::ReadFile(path), before) << "a store the user cannot use is left as it is";
        }
        // Starts empty, as the version below starts at 0, so a row that expects no stored value
        // compares with these when the query finds nothing.
        QString command;
        registry.QueryString(kRegOpenCommandKey, &command);
        EXPECT_EQ(command, r.command);
        std::uint32_t version = 0;
        registry.QueryDword(kRegVersionKey, &version);
        EXPECT_EQ(version, r.version);
    }
}

TEST(StartupValues, WhatThePlayerWritesGoesToTheDataFolder) {
    QTemporaryDir dir;
    Registry registry(dir.filePath("registry.ini"));
    QString error;
    ASSERT_TRUE(RegisterFileType(registry, kThisProgram, &error)) << error.toStdString();
    QString command;
    ASSERT_EQ(registry.QueryString(kRegOpenCommandKey, &command), RegistryStatus::Ok);
    EXPECT_EQ(command, "/usr/lib/halvio/HalvioPlayer %1");

    UiScript ui;
    const StartupValues v = StartupValues::Load(registry, kThisProgram);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
    EXPECT_EQ(v.programFolder, "/usr/lib/halvio/");
    // The paths below are compared with text built from the same function, so an empty folder
    // would go unnoticed there.
    ASSERT_FALSE(UserDataFolder().isEmpty());
    EXPECT_EQ(v.unpackFolder, UserDataFolder() + "/Lecture");
    EXPECT_EQ(v.handoverFilePath, UserDataFolder() + "/param.dat");
    // The open dialog starts in the folder the program was started from, not in the data folder.
    EXPECT_EQ(v.openDialogFolder, QDir::currentPath());
    EXPECT_EQ(v.updatePort, 80);
    EXPECT_EQ(v.servletPath, "qlv/servlet/Qlv");
}

TEST(StartupValues, TheProgramFolderSettingNeedsNoRegistration) {
    // The settings are shared with the other tests in this process, so the old ones are kept and
    // saved again at the end.
    Settings saved = Settings::Load();
    Settings s = saved;
    s.programFolder = "/srv/halvio";
    ASSERT_TRUE(s.Save());
    QTemporaryDir dir;
    Registry registry(dir.filePath("registry.ini"));
    // There is a version key but no open command, the case in which the program's own folder would
    // otherwise be used.
    registry.CreateKey(kRegVersionKey);
    UiScript ui;
    // The setting wins, and gets the closing slash it lacks: /srv/halvio becomes /srv/halvio/.
    // These are EXPECT checks, so a failure still reaches the line that restores the settings.
    EXPECT_EQ(StartupValues::Load(registry, kThisProgram).programFolder, "/srv/halvio/");
    EXPECT_TRUE(ui.messageTexts().isEmpty());
    ASSERT_TRUE(saved.Save());
}

}  // namespace
}  // namespace halvio
