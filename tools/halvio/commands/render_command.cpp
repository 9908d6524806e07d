// halvio render PATH --page N (--time HH:MM:SS.t | --all) [--zoom fixed | --zoom fit --client-width W]
//   [--print-pdf FILE --dpi D] -o OUT.png
// halvio render PATH --thumbnail SIZE [--page N] [--all] -o OUT.png
// Draws one page as the display view's off-screen buffer holds it: on white, the enabled rows in
// row order from row 0 (with --time only the rows due at that clock, as while playing; with --all
// every enabled row, as when stopped), no cover picture and no child windows (web and GIF objects
// live in windows of their own). The image has the page's scroll size at the zoom. --print-pdf
// draws the same rows through the printing branch onto an A4 page of a PDF at D dots per inch.
// --thumbnail draws the page as --all does and shrinks it to fit SIZE x SIZE, for file managers.
// An image is written whole or not at all: a failed command leaves no OUT.png behind.
#include <QImage>
#include <QImageWriter>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "lecture_source.h"
#include "platform/message_sink.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/text_picture_budget.h"
#include "player/document/view_transform.h"
#include "player/richtext/korean_fonts.h"

namespace halvio::tool {

namespace {

// Larger images than this are refused rather than allocated (a page of 16384 x 16384).
constexpr qint64 kMaxImagePixels = 16384LL * 16384;

// File managers make thumbnails on their own, of every archive downloaded: a thumbnail gets its own
// small budget. Its text boxes render within 5 s, else none is made (exit 1), and their pictures
// are held in 32 MiB; the page is drawn at no more than twice the thumbnail's size.
constexpr qint64 kThumbnailTextMs = 5000;
constexpr qint64 kThumbnailTextBytes = qint64(32) << 20;

struct RenderOptions {
    QString path;
    int page = 0;
    std::optional<std::string> clock;  // none: every enabled row (--all)
    bool fit = false;
    int clientWidth = 0;
    QString pdf;
    int dpi = 0;
    QString out;
    int thumbnail = 0;  // the largest side of the image; 0: the page's own size
};

int RunRender(const QStringList& args);

const CommandRegistrar kRender{{
    "render",
    "draws a page of a lecture into a PNG (and its printout into a PDF)",
    "halvio render PATH --page N (--time HH:MM:SS.t | --all) [--zoom fixed | --zoom fit --client-width W]\n"
    "              [--print-pdf FILE --dpi D] -o OUT.png\n"
    "       halvio render PATH --thumbnail SIZE [--page N] -o OUT.png\n\n"
    "PATH is a lecture file (.qlv) with its page files beside it or a .KOB archive. Draws page N\n"
    "(1-based) as the player's view does: the enabled rows in order on white; with --time only the\n"
    "rows whose time is not after the given clock (as while playing), with --all every enabled row\n"
    "(as when stopped). Web and GIF objects, which play in windows of their own, and the cover\n"
    "picture are not drawn. The image is the page's scroll size at the zoom: 1.0 for fixed (the\n"
    "default), client width / lecture page width for fit.\n"
    "--print-pdf also prints the same rows onto an A4 page of a PDF at D dots per inch, as the\n"
    "printer branch draws them; -o may then be left out.\n"
    "--thumbnail draws page N (the first by default) with every enabled row, as --all does, and\n"
    "shrinks it to fit SIZE x SIZE pixels, keeping its shape; a smaller page keeps its size. For\n"
    "file managers' thumbnails. On failure (exit 1) nothing is written.",
    RunRender,
}};

bool ParsePositive(const QString& text, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v <= 0) return false;
    *value = v;
    return true;
}

// Returns an empty string when the arguments are usable, else what is wrong.
QString ParseOptions(const QStringList& args, RenderOptions* o) {
    bool all = false, clientGiven = false, dpiGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString* v) {
            if (i + 1 >= args.size()) return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == "--page") {
            if (!value(&v) || !ParsePositive(v, &o->page)) return "--page needs a page number from 1";
        } else if (a == "--time") {
            static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d$"));
            if (!value(&v) || !clock.match(v).hasMatch()) return "--time needs a clock text HH:MM:SS.t";
            o->clock = v.toStdString();
        } else if (a == "--all") {
            all = true;
        } else if (a == "--zoom") {
            if (!value(&v) || (v != "fixed" && v != "fit")) return "--zoom is fixed or fit";
            o->fit = v == "fit";
        } else if (a == "--client-width") {
            if (!value(&v) || !ParsePositive(v, &o->clientWidth))
                return "--client-width needs a width in pixels";
            clientGiven = true;
        } else if (a == "--print-pdf") {
            if (!value(&o->pdf) || o->pdf.isEmpty()) return "--print-pdf needs a file";
        } else if (a == "--dpi") {
            if (!value(&v) || !ParsePositive(v, &o->dpi)) return "--dpi needs a resolution";
            dpiGiven = true;
        } else if (a == "--thumbnail") {
            if (!value(&v) || !ParsePositive(v, &o->thumbnail)) return "--thumbnail needs a size in pixels";
        } else if (a == "-o") {
            if (!value(&o->out) || o->out.isEmpty()) return "-o needs a file";
        } else if (a.startsWith('-') || !o->path.isEmpty()) {
            return QStringLiteral("unexpected argument %1").arg(a);
        } else {
            o->path = a;
        }
    }
    if (o->path.isEmpty()) return "no lecture given";
    if (o->thumbnail > 0) {
        if (o->clock || o->fit || clientGiven || !o->pdf.isEmpty() || dpiGiven)
            return "--thumbnail goes with --page, --all and -o only";
        if (o->out.isEmpty()) return "-o is required";
        if (o->page == 0) o->page = 1;
        return {};
    }
    if (o->page == 0) return "--page is required";
    if (all == o->clock.has_value()) return "give either --time or --all";
    if (o->fit != clientGiven) return "--zoom fit goes with --client-width";
    if (o->pdf.isEmpty() != !dpiGiven) return "--print-pdf goes with --dpi";
    if (o->out.isEmpty() && o->pdf.isEmpty()) return "-o is required";
    return {};
}

// The rows the view would draw, in row order.
template <typename Fn>
void ForEachDrawnRow(const CEventList& table, const RenderOptions& o, Fn fn) {
    for (const CEventList::Row& row : table.rows()) {
        if (!row.enabled) continue;
        // Row texts and the clock compare as bytes.
        if (o.clock && row.time > *o.clock) continue;
        const ObjectKind kind = row.object->kind();
        if (kind == ObjectKind::Web || kind == ObjectKind::Gif) continue;
        fn(*row.object);
    }
}

bool PrintPdf(const CEventList& table, const RenderOptions& o) {
    QPdfWriter writer(o.pdf);
    writer.setResolution(o.dpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("halvio render"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    DrawContext dc{&painter, 0, 1.0f, 1.0f, PrinterMetricsOf(writer)};
    ForEachDrawnRow(table, o, [&](CDrawObject& object) { object.Draw(dc, 0); });
    return painter.end();
}

// Written beside the target and renamed over it once complete.
bool SavePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "PNG");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int RunRender(const QStringList& args) {
    RenderOptions o;
    const QString wrong = ParseOptions(args, &o);
    if (!wrong.isEmpty()) {
        Fail(wrong, kExitUsage);
        return Usage(Commands().at("render"));
    }
    QString error;
    const std::unique_ptr<LectureSource> source = LectureSource::Open(o.path, &error);
    if (!source) return Fail(error);

    LectureState state;
    const LectureFileResult lecture = ReadLectureFile(source->lectureFile(), state);
    if (lecture.status == LectureReadStatus::CannotOpen)
        return Fail(QStringLiteral("cannot read %1").arg(source->lectureFile()));
    if (!lecture.ok()) return Fail(QString::fromUtf8(kMalformedLectureMessage));

    // Text boxes are rendered while their pages are read: the faces they name must map first.
    InstallKoreanFontSubstitutions();
    CollectedMessages messages;
    CHalvioPlayerDoc doc;
    doc.OpenPages(source->folder(), lecture.pageCount, state, &messages);
    // The player shows these and goes on; so does the tool.
    for (const QString& m : messages.texts()) Fail(m);
    const CEventList* table = doc.eventList(o.page - 1);
    if (!table)
        return Fail(QStringLiteral("page %1 does not exist: the lecture has %2")
                        .arg(o.page)
                        .arg(doc.eventListCount()));

    float zoom = 1.0f;
    if (o.thumbnail > 0) {
        CTextPictureBudget::Instance().SetBudget(kThumbnailTextBytes);
        const CHalvioPlayerDoc::PageSizeRecord& size = *doc.pageSize(o.page - 1);
        const int side = std::max(size.width, size.height);
        if (side > 2 * o.thumbnail) zoom = static_cast<float>(2.0 * o.thumbnail / side);
    }
    if (o.fit) {
        if (state.pageWidth <= 0)
            return Fail(QStringLiteral("the lecture's page width is %1: no fit zoom").arg(state.pageWidth));
        // Divided in floating point, kept in single precision, as the view does.
        zoom = static_cast<float>(double(o.clientWidth) / double(state.pageWidth));
    }

    if (!o.out.isEmpty()) {
        const CHalvioPlayerDoc::PageSizeRecord& size = *doc.pageSize(o.page - 1);
        DrawContext dc{nullptr, 1, zoom, zoom, std::nullopt};
        const ViewTransform t = ViewTransform::Screen(dc);
        const int width = t.X(size.width), height = t.Y(size.height);
        if (width <= 0 || height <= 0 || qint64(width) * height > kMaxImagePixels)
            return Fail(QStringLiteral("a page of %1 x %2 pixels cannot be drawn").arg(width).arg(height));
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return Fail(QStringLiteral("no memory for %1 x %2 pixels").arg(width).arg(height));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            dc.painter = &painter;
            std::optional<CTextPictureBudget::Pass> pass;
            if (o.thumbnail > 0) pass.emplace(CTextPictureBudget::Instance(), kThumbnailTextMs);
            ForEachDrawnRow(*table, o, [&](CDrawObject& object) { object.Draw(dc, 1); });
            if (pass && pass->deferred())
                return Fail(
                    QStringLiteral("the page's text boxes take longer than %1 s to draw: no thumbnail")
                        .arg(kThumbnailTextMs / 1000));
        }
        if (o.thumbnail > 0 && (width > o.thumbnail || height > o.thumbnail))
            image = image.scaled(o.thumbnail, o.thumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!SavePng(image, o.out)) return Fail(QStringLiteral("cannot write %1").arg(o.out));
    }
    if (!o.pdf.isEmpty() && !PrintPdf(*table, o)) return Fail(QStringLiteral("cannot write %1").arg(o.pdf));
    return kExitOk;
}

}  // namespace

}  // namespace halvio::tool
