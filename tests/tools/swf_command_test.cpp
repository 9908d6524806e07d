// `halvio swf`: the built program makes movies and reads their headers back; the tests' own SWF
// reader checks what it made.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include "swf_fixtures.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

// Puts the subcommand name in front, so the tests pass just what follows it.
ToolRun Halvio(const QStringList& args) { return test::RunTool("halvio", QStringList{"swf"} + args); }

class SwfCommandTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no case goes on without
    // its folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// Checks each movie by two routes: info must report the header that was asked for, and the tests'
// own reader must find the matching tags in the unpacked body. A mistake shared by make and info
// can still show up in the second.
TEST_F(SwfCommandTest, MakeWritesWhatInfoReads) {
    struct Case {
        QStringList options;
        const char* compression;
        int version, width, height;
        const char* rate;
        int frames;
        bool stops;
    };
    // The header stores the rate as 8.8 fixed point: 29.97 becomes 7672/256 and reads back as
    // 29.96875, while 12 and 0.5 are exact. The lzma case also expects version 13 where the others
    // expect 10.
    const Case cases[] = {
        {{}, "none", 10, 400, 300, "12", 24, true},
        {{"--compress", "zlib", "--loop"}, "zlib", 10, 400, 300, "12", 24, false},
        {{"--compress", "lzma", "--width", "640", "--height", "480", "--rate", "29.97", "--frames", "90"},
         "lzma",
         13,
         640,
         480,
         "29.96875",
         90,
         true},
        {{"--frames", "1", "--width", "1", "--height", "8191", "--rate", "0.5"},
         "none",
         10,
         1,
         8191,
         "0.5",
         1,
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString out = Path(QString("movie%1.swf").arg(index++));
        const ToolRun make = Halvio(QStringList{"make", out} + c.options);
        ASSERT_EQ(make.exitCode, 0) << make.errText().toStdString();

        const std::string file = test::ReadFile(out).toStdString();
        std::string error;
        const std::string body = test::SwfBody(file, &error);
        ASSERT_FALSE(body.empty()) << error;
        const ToolRun info = Halvio({"info", out});
        ASSERT_EQ(info.exitCode, 0) << info.errText().toStdString();
        // The length field counts the uncompressed movie: the unpacked body plus the 8 bytes of
        // signature, version and length in front of it. In the packed cases it is not the size of
        // the file.
        EXPECT_EQ(info.outText(), QString("compression: %1\nversion: %2\nlength: %3\nwidth: %4\nheight: %5\n"
                                          "frame_rate: %6\nframe_count: %7\n")
                                      .arg(c.compression)
                                      .arg(c.version)
                                      .arg(body.size() + 8)
                                      .arg(c.width)
                                      .arg(c.height)
                                      .arg(c.rate)
                                      .arg(c.frames));
        const ToolRun json = Halvio({"info", out, "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.errText().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(json.out).object();
        EXPECT_EQ(o.value("compression").toString(), c.compression);
        EXPECT_EQ(o.value("version").toInt(), c.version);
        EXPECT_EQ(o.value("length").toInteger(), static_cast<qint64>(body.size() + 8));
        EXPECT_EQ(o.value("width").toInt(), c.width);
        EXPECT_EQ(o.value("height").toInt(), c.height);
        // Exact comparison works because the expected rates are all binary fractions.
        EXPECT_EQ(o.value("frame_rate").toDouble(), QString(c.rate).toDouble());
        EXPECT_EQ(o.value("frame_count").toInt(), c.frames);

        const auto s = test::WalkSwf(body, &error);
        ASSERT_TRUE(s) << error;
        int shows = 0, shapes = 0, stops = 0;
        // In SWF, tag 1 shows a frame, tag 2 defines a shape and tag 12 holds actions; each
        // comparison adds 1 on a match. The three shapes are defined once, however many frames
        // there are.
        for (const test::SwfTag& t : s->tags) {
            shows += t.code == 1;
            shapes += t.code == 2;
            stops += t.code == 12;
        }
        EXPECT_EQ(shows, c.frames);
        EXPECT_EQ(shapes, 3);
        EXPECT_EQ(stops, c.stops ? 1 : 0);
    }
}

// The planet keeps its distance from the sun, and the moon from the planet, over a whole orbit.
TEST_F(SwfCommandTest, MakeDrawsMoonAndPlanetOnCircularOrbits) {
    const QString out = Path("orbit.swf");
    const ToolRun make = Halvio({"make", out, "--frames", "36"});
    ASSERT_EQ(make.exitCode, 0) << make.errText().toStdString();
    std::string error;
    const auto s = test::WalkSwf(test::SwfBody(test::ReadFile(out).toStdString(), &error), &error);
    ASSERT_TRUE(s) << error;
    // Outlives the single frame, because an object keeps its place until another tag moves it.
    // Positions come in twips, 20 to the pixel, so 4000 becomes 200.
    std::map<int, std::pair<double, double>> at;  // by depth, in pixels
    std::vector<double> planetRadius, moonRadius;
    for (const test::SwfTag& t : s->tags) {
        if (t.code == 26) {
            const auto p = test::ParsePlaceObject2(t.body, &error);
            ASSERT_TRUE(p) << error;
            at[p->depth] = {p->translateX / 20.0, p->translateY / 20.0};
        } else if (t.code == 1) {
            // Must come before the lookups below, since operator[] would quietly add a missing
            // depth at (0, 0).
            ASSERT_EQ(at.size(), 3u);
            EXPECT_EQ(at[1], std::make_pair(200.0, 150.0));
            // Depth 2 is measured from the centre of the default 400 by 300 stage, depth 3 from
            // wherever depth 2 is in the same frame.
            planetRadius.push_back(std::hypot(at[2].first - 200, at[2].second - 150));
            moonRadius.push_back(std::hypot(at[3].first - at[2].first, at[3].second - at[2].second));
        }
    }
    ASSERT_EQ(planetRadius.size(), 36u);
    for (std::size_t i = 0; i < planetRadius.size(); ++i) {
        // Whole twips are 0.05 pixel apart, so rounding alone makes the distances vary a little.
        EXPECT_NEAR(planetRadius[i], planetRadius[0], 0.1) << i;
        EXPECT_NEAR(moonRadius[i], moonRadius[0], 0.1) << i;
    }
    EXPECT_GT(planetRadius[0], 2 * moonRadius[0]);
    EXPECT_GT(moonRadius[0], 0);
}

TEST_F(SwfCommandTest, RefusesBadFilesAndBadOptions) {
    test::WriteFile(Path("text.swf"), "just some text, not a movie");
    // The explicit 9 keeps the zero bytes. Eight bytes make a complete header (version 10, length
    // 32); the ninth, 0x70, opens the rectangle with the bits 01110, so four fields of 14 bits
    // should follow. That takes 5 + 56 = 61 bits, or 8 bytes, and one is there.
    test::WriteFile(Path("cut.swf"), QByteArray("FWS\x0a\x20\x00\x00\x00\x70", 9));
    struct Bad {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 goes with files that can't be read or written, 2 with wrong or missing
    // arguments. The message need only occur somewhere in stderr.
    const Bad cases[] = {
        {{"info", Path("missing.swf")}, 1, "missing.swf: not a readable SWF movie: cannot open the file"},
        {{"info", Path("text.swf")}, 1, "not a readable SWF movie: unknown signature"},
        {{"info", Path("cut.swf")}, 1, "not a readable SWF movie: truncated frame rectangle"},
        {{"info"}, 2, "usage:"},
        {{"make", Path("a.swf"), "--width", "0"}, 2, "1 to 8191 pixels"},
        {{"make", Path("a.swf"), "--height", "9000"}, 2, "1 to 8191 pixels"},
        {{"make", Path("a.swf"), "--rate", "256"}, 2, "above 0 and below 256"},
        {{"make", Path("a.swf"), "--rate", "fast"}, 2, "above 0 and below 256"},
        {{"make", Path("a.swf"), "--frames", "0"}, 2, "1 to 65535"},
        {{"make", Path("a.swf"), "--compress", "gzip"}, 2, "none, zlib or lzma"},
        {{"make", Path("a.swf"), "--frames"}, 2, "usage:"},
        {{"make", Path("no/such/dir/a.swf")}, 1, "cannot write"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = Halvio(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.errText().contains(c.message)) << r.errText().toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Bad options must be refused before the output file is created.
    EXPECT_FALSE(QFile::exists(Path("a.swf")));
}

}  // namespace
}  // namespace halvio
