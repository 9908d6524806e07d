// halvio swf: reads an SWF movie's header as the player does, and makes small movies of moving
// shapes (the demo lecture's orbit picture) with the player's writer.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "command.h"
#include "player/swf/swf_header.h"
#include "player/swf/swf_writer.h"

namespace halvio::tool {
namespace {

const char kUsage[] =
    "halvio swf info FILE [--json]\n"
    "         compression, version, length, stage size, frame rate and frame count, one `key: value`\n"
    "         a line (--json: one object); exit 1 when FILE is not a readable SWF movie\n"
    "       halvio swf make OUT [--width W] [--height H] [--rate F] [--frames N] [--loop]\n"
    "                           [--compress none|zlib|lzma]\n"
    "         writes an orbit picture: a sun in the middle, a planet going once round it and a moon\n"
    "         round the planet; 400 x 300 pixels (1 to 8191), 12 frames a second (above 0, below\n"
    "         256), 24 frames (1 to 65535), stopping on the last frame unless --loop, uncompressed\n"
    "         unless --compress";

// Looks up the entry that registrar, at the end of this file, adds under "swf". It is called only
// while a command runs, after static initialisation has filled the table.
const Command& Self() { return Commands().at("swf"); }

// Takes "--name VALUE" out of args: false when the value is missing.
bool TakeValue(QStringList* args, const QString& name, QString* value) {
    // An absent option is no error: *value then keeps the default the caller put there. Only the
    // first occurrence is taken, so a repeated option stays in args and fails the count of one in
    // Make.
    const qsizetype i = args->indexOf(name);
    if (i < 0) return true;
    if (i + 1 >= args->size()) return false;
    *value = args->at(i + 1);
    // Name and value go together, so {"--width", "640", "a.swf"} becomes {"a.swf"} and only the
    // file name is left at the end.
    args->remove(i, 2);
    return true;
}

int Info(QStringList args) {
    const bool json = args.removeAll("--json") > 0;
    if (args.size() != 1 || args[0].startsWith("--")) return Usage(Self());
    std::string error;
    const auto h = ReadSwfHeaderFile(QFile::encodeName(args[0]).toStdString(), &error);
    if (!h) return Fail(args[0] + ": not a readable SWF movie: " + QString::fromStdString(error));
    if (json) {
        const QJsonObject o{{"compression", SwfCompressionName(h->compression)},
                            {"version", h->version},
                            {"length", static_cast<qint64>(h->fileLength)},
                            {"width", h->width()},
                            {"height", h->height()},
                            {"frame_rate", h->frameRate},
                            {"frame_count", h->frameCount}};
        Out(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        return kExitOk;
    }
    // Each arg() fills the lowest marker left, so the calls must keep the order of the text. The
    // rate is formatted apart to get 12 significant digits, where arg() alone would give six.
    Out(QString("compression: %1\nversion: %2\nlength: %3\nwidth: %4\nheight: %5\nframe_rate: "
                "%6\nframe_count: %7\n")
            .arg(SwfCompressionName(h->compression))
            .arg(h->version)
            .arg(h->fileLength)
            .arg(h->width())
            .arg(h->height())
            .arg(QString::number(h->frameRate, 'g', 12))
            .arg(h->frameCount));
    return kExitOk;
}

// The sun, a planet going once round it over the movie (so that a loop is seamless) and a moon
// going four times round the planet, all sized by the stage.
SwfMovie OrbitPicture(int width, int height, double rate, int frames, bool loop, SwfCompression compression) {
    SwfMovie m;
    m.width = width;
    m.height = height;
    m.frameRate = rate;
    m.frameCount = frames;
    m.stopAtEnd = !loop;
    m.compression = compression;
    m.background = 0x0b1030;
    // Taking the shorter side keeps the orbits on the stage: at 400 x 300 the moon's centre gets
    // at most 108 + 27 = 135 pixels from the sun, within the 150 to the nearest edge.
    const double side = std::min(width, height);
    // The least sizes keep shapes from vanishing on tiny stages: 10 x 10 would round to 2, 1 and 0
    // pixels and gets 4, 3 and 2.
    const auto size = [side](double share, int least) {
        return std::max(least, int(std::lround(side * share)));
    };
    // The order must match the shape numbers tested in position below: 0 sun, 1 planet, 2 moon.
    m.shapes = {{SwfShape::Ellipse, size(0.2, 4), size(0.2, 4), 0xffcc33},
                {SwfShape::Ellipse, size(0.08, 3), size(0.08, 3), 0x3a7bea},
                {SwfShape::Ellipse, size(0.035, 2), size(0.035, 2), 0xa8a8a8}};
    const double planetOrbit = side * 0.36, moonOrbit = side * 0.09;
    // Captures by value, since the movie calls this after OrbitPicture has returned and its locals
    // are gone.
    m.position = [=](int shape, int frame) -> SwfPoint {
        const SwfPoint sun{width / 2.0, height / 2.0};
        // The double factor comes first, so frame / frames is no integer division. With 24 frames
        // the step is 15 degrees: frame 23 stands at 345, one step short of frame 0. Needs frames
        // of at least 1, which Make ensures.
        const double a = 2 * std::numbers::pi * frame / frames;
        // The sine is subtracted because y grows downwards on the stage, so the planet turns
        // counterclockwise: at 400 x 300, frame 6 of 24 puts it at (200, 42).
        const SwfPoint planet{sun.x + planetOrbit * std::cos(a), sun.y - planetOrbit * std::sin(a)};
        if (shape == 0) return sun;
        if (shape == 1) return planet;
        return {planet.x + moonOrbit * std::cos(4 * a), planet.y - moonOrbit * std::sin(4 * a)};
    };
    return m;
}

int Make(QStringList args) {
    const bool loop = args.removeAll("--loop") > 0;
    QString width = "400", height = "300", rate = "12", frames = "24", compress = "none";
    // The operands run left to right, so args is counted only after the options and their values
    // are out of it.
    if (!TakeValue(&args, "--width", &width) || !TakeValue(&args, "--height", &height) ||
        !TakeValue(&args, "--rate", &rate) || !TakeValue(&args, "--frames", &frames) ||
        !TakeValue(&args, "--compress", &compress) || args.size() != 1 || args[0].startsWith("--"))
        return Usage(Self());
    bool okW = false, okH = false, okR = false, okF = false;
    const int w = width.toInt(&okW), h = height.toInt(&okH), n = frames.toInt(&okF);
    const double f = rate.toDouble(&okR);
    if (!okW || !okH || w < 1 || w > 8191 || h < 1 || h > 8191)
        return Fail("the stage is 1 to 8191 pixels a side", kExitUsage);
    if (!okR || !(f > 0) || f >= 256) return Fail("the frame rate is above 0 and below 256", kExitUsage);
    if (!okF || n < 1 || n > 65535) return Fail("the frame count is 1 to 65535", kExitUsage);
    SwfCompression compression;
    if (compress == "none")
        compression = SwfCompression::None;
    else if (compress == "zlib")
        compression = SwfCompression::Zlib;
    else if (compress == "lzma")
        compression = SwfCompression::Lzma;
    else
        return Fail("--compress is none, zlib or lzma", kExitUsage);

    // The movie is built in memory before OUT is opened, so a failed compression, told by an empty
    // result, leaves an existing file as it was.
    const std::string bytes = WriteSwf(OrbitPicture(w, h, f, n, loop, compression));
    if (bytes.empty()) return Fail("the movie could not be compressed");
    QFile out(args[0]);
    // QFile buffers what it is given, so a full disk may show only at flush().
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.flush())
        return Fail(args[0] + ": cannot write: " + out.errorString());
    return kExitOk;
}

int Run(const QStringList& args) {
    if (args.isEmpty()) return Usage(Self());
    const QString sub = args[0];
    if (sub == "info") return Info(args.mid(1));
    if (sub == "make") return Make(args.mid(1));
    return Usage(Self());
}

// Constructed during static initialisation, which is how main finds the command without naming it.
const CommandRegistrar registrar{{"swf", "reads SWF movie headers and makes small SWF movies", kUsage, Run}};

}  // namespace
}  // namespace halvio::tool
