// Lectures with video in the real player: a lecture recorded as video (its clock is the clip in
// the panel), and a speech lecture with a video row. Read through the trace.
#include "player_run.h"

namespace halvio {
namespace {

using namespace e2e;

const QString kWmv = QStringLiteral(HALVIO_TEST_WMV);  // 320 x 240, 3 s
const QString kMp4 = QStringLiteral(HALVIO_TEST_MP4);  // 640 x 480, 2 s

QJsonObject Row(const QString& time, int kind, QJsonObject more = {}) {
    more["time"] = time;
    more["kind"] = kind;
    return more;
}

class VideoRun : public PlayerRun {
protected:
    // The clip goes beside the lecture's description, under the name the lecture gives it.
    void AddClip(const QString& lecture, const QString& clip, const QString& name) {
        const QString src = root + "/src-" + lecture;
        QDir().mkpath(src);
        ASSERT_TRUE(QFile::copy(clip, src + "/" + name));
    }

    std::vector<Event> RunVideo(const QString& archive) { return Run(archive, 20000, true); }
};

TEST_F(VideoRun, AVideoLectureTurnsItsPagesOnTheVideosTimeAndEndsAtItsLength) {
    AddClip("video.KOB", kWmv, "clip.wmv");
    const QJsonObject lecture{{"folder", "동영상 강의 e2e"},
                              {"version", "V1.15"},
                              {"media_mode", 1},
                              {"media_file", "clip.wmv"},
                              {"media_location", "Local"},
                              {"files", QJsonArray{"clip.wmv"}},
                              {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5")}),
                                                   Page("00:00:01.2", {Rect("00:00:01.3")}),
                                                   Page("00:00:02.2", {Rect("00:00:02.3")})}}};
    const QString archive = Build("video.KOB", lecture, 0);
    const auto events = RunVideo(archive);

    const auto videos = Only(events, "video");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_TRUE(videos[0].f["file"].toString().endsWith("clip.wmv"));
    EXPECT_EQ(videos[0].f["width"].toInt(), 320);
    EXPECT_EQ(videos[0].f["height"].toInt(), 240);
    const double duration = videos[0].f["duration"].toDouble();
    EXPECT_NEAR(duration, 3.0, 0.15);
    EXPECT_EQ(Only(events, "videoFrame").size(), 1u);

    // The clock is the video's position: rising, about every 100 ms, up to the end.
    const auto positions = Only(events, "position");
    ASSERT_GT(positions.size(), 15u);
    for (std::size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i].f["ms"].toInt(), positions[i - 1].f["ms"].toInt());
    EXPECT_GE(positions.back().f["ms"].toInt(), static_cast<int>(duration * 1000) - 250);

    // Each page turns at the first position at or after its start, and each row fires at its time.
    std::vector<int> turnedAt;
    int last = 0;
    for (const auto& e : events) {
        if (e.name == "position") last = e.f["ms"].toInt();
        if (e.name == "page") {
            EXPECT_EQ(e.f["by"].toString(), "engine");
            turnedAt.push_back(last);
        }
    }
    ASSERT_EQ(turnedAt.size(), 2u);
    EXPECT_GE(turnedAt[0], 1200);
    EXPECT_LT(turnedAt[0], 1500);
    EXPECT_GE(turnedAt[1], 2200);
    EXPECT_LT(turnedAt[1], 2500);
    const auto fires = Only(events, "fire");
    ASSERT_EQ(fires.size(), 3u);
    for (const auto& f : fires)
        EXPECT_GE(f.f["position"].toInt(), ParseTimeText(f.f["time"].toString().toStdString()));
    EXPECT_TRUE(Only(events, "pass").empty());

    // The end comes once, from the video.
    const auto ends = Only(events, "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_GE(ends[0].f["position"].toInt(), static_cast<int>(duration * 1000) - 250);
}

TEST_F(VideoRun, AVideoRowPlaysBesideTheSpeechAndHoldsNothing) {
    AddClip("row.KOB", kMp4, "clip.mp4");
    const QJsonObject lecture{
        {"folder", "동영상 행 e2e"},
        {"files", QJsonArray{"clip.mp4"}},
        {"pages",
         QJsonArray{Page(
             "00:00:00.0",
             {Rect("00:00:00.3"), Row("00:00:00.6", 8, {{"file", "missing.wmv"}}), Row("00:00:00.7", 8, {}),
              // -2, -2: twice the clip's own size, plus the caption.
              Row("00:00:01.0", 8, {{"file", "CLIP.MP4"}, {"rect", QJsonArray{0, 0, -2, -2}}}),
              Rect("00:00:03.5")})}}};
    const QString archive = Build("row.KOB", lecture, 5000);
    const auto events = RunVideo(archive);

    // A missing clip is passed over; a row without a file name says so and is passed over too.
    const auto passes = Only(events, "pass");
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].f["row"].toInt(), 2);
    EXPECT_EQ(passes[1].f["row"].toInt(), 3);
    const auto messages = Only(events, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].f["text"].toString(), "미디어 파일이 없습니다");

    const auto rows = Only(events, "videoRow");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].f["catchUp"].toInt(), 0);
    const int caption = rows[0].f["caption"].toInt();
    EXPECT_GT(caption, 0);
    // A machine slow to open the clip lets the row go on without its size; the bar takes the
    // size once the clip opens.
    QJsonObject sized = rows[0].f;
    if (sized["clipWidth"].toInt() == 0) {
        const auto fits = Only(events, "videoFit");
        ASSERT_EQ(fits.size(), 1u);
        sized = fits[0].f;
    }
    EXPECT_EQ(sized["clipWidth"].toInt(), 640);
    EXPECT_EQ(sized["clipHeight"].toInt(), 480);
    EXPECT_EQ(sized["width"].toInt(), 1280);
    EXPECT_EQ(sized["height"].toInt(), 960 + caption);
    EXPECT_EQ(Only(events, "videoFrame").size(), 1u);

    // The speech goes on with the video: positions after the start, and every row after it.
    const auto holds = Only(events, "hold");
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].f["kind"].toString(), "video");
    int after = 0;
    bool started = false;
    for (const auto& e : events) {
        if (e.name == "videoRow") started = true;
        if (started && e.name == "position") after = std::max(after, e.f["ms"].toInt());
    }
    EXPECT_GE(after, 4500);
    std::vector<int> fired;
    for (const auto& f : Only(events, "fire")) fired.push_back(f.f["row"].toInt());
    EXPECT_EQ(fired, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(Only(events, "end").size(), 1u);
}

}  // namespace
}  // namespace halvio
