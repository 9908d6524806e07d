// Page files from anywhere: the reader must never read outside its bytes, every object it keeps
// draws (text boxes really lay out their RTF, on the screen and for the printer), and the rows it
// keeps survive being written and read again unchanged.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/message_sink.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_reader.h"

namespace {

// Text boxes take memory in proportion to their rectangle; the renderer's budget for that is
// tested on its own. Larger boxes are read, written and hit-tested here, but not drawn, so that a
// run spends its time looking for faults.
constexpr std::int64_t kMaxDrawnPixels = 2048 * 2048;

bool Drawable(const halvio::CDrawObject& object) {
    const halvio::PageRect& r = object.record().rect;
    const std::int64_t w = std::int64_t{r.right} - r.left;
    const std::int64_t h = std::int64_t{r.bottom} - r.top;
    const std::int64_t aw = w < 0 ? -w : w, ah = h < 0 ? -h : h;
    return aw <= kMaxDrawnPixels && ah <= kMaxDrawnPixels && aw * ah <= kMaxDrawnPixels;
}

void DrawAll(const halvio::CEventList& table) {
    using namespace halvio;
    QImage target(320, 240, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    DrawContext screen{&painter, 1, 0.5f, 0.5f, std::nullopt};
    DrawContext zoomed{&painter, 1, 1.5f, 1.5f, std::nullopt};
    DrawContext printer{&painter, 0, 1.0f, 1.0f, PrinterMetrics{600, 600}};
    for (const CEventList::Row& row : table.rows()) {
        if (!Drawable(*row.object)) continue;
        row.object->Draw(screen, 1);
        row.object->Draw(zoomed, 1);
        row.object->Draw(printer, 0);
        row.object->HitTest(screen, 10, 10);
        row.object->ViewBounds(zoomed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    if (size < 1) return 0;
    // The first byte picks the lecture version, which decides the optional record fields.
    static constexpr double kVersions[] = {0.5, 0.8, 0.9, 1.085, 1.09, 1.15};
    const double version = kVersions[data[0] % 6];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    CollectedMessages messages;
    const LoadContext ctx{version, QStringLiteral("lecture"), &messages};
    CEventList table;
    CPageReader reader(QStringLiteral("page1.qvo"), table);
    reader.Parse(bytes, ctx);
    DrawAll(table);

    const QByteArray written = PageFileWriter::Write(table, version, "V1.07");
    CEventList again;
    CPageReader second(QStringLiteral("page1.qvo"), again);
    if (second.Parse(written, ctx) != PageReadStatus::Complete || again.rowCount() != table.rowCount())
        __builtin_trap();
    for (int i = 0; i < table.rowCount(); ++i) {
        if (again.row(i).object->record() != table.row(i).object->record() ||
            again.row(i).time != table.row(i).time)
            __builtin_trap();
    }
    if (PageFileWriter::Write(again, version, "V1.07") != written) __builtin_trap();
    return 0;
}
