/*
 * Builds a printable copy of the memo and writes it out as HTML or PDF. MakeStudySheet clones the
 * notes, adds a block with picture and caption for each stamp below the paragraph that holds it,
 * and puts a title on top. The two writers take that finished sheet and return false when the file
 * cannot be written. Both go through QSaveFile, so a failed write leaves an existing file as it
 * was.
 */
#include "player/memo/study_sheet.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <vector>

namespace halvio {

namespace {

QString PictureName(int i) { return QStringLiteral("sheet-picture-%1").arg(i); }

}  // namespace

std::unique_ptr<QTextDocument> MakeStudySheet(const QTextDocument& notes, const QString& lecture,
                                              const StudySheetSource& source) {
    std::unique_ptr<QTextDocument> sheet(notes.clone());
    sheet->setUndoRedoEnabled(false);
    // The search runs on the clone, so the places are positions in the document that is edited
    // below. The loop relies on their being in ascending order.
    const std::vector<StampPlace> stamps = FindStamps(*sheet);
    // From the last paragraph up, so that the places still to visit stay where they are.
    for (auto it = stamps.rbegin(); it != stamps.rend();) {
        const QTextBlock block = sheet->findBlock(it->start);
        std::vector<const StampPlace*> inBlock;
        // Gathers all stamps of one paragraph. The walk runs backwards, so each is put in front: B
        // is met before A, and the list still ends as A, B.
        for (; it != stamps.rend() && sheet->findBlock(it->start) == block; ++it)
            inBlock.insert(inBlock.begin(), &*it);
        QTextCursor c(sheet.get());
        // A block's length counts its separator, so this is the end of its text: position 10 and
        // length 6 give 15.
        c.setPosition(block.position() + block.length() - 1);
        for (const StampPlace* place : inBlock) {
            QTextBlockFormat bf;
            bf.setLeftMargin(24);
            bf.setTopMargin(4);
            bf.setBottomMargin(8);
            // insertBlock moves the cursor into the new block, so the next stamp's block follows
            // this one.
            c.insertBlock(bf, QTextCharFormat());
            // A stamp from another lecture, or a source without a picture function, still gets its
            // caption.
            if (place->stamp.lecture == lecture && source.pagePicture) {
                const QImage image = source.pagePicture(place->stamp);
                if (!image.isNull()) {
                    // The index in stamps makes the name unique within the sheet, so no picture
                    // replaces another's resource.
                    const QString name = PictureName(int(place - stamps.data()));
                    sheet->addResource(QTextDocument::ImageResource, QUrl(name), image);
                    QTextImageFormat img;
                    img.setName(name);
                    img.setWidth(image.width());
                    img.setHeight(image.height());
                    c.insertImage(img);
                }
            }
            QTextCharFormat caption;
            caption.setFontPointSize(8);
            caption.setForeground(QColor(80, 80, 80));
            QString text = StampText(place->stamp);
            const QString entry = source.contentsEntry ? source.contentsEntry(place->stamp) : QString();
            if (!entry.isEmpty()) text += QStringLiteral("  목차: ") + entry;
            c.insertText(QStringLiteral("  ") + text, caption);
        }
    }
    // The title goes in last, because text added at the top earlier would shift every stamp
    // position.
    QTextCursor top(sheet.get());
    QTextCharFormat title;
    title.setFontPointSize(16);
    title.setFontWeight(QFont::Bold);
    top.insertText(source.title, title);
    QTextBlockFormat after;
    after.setBottomMargin(12);
    top.insertBlock(after, QTextCharFormat());
    sheet->setMetaInformation(QTextDocument::DocumentTitle, source.title);
    return sheet;
}

bool WriteStudySheetHtml(const QTextDocument& sheet, const QString& path) {
    QString html = sheet.toHtml();
    // Each picture inside the file: a sheet is sent on as one file.
    for (QTextBlock b = sheet.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QString name = f.toImageFormat().name();
            const QImage image = sheet.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            // The closing quote belongs to the search text: without it, sheet-picture-1 would also
            // match the start of sheet-picture-10.
            html.replace(
                QStringLiteral("src=\"%1\"").arg(name),
                QStringLiteral("src=\"data:image/png;base64,%1\"").arg(QString::fromLatin1(png.toBase64())));
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(html.toUtf8());
    // A failed write is remembered by QSaveFile and makes commit return false, so the result of
    // write needs no check of its own.
    return file.commit();
}

bool WriteStudySheetPdf(const QTextDocument& sheet, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    {
        // The inner scope ends the writer before commit closes the file it writes to.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 96 dots per inch the A4 width of 210 mm is about 794 dots (210 / 25.4 * 96).
        writer.setResolution(96);
        writer.setTitle(sheet.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Halvio Player"));
        std::unique_ptr<QTextDocument> copy(sheet.clone());
        copy->print(&writer);
    }
    return file.commit();
}

}  // namespace halvio
