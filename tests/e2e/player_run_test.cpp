// Runs the real player on lectures built with `halvio build` and reads its trace.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <vector>

#include "test_support.h"

namespace halvio {
namespace {

// 8 kHz, 16-bit mono PCM: a voiced tone that the encoder keeps as speech.
QByteArray ToneWav(int ms) {
    const int n = ms * 8;
    QByteArray pcm(n * 2, '\0');
    for (int i = 0; i < n; ++i) {
        const double t = i / 8000.0;
        const auto v = static_cast<qint16>(6000 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
        qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
    }
    QByteArray wav = "RIFF";
    auto u32 = [](quint32 x) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(x, b.data());
        return b;
    };
    auto u16 = [](quint16 x) {
        QByteArray b(2, '\0');
        qToLittleEndian<quint16>(x, b.data());
        return b;
    };
    wav += u32(36 + pcm.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
           u16(16) + "data" + u32(pcm.size()) + pcm;
    return wav;
}

struct Event {
    QString name;
    QJsonObject f;
};

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVIO_REGISTRY", root + "/registry.ini");
        env.insert("HALVIO_SETTINGS", root + "/settings.ini");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", root + "/audio.raw");
        env.insert("HALVIO_UI_SCRIPT", "auto");
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Registered as an install would do, so that start-up shows no registry errors.
        QProcess reg;
        reg.setProcessEnvironment(env);
        reg.start(test::BuiltProgram("HalvioPlayer"), {"--register"});
        ASSERT_TRUE(reg.waitForFinished(30000));
        ASSERT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
    }

    // Writes a JSON description beside a speech WAV and builds it into an archive.
    QString Build(const QString& name, QJsonObject lecture, int speechMs) {
        const QString src = root + "/src-" + name;
        QDir().mkpath(src);
        if (speechMs > 0) {
            test::WriteFile(src + "/speech.wav", ToneWav(speechMs));
            lecture["speech"] = QJsonObject{{"wav", "speech.wav"}};
        }
        test::WriteFile(src + "/lecture.json", QJsonDocument(lecture).toJson());
        const QString out = root + "/" + name;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::BuiltProgram("halvio"), {"build", src + "/lecture.json", out});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return out;
    }

    std::vector<Event> Run(const QString& archive, int ms) {
        const QString trace = root + "/trace.jsonl";
        QFile::remove(trace);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(test::BuiltProgram("HalvioPlayer"),
                {"--trace", trace, "--exit-after-ms", QString::number(ms), archive});
        EXPECT_TRUE(p.waitForFinished(ms + 60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        std::vector<Event> events;
        QFile f(trace);
        if (!f.open(QIODevice::ReadOnly)) return events;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            events.push_back({o.value("event").toString(), o});
        }
        return events;
    }

    static std::vector<Event> Only(const std::vector<Event>& all, const QString& name) {
        std::vector<Event> out;
        for (const auto& e : all)
            if (e.name == name) out.push_back(e);
        return out;
    }

    static QJsonObject Page(const QString& start, QJsonArray rows) {
        return QJsonObject{{"start", start}, {"rows", rows}};
    }
    static QJsonObject Rect(const QString& time) {
        return QJsonObject{{"time", time}, {"kind", 5}, {"rect", QJsonArray{10, 10, 110, 60}}};
    }

    QTemporaryDir dir;
    QString root;
    QProcessEnvironment env;
};

TEST_F(PlayerRun, PlaysTheLectureWithTheTrackAsItsClock) {
    QJsonObject lecture{{"folder", "강의 e2e"},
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

TEST_F(PlayerRun, WithoutItsTrackTheLectureOpensButDoesNotPlay) {
    QJsonObject lecture{{"folder", "silent"}, {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5")})}}};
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
