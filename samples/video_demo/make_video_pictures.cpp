// Paints the video demo lecture's pictures, or the frames of its video.
//   make_video_pictures pictures FOLDER
//   make_video_pictures frames LECTURE.json SECONDS FPS FOLDER
// The frames follow the lecture's own pages (start times from "pages", titles from "contents"),
// so that what the video shows at a time is the chapter the player turns to at that time.
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTime>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The size is in pixels, not points, so text keeps its proportion to the fixed boxes it is drawn
// in whatever the screen's resolution.
QFont Font(int pixels, bool bold = false) {
    QFont font("NanumGothic");
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Five consonants, each in its own box.
bool SaveConsonants(const QString& path) {
    QImage img(400, 280, QImage::Format_ARGB32);
    img.fill(QColor(250, 252, 248));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const char* letters[] = {"ㄱ", "ㄴ", "ㅁ", "ㅅ", "ㅇ"};
    const QColor colours[] = {{200, 80, 40}, {40, 120, 80}, {40, 80, 180}, {160, 60, 160}, {180, 130, 20}};
    for (int i = 0; i < 5; ++i) {
        // Three boxes on top, at x 20, 145 and 270, and two below at 82 and 207. The lower pair
        // spans 235 of the 400 pixels, so 82 on the left centres it.
        const QRect box(i < 3 ? 20 + i * 125 : 82 + (i - 3) * 125, i < 3 ? 20 : 150, 110, 110);
        p.setPen(QPen(colours[i], 3));
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(box, 12, 12);
        p.setFont(Font(72, true));
        p.drawText(box, Qt::AlignCenter, QString::fromUtf8(letters[i]));
    }
    p.end();
    return img.save(path, "PNG");
}

// The three first vowels: a round heaven, a flat earth, a standing man.
bool SaveHeavenEarthMan(const QString& path) {
    QImage img(600, 220, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 64, 32));
    // The three shapes share the middle line y = 110 and are centred at x = 100, 300 and 500, so
    // changing a size means moving the corner of its rectangle too.
    p.drawEllipse(QPointF(100, 110), 40, 40);
    p.setBrush(QColor(128, 96, 32));
    p.drawRoundedRect(QRectF(220, 95, 160, 30), 8, 8);
    p.setBrush(QColor(32, 96, 192));
    p.drawRoundedRect(QRectF(485, 20, 30, 180), 8, 8);
    p.end();
    return img.save(path, "PNG");
}

struct Chapter {
    // Seconds from the start of the video, the same scale as Frame's t.
    double start = 0;
    QString title;
    QColor colour;
};

// Turns a page's start time into seconds: "00:01:02.500" gives 62.5. Text that doesn't fit the
// format, or a missing value, counts as 0.
double Seconds(const QString& time) {
    const QTime t = QTime::fromString(time, "HH:mm:ss.z");
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000.0 : 0;
}

// Pairs pages and contents by position: page i takes the title of entry i, or an empty one when
// contents is shorter. Pages keep the file's order and aren't sorted, and Frame relies on their
// start times ascending. A file that can't be opened or parsed gives an empty list, which main
// answers with the usage text.
std::vector<Chapter> ReadChapters(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray pages = root.value("pages").toArray(), contents = root.value("contents").toArray();
    const QColor colours[] = {{24, 96, 72}, {120, 48, 32}, {32, 64, 128}, {112, 40, 112}, {96, 88, 24}};
    std::vector<Chapter> out;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        Chapter c;
        c.start = Seconds(pages[i].toObject().value("start").toString());
        c.title = i < contents.size() ? contents[i].toObject().value("text").toString() : QString();
        // Five colours in rotation, so the sixth page looks like the first.
        c.colour = colours[i % 5];
        out.push_back(c);
    }
    return out;
}

QString Clock(double seconds) {
    const int tenths = static_cast<int>(std::lround(seconds * 10));
    return QString("%1:%2.%3")
        .arg(tenths / 600, 2, 10, QChar('0'))
        .arg(tenths / 10 % 60, 2, 10, QChar('0'))
        .arg(tenths % 10);
}

// One frame: the chapter's colour with stripes that move, its title, the clock and a bar with a
// mark at every chapter.
QImage Frame(const std::vector<Chapter>& chapters, double t, double length) {
    // Finds the last chapter that has started by t. With starts 0, 10 and 25, t = 10 already gives
    // the second one. A t before the first start still gives chapter 0, so the list must not be
    // empty; main checks that.
    std::size_t index = 0;
    while (index + 1 < chapters.size() && chapters[index + 1].start <= t) ++index;
    const Chapter& chapter = chapters[index];

    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, kHeight);
    back.setColorAt(0, chapter.colour.lighter(130));
    back.setColorAt(1, chapter.colour.darker(140));
    p.fillRect(img.rect(), back);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    // Stripes move 40 pixels a second and lie 80 apart, so the shift can wrap at 80 without a
    // visible jump: at t = 1.5 it is 60, at t = 2 it is 0 again and the pattern looks the same.
    const double shift = std::fmod(t * 40, 80);
    // A stripe leans kHeight to the right on its way down, so the loop starts that far left of the
    // picture: those stripes come into view only lower down.
    for (int x = -kHeight; x < kWidth + 80; x += 80) {
        QPainterPath stripe;
        stripe.moveTo(x + shift, 0);
        stripe.lineTo(x + shift + 40, 0);
        stripe.lineTo(x + shift + 40 + kHeight, kHeight);
        stripe.lineTo(x + shift + kHeight, kHeight);
        p.drawPath(stripe);
    }

    // Text is drawn with the pen, which the stripes had switched off; without this line the
    // heading would not appear.
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(Font(22));
    p.drawText(QRect(0, 30, kWidth, 40), Qt::AlignCenter, QString::fromUtf8("한글의 원리"));
    p.setPen(Qt::white);
    p.setFont(Font(48, true));
    p.drawText(QRect(20, 150, kWidth - 40, 120), Qt::AlignCenter, chapter.title);

    // A dot circling once a second shows the picture moves even where nothing else changes.
    const double angle = t * 2 * M_PI;
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    // Sine for x and minus cosine for y start the dot at the top and, as y points down, turn it
    // clockwise: (320, 290) at t = 0, (350, 320) a quarter of a second later.
    p.drawEllipse(QPointF(kWidth / 2.0 + 30 * std::sin(angle), 320 - 30 * std::cos(angle)), 9, 9);

    p.setPen(Qt::white);
    p.setFont(Font(30, true));
    p.drawText(QRect(0, 370, kWidth, 44), Qt::AlignCenter, Clock(t) + " / " + Clock(length));
    const QRectF bar(40, 428, kWidth - 80, 14);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 120));
    // The filled part grows with t: 15 of 60 seconds fills 140 of the 560 pixels. The minimum
    // keeps it inside the frame should t pass length, and length must be above 0 for both
    // divisions here.
    p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * std::min(t / length, 1.0), bar.height()));
    p.setPen(QPen(Qt::white, 2));
    for (const Chapter& c : chapters) {
        // The same scale as the filled part, so the fill reaches a mark just when that chapter's
        // title appears.
        const double x = bar.left() + bar.width() * c.start / length;
        p.drawLine(QPointF(x, bar.top() - 6), QPointF(x, bar.bottom() + 6));
    }
    p.end();
    return img;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make_video_pictures pictures FOLDER\n"
                 "       make_video_pictures frames LECTURE.json SECONDS FPS FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's fonts need the application object, so it exists before any picture is painted.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "pictures") {
        const bool ok = SaveConsonants(args[1] + "/consonants.png") &&
                        SaveHeavenEarthMan(args[1] + "/heaven_earth_man.png");
        return ok ? 0 : 1;
    }
    if (args.size() != 5 || args[0] != "frames") return Usage();
    const std::vector<Chapter> chapters = ReadChapters(args[1]);
    const double length = args[2].toDouble();
    const int fps = args[3].toInt();
    if (chapters.empty() || length <= 0 || fps <= 0) return Usage();
    // Frame i shows the time i / fps, so 10 seconds at 12 fps make frames 0 to 119, the last at
    // about 9.92 seconds.
    const int frames = static_cast<int>(std::lround(length * fps));
    // A few painters share the frames so that the build stays quick.
    const int workers = 4;
    // Shared by the painters, hence atomic: after one failed save the others stop before their
    // next frame.
    std::atomic<bool> ok = true;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        // The worker number is copied because the loop goes on changing w; the rest is captured by
        // reference and outlives the threads, which are joined below. Chapters are only read, and
        // a frame is painted on its own image, so no lock is needed.
        threads.emplace_back([&, w] {
            // Worker 1 takes frames 1, 5, 9 and so on: no frame is painted twice, and the work is
            // spread evenly over the length of the video.
            for (int i = w; i < frames && ok; i += workers) {
                const QString path = QString("%1/frame%2.png").arg(args[4]).arg(i, 4, 10, QChar('0'));
                // PNG is lossless, so 50 affects only how hard the file is compressed, not the
                // picture.
                if (!Frame(chapters, static_cast<double>(i) / fps, length).save(path, "PNG", 50)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                    ok = false;
                }
            }
        });
    }
    // Joining must come before ok is read for the exit code, and before the vector goes:
    // destroying a thread that is still joinable ends the program.
    for (std::thread& t : threads) t.join();
    return ok ? 0 : 1;
}
