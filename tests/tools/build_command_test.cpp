// Runs the built `halvio build` on lectures whose clock is a media file (media mode 1) and reads
// the archive back with `halvio inspect` and `halvio kob list`.
#include <gtest/gtest.h>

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
        {"in a subfolder the archive does not keep",
         "media/강의.wmv",
         "Local",
         {"강의.wmv"},
         "is not among \"files\""},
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

}  // namespace
}  // namespace halvio
