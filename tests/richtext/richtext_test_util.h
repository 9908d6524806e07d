#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

#include "test_support.h"

namespace halvio::test {

// Every block's text (line breaks stay U+2028, no-break spaces stay U+00A0), joined by '\n'.
inline QString BlockTexts(const QTextDocument& doc) {
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) blocks << b.text();
    return blocks.join('\n');
}

inline QTextBlock BlockAt(const QTextDocument& doc, int n) { return doc.findBlockByNumber(n); }

// The character format of the last character of the first occurrence of text.
inline QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text) {
    const QTextCursor c = doc.find(text, 0, QTextDocument::FindCaseSensitively);
    return c.isNull() ? QTextCharFormat() : c.charFormat();
}

inline QString FamilyOf(const QTextCharFormat& f) {
    const QStringList l = f.property(QTextFormat::FontFamilies).toStringList();
    return l.isEmpty() ? QString() : l.front();
}

// An RTF document as a rich edit control writes one: CP949 code page, the given font and colour
// tables and body.
inline QByteArray RichEditRtf(const QByteArray& body,
                              const QByteArray& fonts = R"({\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;})",
                              const QByteArray& colors = R"(;\red255\green0\blue0;\red255\green255\blue0;)") {
    return R"({\rtf1\ansi\ansicpg949\deff0{\fonttbl)" + fonts + "}\r\n{\\colortbl " + colors +
           "}\r\n\\viewkind4\\uc1\\pard\\lang1042\\f0\\fs20 " + body + "}\r\n";
}

inline QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Images of the document in order (as its resources hold them), with their format sizes.
struct DocImage {
    QImage image;
    qreal width;
    qreal height;
};
inline std::vector<DocImage> Images(const QTextDocument& doc) {
    std::vector<DocImage> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QTextImageFormat im = f.toImageFormat();
            out.push_back({doc.resource(QTextDocument::ImageResource, QUrl(im.name())).value<QImage>(),
                           im.width(), im.height()});
        }
    return out;
}

// The bounding box of pixels that are not white.
inline QRect InkBox(const QImage& img) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The HTML an independent reader (unrtf) makes of rtf, or nothing when it is not installed. Its
// HTML output carries every character as an entity; its text output drops non-ASCII ones.
inline std::optional<QString> IndependentReaderHtml(const QByteArray& rtf) {
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty()) return std::nullopt;
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath("memo.rtf");
    WriteFile(path, rtf);
    QProcess p;
    p.start(unrtf, {"--html", path});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text an independent reader finds in rtf.
inline std::optional<QString> IndependentReaderText(const QByteArray& rtf) {
    const std::optional<QString> html = IndependentReaderHtml(rtf);
    if (!html) return std::nullopt;
    QTextDocument doc;
    doc.setHtml(*html);
    return doc.toPlainText();
}

}  // namespace halvio::test
