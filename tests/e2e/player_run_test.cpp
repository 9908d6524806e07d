// Runs the real player on lectures and reads its trace.
#include "player_run.h"

namespace halvio {
namespace {

using namespace e2e;

TEST_F(PlayerRun, PlaysTheLectureWithTheTrackAsItsClock) {
    QJsonObject lecture{
        {"folder", "강의 e2e"},
        {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5"), Rect("00:00:01.0"), Rect("00:00:01.0")}),
                             Page("00:00:02.0", {Rect("00:00:02.5")})}}};
    const QString archive = Build("e2e.KOB", lecture, 4000);
    const auto events = Run(archive, 7000);

    const auto open = Only(events, "open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].f["pages"].toInt(), 2);
    EXPECT_EQ(open[0].f["length"].toInt(), 4000);
    ASSERT_FALSE(Only(events, "play").empty());

    // Positions come every 100 ms, in order, below the duration.
    const auto positions = Only(events, "position");
    ASSERT_GT(positions.size(), 30u);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_EQ(positions[i].f["ms"].toInt(), positions[i - 1].f["ms"].toInt() + 100);
    EXPECT_LT(positions.back().f["ms"].toInt(), 4000);

    // Rows fire at the first report at or after their time, in table order, together when due together.
    const auto fires = Only(events, "fire");
    ASSERT_EQ(fires.size(), 4u);
    const int expectRows[] = {1, 2, 3, 1};
    const int expectPages[] = {1, 1, 1, 2};
    const int expectPos[] = {500, 1000, 1000, 2500};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fires[i].f["row"].toInt(), expectRows[i]);
        EXPECT_EQ(fires[i].f["page"].toInt(), expectPages[i]);
        EXPECT_EQ(fires[i].f["position"].toInt(), expectPos[i]);
    }
    const auto pages = Only(events, "page");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().f["page"].toInt(), 2);
    EXPECT_EQ(pages.back().f["by"].toString(), "engine");

    // The end of the track stops the lecture; closing removes the lecture folder, not the archive.
    const auto end = Only(events, "end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].f["ms"].toInt(), 4000);
    EXPECT_FALSE(Only(events, "close").empty());
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(root + "/data/HalvioPlayer/Lecture/강의 e2e"));
}

// At the speed kept in the settings the track runs twice as fast, and every row still fires at its
// own lecture time: the reports stay lecture time, only the clock's rate changes.
TEST_F(PlayerRun, AtDoubleSpeedRowsFireAtTheirLectureTimesInHalfTheTime) {
    test::WriteFile(root + "/settings.ini", "[playback]\nspeed=2\nresume=never\n");
    QJsonObject lecture{{"folder", "강의 빠르게"},
                        {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:01.0"), Rect("00:00:02.5")}),
                                             Page("00:00:04.0", {Rect("00:00:05.0")})}}};
    const QString archive = Build("fast.KOB", lecture, 6000);
    const auto events = Run(archive, 20000, true);

    const auto speed = Only(events, "speed");
    ASSERT_FALSE(speed.empty());
    EXPECT_EQ(speed.front().f["rate"].toDouble(), 2.0);
    const auto fires = Only(events, "fire");
    ASSERT_EQ(fires.size(), 3u);
    const int expectPos[] = {1000, 2500, 5000};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fires[size_t(i)].f["position"].toInt(), expectPos[i]);
    EXPECT_EQ(Only(events, "page").back().f["page"].toInt(), 2);

    const auto positions = Only(events, "position");
    const auto end = Only(events, "end");
    ASSERT_FALSE(positions.empty());
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].f["ms"].toInt(), 6000);
    // 6 s of lecture in about 3 s: 6 s at 1.0x is far outside, and a loaded machine only adds a little.
    const int realMs = end[0].f["t"].toInt() - positions.front().f["t"].toInt();
    EXPECT_GT(realMs, 2400);
    EXPECT_LT(realMs, 3900);
}

// A thousand pages with pictures: each has a background picture and a picture, named in another
// case than the files, and a picture that is not there. The player has the lecture open within a
// second of being asked to open it (unpacking included) and turns the pages as the track reaches
// them.
TEST_F(PlayerRun, AThousandPagesWithPicturesOpenWithinASecond) {
    constexpr int kPages = 1000;
    constexpr int kPictures = 250;  // each shown on four pages
    const QString src = root + "/src-pictures";
    QDir().mkpath(src);
    QStringList files;
    LectureFileWriter lecture;
    lecture.pageCount = kPages;
    ASSERT_TRUE(lecture.WriteTo(src + "/lecture.qlv"));
    files << src + "/lecture.qlv";
    test::WriteFile(src + "/speech.wav", ToneWav(2600));
    const test::ToolRun encode =
        test::RunTool("halvio", {"qva", "encode", src + "/speech.wav", src + "/lecture.qva"}, env);
    ASSERT_EQ(encode.exitCode, 0) << encode.err.toStdString();
    files << src + "/lecture.qva";
    const QByteArray picture = Bitmap(64, 48);
    for (int q = 1; q <= kPictures; ++q) {
        test::WriteFile(src + QString("/Picture%1.bmp").arg(q), picture);
        files << src + QString("/Picture%1.bmp").arg(q);
    }
    for (int p = 1; p <= kPages; ++p) {
        const QString file = QString("Picture%1.bmp").arg((p - 1) % kPictures + 1);
        const std::string start = PlayClockText((p - 1) * 1000);
        const std::string later = PlayClockText((p - 1) * 1000 + 500);
        PageFileWriter page;
        page.Add<CPageObject>(start);
        page.Add<CBackImageObject>(start).record().fileName = file.toUpper().toStdString();
        page.Add<CImageObject>(later).record().fileName = file.toLower().toStdString();
        page.Add<CLinkImageObject>(later).record().fileName = "missing.bmp";
        page.Add<CRectObject>(later).record().rect = {10, 10, 110, 60};
        const QString name = src + "/" + CHalvioPlayerDoc::PageFileName(p);
        ASSERT_TRUE(page.WriteTo(name));
        files << name;
    }
    const QString archive = root + "/pictures.KOB";
    ASSERT_TRUE(PackMany(files, archive, "그림 강의"));
    const auto events = Run(archive, 12000);  // room for a slow (sanitized) open before the track

    const auto asked = Only(events, "openLecture");
    const auto open = Only(events, "open");
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].f["pages"].toInt(), kPages);
    const qint64 openingMs = open[0].f["t"].toInteger() - asked[0].f["t"].toInteger();
    std::printf("opened in %lld ms\n", static_cast<long long>(openingMs));
#if !defined(__SANITIZE_ADDRESS__)  // instrumented allocation makes the time the sanitizer's
    EXPECT_LT(openingMs, 1000) << "the lecture took " << openingMs << " ms to open";
#endif
    // A missing picture is no message.
    EXPECT_TRUE(Only(events, "message").empty());
    // The track turns the pages at 1.0 s and 2.0 s; every row of the pages shown fires.
    const auto turned = Only(events, "page");
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(turned[0].f["page"].toInt(), 2);
    EXPECT_EQ(turned[1].f["page"].toInt(), 3);
    std::vector<int> firedPages;
    for (const auto& e : Only(events, "fire")) firedPages.push_back(e.f["page"].toInt());
    EXPECT_EQ(firedPages, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
}

TEST_F(PlayerRun, WithoutItsTrackTheLectureOpensButDoesNotPlay) {
    QJsonObject lecture{{"folder", "silent"},
                        {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5")})}}};
    const auto events = Run(Build("silent.KOB", lecture, 0), 2500);
    const auto open = Only(events, "open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].f["length"].toInt(), 0);
    EXPECT_TRUE(Only(events, "play").empty());
    EXPECT_TRUE(Only(events, "position").empty());
}

TEST_F(PlayerRun, RefusalsShowTheirMessages) {
    struct Case {
        QString archive;
        QString message;
    };
    QJsonObject newer{{"version", "V1.16"}, {"pages", QJsonArray{Page("00:00:00.0", {})}}};
    QJsonObject localMedia{{"media_mode", 1},
                           {"media_file", "movie.wmv"},
                           {"media_location", "Local"},
                           {"pages", QJsonArray{Page("00:00:00.0", {})}}};
    const QString good = Build("good.KOB", QJsonObject{{"pages", QJsonArray{Page("00:00:00.0", {})}}}, 0);
    const QString zip = root + "/lecture.zip";
    QFile::copy(good, zip);
    const Case cases[] = {
        {zip, "지원되지 않는 파일포멧입니다"},
        {Build("newer.KOB", newer, 0),
         "제작된 교재가 현재 프로그램 버전보다 높습니다.\r\n\r\n프로그램을 업그레이드 하십시요."},
        {Build("media.KOB", localMedia, 0), "파일열기 실패"},
    };
    for (const Case& c : cases) {
        const auto events = Run(c.archive, 2000);
        const auto refused = Only(events, "refused");
        ASSERT_EQ(refused.size(), 1u) << c.archive.toStdString();
        EXPECT_EQ(refused[0].f["message"].toString(), c.message);
        bool shown = false;
        for (const auto& m : Only(events, "message")) shown |= m.f["text"].toString() == c.message;
        EXPECT_TRUE(shown) << c.message.toStdString();
        EXPECT_TRUE(Only(events, "open").empty());
    }
}

}  // namespace
}  // namespace halvio
