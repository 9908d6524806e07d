// Runs the built `halvio build` on lectures whose clock is a media file (media mode 1) and reads
// the archive back with `halvio inspect` and `halvio kob list`.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

class BuildMediaLectureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The builder packs the recording as it is; its content is never decoded.
        test::WriteFile(dir_.filePath("강의.wmv"), QByteArray("recording"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("media"));
        test::WriteFile(dir_.filePath("media/강의.wmv"), QByteArray("recording"));
        test::WriteFile(dir_.filePath("notes.png"), QByteArray("picture"));
    }

    // A two-page lecture whose clock is the given media file.
    QJsonObject Lecture(const QString& mediaFile, const QString& location, const QJsonArray& files) const {
        const QJsonObject row{
            {"time", "00:00:01.0"}, {"kind", 7}, {"rect", QJsonArray{0, 0, 100, 100}}, {"file", "notes.png"}};
        return QJsonObject{
            {"folder", "동영상 강의"},
            {"lecture_file", "video.qlv"},
            {"version", "V1.15"},
            {"media_mode", 1},
            {"media_file", mediaFile},
            {"media_location", location},
            {"files", files},
            {"pages", QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{row}}},
                                 QJsonObject{{"start", "00:00:05.0"}}}}};
    }

    ToolRun Build(const QJsonObject& lecture) {
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        return test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), archive()});
    }

    QString archive() const { return dir_.filePath("out.KOB"); }

    QTemporaryDir dir_;
};

TEST_F(BuildMediaLectureTest, WritesTheMediaModeFileAndLocationAndPacksTheRecording) {
    const ToolRun build = Build(Lecture("강의.wmv", "Local", {"강의.wmv", "notes.png"}));
    ASSERT_EQ(build.exitCode, 0) << build.errText().toStdString();

    const ToolRun inspect = test::RunTool("halvio", {"inspect", archive()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.errText().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(inspect.out).object();
    EXPECT_EQ(json["media_mode"], 1);
    EXPECT_EQ(json["media_file"], "강의.wmv");
    EXPECT_EQ(json["media_location"], "Local");
    EXPECT_EQ(json["messages"], QJsonArray());
    const QJsonArray pages = json["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1]["rows"][0]["time"], "00:00:05.0");

    // The recording sits in the lecture folder next to the lecture file, and no speech track does.
    const ToolRun list = test::RunTool("halvio", {"kob", "list", archive()});
    ASSERT_EQ(list.exitCode, 0) << list.errText().toStdString();
    // Lines "name<TAB>size" after the folder's name.
    QStringList names;
    for (const QString& line : list.outText().split('\n', Qt::SkipEmptyParts).mid(1))
        names << line.section('\t', 0, 0);
    EXPECT_EQ(names, QStringList({"video.qlz", "page1.qvz", "page2.qvz", "강의.wmv", "notes.png"}))
        << list.outText().toStdString();
}

TEST_F(BuildMediaLectureTest, WarnsOfALocalMediaFileThatIsNotPacked) {
    struct Case {
        const char* what;
        QString mediaFile;
        QString location;
        QJsonArray files;
        const char* message;  // empty when nothing is wrong
    };
    const Case cases[] = {
        {"not listed",
         "강의.wmv",
         "Local",
         {"notes.png"},
         "the media file \"강의.wmv\" is not among \"files\""},
        {"location in other case", "강의.wmv", "LOCAL", {"notes.png"}, "is not among \"files\""},
        {"in another folder than the file",
         "media/강의.wmv",
         "Local",
         {"강의.wmv"},
         "is not among \"files\""},
        {"in the file's folder", "media\\강의.wmv", "Local", {"media/강의.wmv"}, ""},
        {"no name", "", "Local", {"강의.wmv"}, "needs a media_file"},
        // The folder's names are matched without regard to case, as the player finds them.
        {"listed in other case", "강의.WMV", "Local", {"강의.wmv"}, ""},
        // Elsewhere than the lecture folder: the player goes through a playlist, nothing to pack.
        {"not local", "mms://server/강의.wmv", "Remote", {"notes.png"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(archive());
        const ToolRun build = Build(Lecture(c.mediaFile, c.location, c.files));
        // Built either way: a lecture the player refuses is worth having, for its tests.
        EXPECT_EQ(build.exitCode, 0) << build.errText().toStdString();
        EXPECT_TRUE(QFileInfo::exists(archive()));
        if (*c.message == '\0') {
            EXPECT_FALSE(build.errText().contains("warning")) << build.errText().toStdString();
            continue;
        }
        EXPECT_TRUE(build.errText().contains(QString::fromUtf8(c.message))) << build.errText().toStdString();
        EXPECT_TRUE(build.errText().contains("lecture.json")) << build.errText().toStdString();
        EXPECT_TRUE(build.errText().contains("the player will refuse")) << build.errText().toStdString();
    }
}

// Member names as `halvio kob list` prints them.
QStringList ListedNames(const QString& archive) {
    const ToolRun list = test::RunTool("halvio", {"kob", "list", archive});
    EXPECT_EQ(list.exitCode, 0) << list.errText().toStdString();
    QStringList names;
    for (const QString& line : list.outText().split('\n', Qt::SkipEmptyParts).mid(1))
        names << line.section('\t', 0, 0);
    return names;
}

// Files in sub-folders keep them in the archive and in the unpacked lecture folder, where pages
// find them; a file that has no place there, or whose name the archive cannot hold, stops the
// build with a message naming it.
TEST(BuildCommandTest, FilesKeepTheirFoldersAndThoseThatCannotStopTheBuildByName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir base(dir.filePath("lecture"));
    ASSERT_TRUE(base.mkpath("assets") && base.mkpath("web/img") && base.mkpath("other/assets"));
    test::WriteFile(base.filePath("assets/rhino.jpg"), "rhino");
    test::WriteFile(base.filePath("other/assets/rhino.jpg"), "another rhino");
    test::WriteFile(base.filePath("web/page.html"), "<img src=\"img/a.png\">");
    test::WriteFile(base.filePath("web/img/a.png"), "a");
    test::WriteFile(dir.filePath("outside.png"), "outside");
    const QString longName = "assets/" + QString(121, 'n') + ".png";  // past the 127 bytes a name holds
    test::WriteFile(base.filePath(longName), "long");
    const auto build = [&](const QJsonArray& files) {
        const QJsonObject lecture{{"folder", "lec"}, {"files", files}, {"pages", QJsonArray{QJsonObject{}}}};
        test::WriteFile(base.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        QFile::remove(dir.filePath("out.KOB"));
        return test::RunTool("halvio", {"build", base.filePath("lecture.json"), dir.filePath("out.KOB")});
    };

    const ToolRun built =
        build({"assets/rhino.jpg", "other/assets/rhino.jpg", "web/page.html", "./web/img/a.png"});
    ASSERT_EQ(built.exitCode, 0) << built.errText().toStdString();
    EXPECT_EQ(ListedNames(dir.filePath("out.KOB")),
              QStringList({"lecture.qlz", "page1.qvz", "assets\\rhino.jpg", "other\\assets\\rhino.jpg",
                           "web\\page.htmz", "web\\img\\a.png"}));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const ToolRun unpack =
        test::RunTool("halvio", {"kob", "unpack", dir.filePath("out.KOB"), dir.filePath("out")});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.errText().toStdString();
    const QDir out(dir.filePath("out/lec"));
    EXPECT_EQ(test::ReadFile(out.filePath("assets/rhino.jpg")), "rhino");
    EXPECT_EQ(test::ReadFile(out.filePath("other/assets/rhino.jpg")), "another rhino");
    EXPECT_EQ(test::ReadFile(out.filePath("web/page.html")), "<img src=\"img/a.png\">");
    EXPECT_EQ(test::ReadFile(out.filePath("web/img/a.png")), "a");

    struct Refused {
        const char* what;
        QString file;
        QString named;
    };
    const Refused refused[] = {
        {"outside the folder", "../outside.png", "../outside.png"},
        {"absolute, outside the folder", dir.filePath("outside.png"), dir.filePath("outside.png")},
        {"name too long", longName, longName},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const ToolRun run = build({"assets/rhino.jpg", r.file});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errText().contains(r.named)) << run.errText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.KOB")));
    }
}

// A version text is kept in a fixed field; one that does not fit would be cut to another version,
// whose lecture file no longer reads as the one described.
TEST(BuildCommandTest, RefusesAVersionTextLongerThanItsField) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QJsonValue version;
        QJsonValue pageVersion;
        const char* refusal;  // nullptr: built
    };
    const Case cases[] = {
        {"both fit", "V1.09", "V1.07", nullptr},
        {"lecture version of 8 bytes", "  V1.09 ", "V1.07", nullptr},
        {"lecture version past 8 bytes", QString(40, QChar(4)) + "V1.09", "V1.07", "\"version\" is longer"},
        {"page version past 16 bytes", "V1.09", QString(16, ' ') + "V1.07",
         "pages[0].page_version is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject lecture{{"folder", "lec"},
                                  {"version", c.version},
                                  {"pages", QJsonArray{QJsonObject{{"page_version", c.pageVersion}}}}};
        test::WriteFile(dir.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        QFile::remove(dir.filePath("out.KOB"));
        const ToolRun run =
            test::RunTool("halvio", {"build", dir.filePath("lecture.json"), dir.filePath("out.KOB")});
        if (!c.refusal) {
            EXPECT_EQ(run.exitCode, 0) << run.errText().toStdString();
            const ToolRun inspect = test::RunTool("halvio", {"inspect", dir.filePath("out.KOB")});
            EXPECT_TRUE(inspect.outText().contains("1.09")) << inspect.outText().toStdString();
            continue;
        }
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errText().contains(c.refusal)) << run.errText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.KOB")));
    }
}

// A lecture of ten thousand pages is one archive with all of them.
TEST(BuildCommandTest, BuildsALectureOfTenThousandPages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kPages = 10000;
    QJsonArray pages;
    for (int i = 0; i < kPages; ++i) pages.append(QJsonObject{});
    test::WriteFile(dir.filePath("lecture.json"),
                    QJsonDocument(QJsonObject{{"folder", "big"}, {"pages", pages}}).toJson());
    const ToolRun built =
        test::RunTool("halvio", {"build", dir.filePath("lecture.json"), dir.filePath("big.KOB")});
    ASSERT_EQ(built.exitCode, 0) << built.errText().toStdString();
    EXPECT_EQ(built.outText().trimmed(), QString::number(kPages + 1));
    const QStringList names = ListedNames(dir.filePath("big.KOB"));
    ASSERT_EQ(names.size(), kPages + 1);
    EXPECT_EQ(names.first(), "lecture.qlz");
    EXPECT_EQ(names.last(), QString("page%1.qvz").arg(kPages));
}

}  // namespace

}  // namespace halvio
