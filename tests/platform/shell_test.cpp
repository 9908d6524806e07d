#include "platform/shell.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        SetShellOpenHook([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        test::WriteFile(dir.filePath("Notes.PDF"), "%PDF-1.4\n");
        test::WriteFile(dir.filePath("setup.sh"), "#!/bin/sh\necho hi\n");
        test::WriteFile(dir.filePath("tool"),
                        "\x7f"
                        "ELF");
        QFile::setPermissions(dir.filePath("tool"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override { SetShellOpenHook(nullptr); }
    QTemporaryDir dir;
    std::vector<QUrl> opened;
};

TEST_F(Shell, OpensWebAddressesAndDocuments) {
    EXPECT_EQ(ShellOpen("https://www.example.org/a?b=1"), ShellResult::Opened);
    EXPECT_EQ(ShellOpen("mailto:someone@example.org"), ShellResult::Opened);
    EXPECT_EQ(ShellOpen("notes.pdf", dir.path()), ShellResult::Opened);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].toString(), "https://www.example.org/a?b=1");
    EXPECT_EQ(opened[2].toLocalFile(), dir.filePath("Notes.PDF"));
}

TEST_F(Shell, NeverRunsAProgram) {
    EXPECT_EQ(ShellOpen("tool", dir.path()), ShellResult::Refused);
    EXPECT_EQ(ShellOpen(dir.filePath("setup.sh")), ShellResult::Refused);
    EXPECT_EQ(ShellOpen("javascript:alert(1)"), ShellResult::Refused);
    EXPECT_EQ(ShellOpen("ftp://example.org/x"), ShellResult::Refused);
    EXPECT_EQ(ShellOpen(""), ShellResult::Refused);
    EXPECT_EQ(ShellOpen("missing.doc", dir.path()), ShellResult::Failed);
    EXPECT_EQ(ShellOpen("../x.pdf", dir.path()), ShellResult::Failed);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace halvio
