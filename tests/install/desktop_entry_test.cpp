#include "player/app/desktop_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

QString SourceFile(const QString& relative) {
    return qEnvironmentVariable("HALVIO_TEST_SOURCE_DIR") + '/' + relative;
}

struct ExecCase {
    const char* path;
    const char* argument;  // as it stands in the file; empty: refused
};

class ExecArgument : public ::testing::TestWithParam<ExecCase> {};

// Quoting rules of desktop entries first (reserved characters need quotes, and inside them the
// characters " ` $ and backslash are escaped), then the file's own escape of each backslash, and
// '%' doubled so that it starts no field code.
TEST_P(ExecArgument, QuotedAndEscapedForTheFile) {
    EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().argument));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecArgument,
    ::testing::Values(ExecCase{"/usr/bin/HalvioPlayer", "/usr/bin/HalvioPlayer"},
                      ExecCase{"/home/u/my build/HalvioPlayer", "\"/home/u/my build/HalvioPlayer\""},
                      ExecCase{"/opt/$HOME/HalvioPlayer", "\"/opt/\\\\$HOME/HalvioPlayer\""},
                      ExecCase{"/opt/a\\b/HalvioPlayer", "\"/opt/a\\\\\\\\b/HalvioPlayer\""},
                      ExecCase{"/opt/\"q\"/HalvioPlayer", "\"/opt/\\\\\"q\\\\\"/HalvioPlayer\""},
                      ExecCase{"/opt/100%/HalvioPlayer", "/opt/100%%/HalvioPlayer"},
                      ExecCase{"/opt/강의/HalvioPlayer", "/opt/강의/HalvioPlayer"},
                      ExecCase{"/opt/a\nb/HalvioPlayer", ""}, ExecCase{"", ""}));

QStringList LinesWithout(const QString& text, const QStringList& keys) {
    QStringList kept;
    for (const QString& line : text.split('\n')) {
        bool drop = false;
        for (const QString& key : keys) drop = drop || line.startsWith(key + '=');
        if (!drop) kept << line;
    }
    return kept;
}

// The per-user files are the installed ones, only naming the program by its path.
TEST(DesktopEntry, SaysWhatTheInstalledFilesSay) {
    const QString installed =
        QString::fromUtf8(test::ReadFile(SourceFile("data/org.halvio.HalvioPlayer.desktop")));
    ASSERT_FALSE(installed.isEmpty());
    const QString own = DesktopEntryText("/opt/h/HalvioPlayer");
    EXPECT_EQ(LinesWithout(own, {"TryExec", "Exec"}), LinesWithout(installed, {"TryExec", "Exec"}));
    EXPECT_TRUE(own.contains("\nTryExec=/opt/h/HalvioPlayer\n"));
    EXPECT_TRUE(own.contains("\nExec=/opt/h/HalvioPlayer %f\n"));
    EXPECT_TRUE(installed.contains("\nExec=HalvioPlayer %f\n"));
    EXPECT_EQ(LectureMimeTypeXml(), test::ReadFile(SourceFile("data/halvio-lecture.xml")));
}

class InstallDesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Entry(const QString& home) const { return home + "/applications/" + kDesktopEntryName; }
    QString MimeFile(const QString& home) const { return home + "/mime/packages/" + kLectureMimeFileName; }
    QTemporaryDir dir_;
};

TEST_F(InstallDesktopEntryTest, WritesAValidEntryAndTheDatabases) {
    const QString home = dir_.filePath("share");
    const QString program = dir_.filePath("my build/HalvioPlayer");
    QString error;
    ASSERT_TRUE(InstallDesktopEntry(home, program, &error)) << error.toStdString();
    EXPECT_EQ(QString::fromUtf8(test::ReadFile(Entry(home))), DesktopEntryText(program));
    EXPECT_EQ(test::ReadFile(MimeFile(home)), LectureMimeTypeXml());
    // The databases are built only where their tools are installed.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(home + "/mime/mime.cache"));
    }
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
        EXPECT_TRUE(
            test::ReadFile(home + "/applications/mimeinfo.cache").contains(kDesktopEntryName.toUtf8()));
    }
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) return;
    const test::ToolRun check = test::RunProgram("desktop-file-validate", {Entry(home)});
    EXPECT_EQ(check.exitCode, 0) << check.outText().toStdString();
    EXPECT_TRUE(check.out.isEmpty()) << check.outText().toStdString();

    // Registering again replaces the entry.
    ASSERT_TRUE(InstallDesktopEntry(home, "/usr/bin/HalvioPlayer", &error));
    EXPECT_TRUE(test::ReadFile(Entry(home)).contains("\nExec=/usr/bin/HalvioPlayer %f\n"));
}

// An Exec value read as desktops read it: the file's string escapes first, then the quoting into
// arguments, then the field codes (file for %f, '%' for %%).
QStringList ExecArgv(const QString& value, const QString& file) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            unescaped += n == 's' ? QChar(' ') : n == 'n' ? QChar('\n') : n == 't' ? QChar('\t') : n;
        } else {
            unescaped += value[i];
        }
    }
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < unescaped.size() &&
                       QString("\"`$\\").contains(unescaped[i + 1])) {
                word += unescaped[++i];
            } else {
                word += c;
            }
        } else if (c == ' ') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    if (inWord) words << word;
    for (QString& w : words) w = w == "%f" ? file : QString(w).replace("%%", "%");
    return words;
}

QString ExecValue(const QString& entryText) {
    for (const QString& line : entryText.split('\n'))
        if (line.startsWith("Exec=")) return line.mid(5);
    return QString();
}

// A program folder with the characters that desktops treat specially: the entry passes the
// validator, its Exec line starts the very program with the file, and the desktop's own launcher
// loads the entry (a '%' it could not find the program for used to drop the entry and the file
// type with it).
TEST_F(InstallDesktopEntryTest, AProgramFolderWithPercentSpaceAndQuotesStartsTheProgram) {
    const QString home = dir_.filePath("share");
    const QString argsFile = dir_.filePath("args.txt");
    const QString lecture = dir_.filePath("강의 1.KOB");
    test::WriteFile(lecture, "KOB0");
    for (const char* folder : {"100% \"강의\" $x", "a%%b\\c `d`", "plain"}) {
        SCOPED_TRACE(folder);
        const QString program = dir_.filePath(QString::fromUtf8(folder) + "/HalvioPlayer");
        // Writes what it was started with, one argument a line.
        test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HALVIO_TEST_ARGS\"\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
        QString error;
        ASSERT_TRUE(InstallDesktopEntry(home, program, &error)) << error.toStdString();
        const QString entry = QString::fromUtf8(test::ReadFile(Entry(home)));
        // A plain string: only the backslash is escaped, '%' stays as it is.
        EXPECT_TRUE(entry.contains("\nTryExec=" + QString(program).replace("\\", "\\\\") + '\n'))
            << entry.toStdString();

        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
            const test::ToolRun check = test::RunProgram("desktop-file-validate", {Entry(home)});
            EXPECT_EQ(check.exitCode, 0) << check.outText().toStdString();
            EXPECT_TRUE(check.out.isEmpty()) << check.outText().toStdString();
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVIO_TEST_ARGS", argsFile);
        const QStringList expected{program, lecture};
        const QStringList argv = ExecArgv(ExecValue(entry), lecture);
        ASSERT_FALSE(argv.isEmpty());
        QFile::remove(argsFile);
        const test::ToolRun run = test::RunProgram(argv.first(), argv.mid(1), env);
        EXPECT_EQ(run.exitCode, 0) << run.errText().toStdString();
        EXPECT_EQ(QString::fromUtf8(test::ReadFile(argsFile)), expected.join('\n') + '\n');

        if (QStandardPaths::findExecutable("gio").isEmpty()) continue;
        env.insert("XDG_DATA_HOME", home);
        QFile::remove(argsFile);
        const test::ToolRun launch = test::RunProgram("gio", {"launch", Entry(home), lecture}, env);
        EXPECT_EQ(launch.exitCode, 0) << launch.errText().toStdString();
        EXPECT_TRUE(test::WaitUntil([&] { return test::ReadFile(argsFile).endsWith(".KOB\n"); },
                                    std::chrono::seconds(10)));
        EXPECT_EQ(QString::fromUtf8(test::ReadFile(argsFile)), expected.join('\n') + '\n');
        const test::ToolRun types = test::RunProgram("gio", {"mime", kLectureMimeType}, env);
        EXPECT_TRUE(types.outText().contains(kDesktopEntryName)) << types.outText().toStdString();
    }
}

TEST_F(InstallDesktopEntryTest, FailsWhereNothingCanBeWritten) {
    // A file where the data folder should be: nothing can be created below it (also for root).
    const QString home = dir_.filePath("file");
    test::WriteFile(home, "x");
    QString error;
    EXPECT_FALSE(InstallDesktopEntry(home, "/usr/bin/HalvioPlayer", &error));
    EXPECT_TRUE(error.contains(home)) << error.toStdString();

    EXPECT_FALSE(InstallDesktopEntry(dir_.filePath("ok"), "/usr/bin/a\tb", &error));
    EXPECT_FALSE(QFileInfo::exists(Entry(dir_.filePath("ok"))));
}

// The real program, as scripts register it: the entry names the program's absolute path.
TEST_F(InstallDesktopEntryTest, RegisterOptionWritesTheUsersEntry) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVIO_REGISTRY", dir_.filePath("registry.ini"));
    env.insert("XDG_DATA_HOME", dir_.filePath("data"));
    const test::ToolRun run = test::RunTool("HalvioPlayer", {"--register"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(test::ReadFile(Entry(dir_.filePath("data")))),
              DesktopEntryText(test::BuiltProgram("HalvioPlayer")));
    EXPECT_TRUE(QFileInfo::exists(MimeFile(dir_.filePath("data"))));

    // A data folder that cannot be made fails the registration and says where.
    test::WriteFile(dir_.filePath("blocked"), "x");
    env.insert("XDG_DATA_HOME", dir_.filePath("blocked"));
    const test::ToolRun blocked = test::RunTool("HalvioPlayer", {"--register"}, env);
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(blocked.errText().contains(dir_.filePath("blocked"))) << blocked.errText().toStdString();
}

// What a file manager sees once the type is registered: the name in any letter case, and the
// content only when the name says nothing (a name of another type wins over four bytes).
TEST(LectureMimeType, KnownByNameAndByContent) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    // Each case runs in a process of its own: the database is read first here, after this.
    const QString home = XdgDataHome();
    QString error;
    ASSERT_TRUE(InstallDesktopEntry(home, "/usr/bin/HalvioPlayer", &error)) << error.toStdString();
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray contents;
        const char* type;
    } cases[] = {
        {"a.KOB", "KOB0lecture", "application/x-halvio-lecture"},
        {"b.kob", "anything", "application/x-halvio-lecture"},
        {"c.Kob", "", "application/x-halvio-lecture"},
        {"noname", QByteArray("KOB0") + QByteArray(300, '\0'), "application/x-halvio-lecture"},
        {"notes.txt", "KOB0 is how an archive begins", "text/plain"},
        {"other", QByteArray("KOB1") + QByteArray(300, '\0'), "application/octet-stream"},
    };
    QMimeDatabase db;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        test::WriteFile(path, c.contents);
        EXPECT_EQ(db.mimeTypeForFile(path).name(), QString::fromUtf8(c.type)) << c.name;
    }
    EXPECT_EQ(db.mimeTypeForName("application/x-halvio-lecture").comment(), "Halvio lecture archive");
}

// The icons are drawn in SVG: each must load and paint something at menu and file-list sizes.
TEST(Icons, LoadAndPaint) {
    for (const char* name :
         {"data/icons/org.halvio.HalvioPlayer.svg", "data/icons/application-x-halvio-lecture.svg"}) {
        QSvgRenderer svg(SourceFile(QString::fromUtf8(name)));
        ASSERT_TRUE(svg.isValid()) << name;
        EXPECT_EQ(svg.defaultSize(), QSize(128, 128)) << name;
        for (const int size : {16, 48}) {
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            svg.render(&painter);
            painter.end();
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            // Most of the square is covered, and the corners stay clear.
            EXPECT_GT(opaque, size * size / 2) << name << " at " << size;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name << " at " << size;
        }
    }
}

}  // namespace
}  // namespace halvio
