// Any input, the first byte choosing rich text or plain text and the editor's width: the memo's
// reader ends without a fault, and the line breaks it adds for the width change no character of
// the text read without one.

#include <QGuiApplication>
#include <QTextDocument>
#include <QTextOption>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/memo/memo_file.h"

namespace {

// The text, every line or paragraph end as one.
QString Unbroken(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator));
    text.remove(QChar(QChar::LineSeparator));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool rich = data[0] & 1;
    const int width = 8 + (data[0] >> 1) * 4;
    const QByteArrayView in(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    QTextDocument broken;
    QTextOption option = broken.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    broken.setDefaultTextOption(option);
    broken.setTextWidth(width);
    halvio::ReadMemoFile(in, rich, broken);
    QTextDocument whole;
    halvio::ReadMemoFile(in, rich, whole);
    if (Unbroken(broken) != Unbroken(whole)) {
        std::fprintf(stderr, "width %d: %s\nwithout: %s\n", width,
                     Unbroken(broken).toUtf8().toPercentEncoding(" ").constData(),
                     Unbroken(whole).toUtf8().toPercentEncoding(" ").constData());
        std::abort();
    }
    return 0;
}
