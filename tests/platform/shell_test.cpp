/*
 * Checks which targets a lecture may hand to the desktop and how programs are started by path. The
 * first fixture builds a lecture folder on disk and installs a hook that records each URL
 * ShellOpen passes on, so a test can compare both the result and what would have been opened. The
 * second writes small shell scripts that leave their working folder in a file, which shows
 * afterwards where and whether they ran.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

// A lecture folder with a document in it, a folder beside it, and what the desktop would open.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook captures this fixture, so TearDown must clear it before the fixture is gone.
        // Returning true reports the opening as successful, which ShellOpen turns into Opened.
        SetShellOpenHook([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        lecture = dir.filePath("lecture");
        test::WriteFile(lecture + "/Docs/Notes.PDF", "%PDF-1.4\n");
        test::WriteFile(lecture + "/setup.sh", "#!/bin/sh\necho hi\n");
        // The literal is split because a hex escape takes every hex digit after it, and the E of
        // ELF is one.
        test::WriteFile(lecture + "/tool",
                        "\x7f"
                        "ELF");
        QFile::setPermissions(lecture + "/tool", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // A proper document by name and content, so only its place outside the lecture can get it
        // refused.
        test::WriteFile(dir.filePath("outside.pdf"), "%PDF-1.4\n");
    }
    void TearDown() override { SetShellOpenHook(nullptr); }
    QTemporaryDir dir;
    QString lecture;
    std::vector<QUrl> opened;
};

TEST_F(Shell, OpensWebAddressesAndDocumentsOfTheLecture) {
    const QString inside = lecture + "/Docs/Notes.PDF";
    EXPECT_EQ(ShellOpen("https://www.example.org/a?b=1"), ShellResult::Opened);
    EXPECT_EQ(ShellOpen("mailto:someone@example.org"), ShellResult::Opened);
    // Backslashes and wrong letter case still have to find Docs/Notes.PDF; the loop below expects
    // the URL to carry the name as it is on disk.
    EXPECT_EQ(ShellOpen("docs\\notes.pdf", lecture), ShellResult::Opened);
    EXPECT_EQ(ShellOpen(inside, lecture), ShellResult::Opened);
    EXPECT_EQ(ShellOpen(QUrl::fromLocalFile(inside).toString(), lecture), ShellResult::Opened);
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[0].toString(), "https://www.example.org/a?b=1");
    for (size_t i = 2; i < opened.size(); ++i) EXPECT_EQ(opened[i].toLocalFile(), inside);
}

// A link never runs a program and never reaches outside its lecture, whichever way it names the
// file.
TEST_F(Shell, RefusesProgramsForeignSchemesAndFilesOutsideTheLecture) {
    // The path of this link lies inside the lecture and only its target is outside, so comparing
    // the path as written would let it through.
    ASSERT_TRUE(QFile::link(dir.filePath("outside.pdf"), lecture + "/Docs/link.pdf"));
    struct Case {
        QString target;
        ShellResult result;
    };
    // Failed is kept for a target that is allowed but not there, as missing.doc; the others are
    // turned down as such. Docs\..\..\outside.pdf climbs from Docs to the lecture and then to its
    // parent, so it names the same file as ../outside.pdf.
    const Case cases[] = {
        {"tool", ShellResult::Refused},
        {lecture + "/setup.sh", ShellResult::Refused},
        {"javascript:alert(1)", ShellResult::Refused},
        {"ftp://example.org/x", ShellResult::Refused},
        {"smb://server/share/x.pdf", ShellResult::Refused},
        {"http:relative", ShellResult::Refused},
        {"", ShellResult::Refused},
        {"missing.doc", ShellResult::Failed},
        {"../outside.pdf", ShellResult::Refused},
        {"Docs\\..\\..\\outside.pdf", ShellResult::Refused},
        {dir.filePath("outside.pdf"), ShellResult::Refused},
        {lecture + "/../outside.pdf", ShellResult::Refused},
        {QUrl::fromLocalFile(dir.filePath("outside.pdf")).toString(), ShellResult::Refused},
        {"file:///etc/passwd", ShellResult::Refused},
        {"/etc/passwd", ShellResult::Refused},
        {"file://server/share/x.pdf", ShellResult::Refused},
        {"Docs/link.pdf", ShellResult::Refused},  // a link that leads out
        {"Docs", ShellResult::Refused},           // a folder is no document
    };
    for (const Case& c : cases) EXPECT_EQ(ShellOpen(c.target, lecture), c.result) << c.target.toStdString();
    // No lecture, no file.
    EXPECT_EQ(ShellOpen(lecture + "/Docs/Notes.PDF"), ShellResult::Refused);
    // The message is evaluated only when the check fails, that is when opened has an element, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
}

// What may go to the desktop: by name a document, and by content no program.
TEST_F(Shell, OnlyDocumentsByNameAndContentAreOpened) {
    const QByteArray elf = QByteArray(
                               "\x7f"
                               "ELF\x02\x01\x01",
                               7) +
                           QByteArray(57, '\0');
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one, after five bytes.
    const QByteArray zip("PK\x03\x04\x14\x00\x00\x00", 8);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(13, '\0');
    struct Case {
        const char* name;
        QByteArray content;
        bool opened;
    };
    // Name and content must both pass. report.docx and archive.zip hold the same bytes and differ
    // only by extension, while notes.pdf and notes2.pdf share the extension and differ by content.
    // Empty content under a document's name is accepted, as clip.wmv and empty.txt show.
    const Case cases[] = {
        {"notes.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", true},
        {"picture.png", png, true},
        {"picture.JPG", "\xff\xd8\xff\xe0\0\x10JFIF", true},
        {"sound.mp3", "ID3\x03\0\0\0\0\0\0", true},
        {"clip.mp4",
         QByteArray("\0\0\0\x18"
                    "ftypmp42",
                    12),
         true},
        {"clip.wmv", "", true},
        {"page.html", "<html><body>x</body></html>", true},
        {"readme.txt", "강의 자료입니다\n", true},
        {"table.csv", "a,b\n1,2\n", true},
        {"report.doc", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), true},
        {"report.docx", zip, true},
        {"slides.pptx", zip, true},
        {"sheet.xlsx", zip, true},
        {"paper.odt", zip, true},
        {"paper.hwp", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), true},
        {"text.rtf", "{\\rtf1\\ansi x}", true},
        {"empty.txt", "", true},
        // Programs and scripts, whatever their content.
        {"tool.jar", zip, false},
        {"setup.msi", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), false},
        {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false},
        {"run.sh", "echo hi\n", false},
        {"run.py", "print(1)\n", false},
        {"run.pl", "print 1;\n", false},
        {"run.rb", "puts 1\n", false},
        {"run.js", "alert(1)\n", false},
        {"run.bat", "echo hi\r\n", false},
        {"setup.exe", "MZ\x90\0\x03\0\0\0", false},
        {"library.so", elf, false},
        {"movie.swf", "FWS\x0a", false},
        {"archive.zip", zip, false},
        {"noextension", "plain words\n", false},
        // A program under a document's name.
        {"notes2.pdf", elf, false},
        {"readme2.txt", "#!/bin/sh\nrm -rf ~\n", false},
        {"page2.html", "#!/usr/bin/env python3\nprint(1)\n", false},
        {"picture2.png", "MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", false},
        {"readme3.txt", "[Desktop Entry]\nType=Application\nExec=sh\n", false},
    };
    for (const Case& c : cases) {
        const QString path = lecture + "/table/" + c.name;
        test::WriteFile(path, c.content);
        EXPECT_EQ(IsOpenableDocument(QFileInfo(path)), c.opened) << c.name;
        EXPECT_EQ(ShellOpen(QString("table/") + c.name, lecture) == ShellResult::Opened, c.opened) << c.name;
    }
    // Any document with the execute permission is refused as a program.
    const QString marked = lecture + "/table/notes.pdf";
    // The table accepted this file with the same name and content, so only the added permission
    // can change the answer.
    QFile::setPermissions(marked, QFile::permissions(marked) | QFileDevice::ExeOwner);
    EXPECT_FALSE(IsOpenableDocument(QFileInfo(marked)));
}

// Our programs are started by path: a detached one in the folder asked for (else the current one),
// and a tool run to its end within its time.
class StartPrograms : public ::testing::Test {
protected:
    // A script that writes the folder it runs in, then waits seconds.
    QString Script(const QString& name, int seconds = 0) {
        const QString path = dir.filePath(name);
        // The redirection creates the .out file before pwd has written to it, so WaitForRun waits
        // for text and not for the file. exec puts sleep in place of the shell, so killing the
        // started process ends the wait itself and leaves no child behind.
        test::WriteFile(
            path,
            QStringLiteral("#!/bin/sh\npwd > '%1.out'\nexec sleep %2\n").arg(path).arg(seconds).toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    static QString RanIn(const QString& script) {
        return QString::fromUtf8(test::ReadFile(script + ".out")).trimmed();
    }
    static bool WaitForRun(const QString& script) {
        return test::WaitUntil([&] { return !RanIn(script).isEmpty(); }, std::chrono::seconds(20));
    }

    QTemporaryDir dir;
};

TEST_F(StartPrograms, ADetachedProgramRunsInTheFolderAsked) {
    const QString folder = dir.filePath("work folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString inFolder = Script("in-folder");
    ASSERT_TRUE(StartDetached(inFolder, {}, folder));
    ASSERT_TRUE(WaitForRun(inFolder));
    // The canonical path is expected because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(RanIn(inFolder), QFileInfo(folder).canonicalFilePath());

    const QString here = Script("here");
    ASSERT_TRUE(StartDetached(here));
    ASSERT_TRUE(WaitForRun(here));
    EXPECT_EQ(RanIn(here), QFileInfo(QDir::currentPath()).canonicalFilePath());

    EXPECT_FALSE(StartDetached(dir.filePath("no-such-program")));
}

TEST_F(StartPrograms, ARunEndsWithTheProgramOrIsCutAtItsTime) {
    const QString quick = Script("quick");
    EXPECT_TRUE(RunToEnd(quick, {}, 20000));
    // No WaitForRun here: the output must already be there once RunToEnd returns.
    EXPECT_FALSE(RanIn(quick).isEmpty()) << "the program has ended when the run returns";

    QElapsedTimer clock;
    clock.start();
    // The script would sleep 60 seconds and is allowed 200 ms. The 20 second bound lies far from
    // both, so a slow machine passes but a run that waits for the script's own end does not.
    EXPECT_FALSE(RunToEnd(Script("slow", 60), {}, 200));
    EXPECT_LT(clock.elapsed(), 20000) << "a program past its time is killed";

    EXPECT_FALSE(RunToEnd(dir.filePath("no-such-program"), {}, 1000));
}

}  // namespace
}  // namespace halvio
