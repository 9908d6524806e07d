#pragma once

// The whole-program fixture: a fresh home for the real player, lectures built with `halvio build`
// (or, beyond what one pack holds, with the writers and the packer directly), and the player's
// trace read back.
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
#include <cstdio>
#include <vector>

#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "player/document/back_image_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/image_object.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/link_image_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/play_clock.h"
#include "player/document/rect_object.h"
#include "test_support.h"

namespace halvio::e2e {

// 8 kHz, 16-bit mono PCM: a voiced tone that the encoder keeps as speech.
inline QByteArray ToneWav(int ms) {
    const int n = ms * 8;
    QByteArray pcm(n * 2, '\0');
    for (int i = 0; i < n; ++i) {
        const double t = i / 8000.0;
        const auto v = static_cast<qint16>(6000 * std::sin(2 * M_PI * 220 * t) *
                                           (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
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
    wav += u32(36 + pcm.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) +
           u16(2) + u16(16) + "data" + u32(pcm.size()) + pcm;
    return wav;
}

// A 24-bit bitmap of one colour, as lecture pictures often are.
inline QByteArray Bitmap(int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    const quint32 pixels = static_cast<quint32>(stride * height);
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(54 + pixels, bmp.data() + 2);
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(width, bmp.data() + 18);
    qToLittleEndian<qint32>(height, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    qToLittleEndian<quint32>(pixels, bmp.data() + 34);
    return bmp + QByteArray(static_cast<qsizetype>(pixels), '\x7f');
}

// Packs the files into one archive under their bare names.
inline bool PackMany(const QStringList& files, const QString& archive, const QString& folder) {
    CKOBArchiver archiver;
    FunctionMessageSink messages([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    archiver.SetMessageSink(&messages);
    return archiver.MakeKob(files, archive, folder) >= 0;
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
        env.insert("XDG_STATE_HOME", root + "/state");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", root + "/audio.raw");
        env.insert("HALVIO_UI_SCRIPT", "auto");
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Registered as an install would do, so that start-up shows no registry errors.
        const test::ToolRun reg = test::RunTool("HalvioPlayer", {"--register"}, env);
        ASSERT_EQ(reg.exitCode, 0) << reg.err.toStdString();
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
        const test::ToolRun build = test::RunTool("halvio", {"build", src + "/lecture.json", out}, env);
        EXPECT_EQ(build.exitCode, 0) << build.err.toStdString();
        return out;
    }

    // Plays archive for at most ms; with untilEnd, the player closes a second after the track ends.
    std::vector<Event> Run(const QString& archive, int ms, bool untilEnd = false) {
        const QString trace = root + "/trace.jsonl";
        QFile::remove(trace);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QStringList args{"--trace", trace, "--exit-after-ms", QString::number(ms)};
        if (untilEnd) args << "--exit-at-end";
        p.start(test::BuiltProgram("HalvioPlayer"), args << archive);
        EXPECT_TRUE(p.waitForFinished(ms + 60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // Kept for the test, and shown as it would have been.
        lastErr = p.readAllStandardError();
        std::fwrite(lastErr.constData(), 1, size_t(lastErr.size()), stderr);
        return ReadEvents(trace);
    }

    // A trace file of one JSON object a line.
    static std::vector<Event> ReadEvents(const QString& path) {
        std::vector<Event> events;
        QFile f(path);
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
    QByteArray lastErr;  // what the last run wrote on stderr
};

}  // namespace halvio::e2e
