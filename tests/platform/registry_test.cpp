/*
 * Checks the file-backed registry through its status codes and through what ends up on disk. A key
 * has to be created before it can be opened, set or queried, and each test works on its own
 * temporary folder, so no real settings are touched. Later tests reopen the file, deny access to
 * it, or put a symbolic link in its place.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace halvio {
namespace {

TEST(Registry, StatusOfEachStep) {
    QTemporaryDir dir;
    Registry reg(dir.filePath("reg.ini"));
    QString s;
    std::uint32_t n = 0;
    EXPECT_EQ(reg.OpenKey(kRegVersionKey), RegistryStatus::OpenFailed);
    EXPECT_EQ(reg.QueryString(kRegOpenCommandKey, &s), RegistryStatus::OpenFailed);
    // Setting a value does not create the key: without CreateKey it fails at the open step, not at
    // the set step.
    EXPECT_EQ(reg.SetDword(kRegVersionKey, 19), RegistryStatus::OpenFailed);

    ASSERT_EQ(reg.CreateKey(kRegVersionKey), RegistryStatus::Ok);
    EXPECT_EQ(reg.OpenKey(kRegVersionKey), RegistryStatus::Ok);
    EXPECT_EQ(reg.QueryDword(kRegVersionKey, &n), RegistryStatus::QueryFailed);  // no value yet
    ASSERT_EQ(reg.SetDword(kRegVersionKey, 19), RegistryStatus::Ok);
    EXPECT_EQ(reg.QueryString(kRegVersionKey, &s), RegistryStatus::QueryFailed);  // wrong type
    ASSERT_EQ(reg.QueryDword(kRegVersionKey, &n), RegistryStatus::Ok);
    EXPECT_EQ(n, 19u);
}

TEST(Registry, StringsSurviveAnotherReader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/reg.ini");
    // Quotes, a backslash followed by n, brackets, an equals sign and Hangul could each be
    // mistaken for file syntax or lost in encoding, so all must come back unchanged.
    const QString command = QStringLiteral("\"/opt/할비오 재생기/HalvioPlayer\" \"%1\"\\n[x]=y");
    {
        // The first object is gone before the second reads, so the values can only come from the
        // file. The folder "sub" was not made beforehand; writing has to create it.
        Registry reg(path);
        ASSERT_EQ(reg.CreateKey(kRegOpenCommandKey), RegistryStatus::Ok);
        ASSERT_EQ(reg.SetString(kRegOpenCommandKey, command), RegistryStatus::Ok);
        ASSERT_EQ(reg.CreateKey(kRegFilenameKey), RegistryStatus::Ok);
        ASSERT_EQ(reg.SetString(kRegFilenameKey, "NULL"), RegistryStatus::Ok);
    }
    Registry again(path);
    QString s;
    ASSERT_EQ(again.QueryString(kRegOpenCommandKey, &s), RegistryStatus::Ok);
    EXPECT_EQ(s, command);
    ASSERT_EQ(again.QueryString(kRegFilenameKey, &s), RegistryStatus::Ok);
    EXPECT_EQ(s, "NULL");
}

TEST(Registry, UnreadableFileFailsToOpenAndUnwritableFailsToSet) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read.
    QDir().mkpath(dir.filePath("asdir.ini"));
    EXPECT_EQ(Registry(dir.filePath("asdir.ini")).OpenKey(kRegVersionKey), RegistryStatus::OpenFailed);

    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const QString sub = dir.filePath("ro");
    QDir().mkpath(sub);
    Registry reg(sub + "/reg.ini");
    ASSERT_EQ(reg.CreateKey(kRegVersionKey), RegistryStatus::Ok);
    // Without write permission on the folder no file can be created or replaced in it. The key was
    // created beforehand, so the failure belongs to the write and not to a missing key.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(reg.SetDword(kRegVersionKey, 19), RegistryStatus::SetFailed);
    // Write permission comes back so that QTemporaryDir can delete the folder's contents.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A registry file that is a link: a write replaces the link with a file in the usual format and
// leaves the link's target as it was.
TEST(Registry, AWriteReplacesALinkAndLeavesItsTargetAlone) {
    QTemporaryDir dir;
    Registry regular(dir.filePath("regular.ini"));
    ASSERT_EQ(regular.CreateKey(kRegVersionKey), RegistryStatus::Ok);
    ASSERT_EQ(regular.SetDword(kRegVersionKey, 18), RegistryStatus::Ok);
    const QString target = dir.filePath("elsewhere.ini");
    // The target starts as an exact copy of the regular file, so the same calls on both must end
    // in identical bytes.
    ASSERT_TRUE(QFile::copy(regular.path(), target));
    const QString linkPath = dir.filePath("registry.ini");
    ASSERT_TRUE(QFile::link(target, linkPath));
    QFile before(target);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray theirs = before.readAll();

    Registry linked(linkPath);
    for (Registry* reg : {&regular, &linked}) {
        ASSERT_EQ(reg->CreateKey(kRegOpenCommandKey), RegistryStatus::Ok);
        ASSERT_EQ(reg->SetString(kRegOpenCommandKey, "/opt/할비오/HalvioPlayer %1"), RegistryStatus::Ok);
        // The linked registry never creates this key itself; it is found because the existing
        // content is read through the link. Changing 18 to 19 makes a write into the target show
        // up.
        ASSERT_EQ(reg->SetDword(kRegVersionKey, 19), RegistryStatus::Ok);
    }
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), theirs);
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    QFile a(linkPath), b(regular.path());
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    std::uint32_t version = 0;
    ASSERT_EQ(linked.QueryDword(kRegVersionKey, &version), RegistryStatus::Ok);
    EXPECT_EQ(version, 19u);
}

}  // namespace
}  // namespace halvio
