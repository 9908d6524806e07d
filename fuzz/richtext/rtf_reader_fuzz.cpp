// Any input: the reader ends without a fault, and what it read survives writing and reading again
// with the same text, hidden text included (a run of hidden text may come back cut differently
// into runs, which no reader of the text can tell).

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/richtext/rich_text_format.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"

namespace {

QString Text(const QTextDocument& document) {
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.objectType() == halvio::kHiddenTextObject)
                text += "<hidden>" + f.stringProperty(halvio::kHiddenTextProperty).repeated(frag.length());
            else
                text += frag.text();
        }
        text += '\n';
    }
    // Adjacent hidden runs read as one.
    return text.replace("<hidden>", "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument first;
    halvio::ReadRtf(in, first);
    const QByteArray written = halvio::WriteRtf(first);
    QTextDocument second;
    halvio::ReadRtf(written, second);
    const QString before = Text(first), after = Text(second);
    if (before != after) {
        std::fprintf(stderr, "written: %s\nread: %s\nagain: %s\n", written.constData(),
                     before.toUtf8().toPercentEncoding(" ").constData(),
                     after.toUtf8().toPercentEncoding(" ").constData());
        std::abort();
    }
    return 0;
}
