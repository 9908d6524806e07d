// Any input: the reader ends without a fault, and what it read survives writing and reading again
// with the same text and pictures.

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument first;
    halvio::ReadRtf(in, first);
    QTextDocument second;
    halvio::ReadRtf(halvio::WriteRtf(first), second);
    if (first.toRawText() != second.toRawText()) std::abort();
    return 0;
}
