#include "player/memo/qv_memo_rich_view.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/ui/ui.h"
#include "player/memo/memo_file.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_writer.h"

namespace halvio {

namespace {

const QString kFilter = QStringLiteral("RTF 파일(*.RTF)|*.rtf|텍스트 파일(*.TXT)|*.txt|");
const QString kDefaultFace = QStringLiteral("굴림");
constexpr int kDefaultSize = 10;
constexpr std::uint32_t kDefaultMask = 0xF800001F;
constexpr int kStartIndentTwips = 76;
constexpr int kTwipsPerPixel = 15;  // at 96 dpi, as the RTF reader converts
constexpr int kUnshownWidth = 600;  // pixels, the memo pane's width in a window of common size

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

QString NameOf(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The text after the last '.' of the name, upper-cased; empty when the name has none.
QString ExtensionOf(const QString& path) {
    const QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

QString FamilyOf(const QTextCharFormat& f, const QFont& fallback) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty()) return families.front();
    const QString family = f.stringProperty(QTextFormat::FontFamily);
    if (!family.isEmpty()) return family;
    return fallback.family();
}

// Hangul when the face's second byte (of its CP949 or UTF-8 form) is above 0x80.
int CharsetOf(const QString& face) {
    const std::string bytes = QStringToCp949(face);
    return bytes.size() > 1 && static_cast<unsigned char>(bytes[1]) > 0x80 ? 129 : 1;
}

QColor ColorFromRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF RefFromColor(const QColor& c) {
    return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
           (static_cast<COLORREF>(c.blue()) << 16);
}

}  // namespace

// A file being read on its own thread. The thread owns the document until it is done.
struct CQVMemoRichView::Opening {
    QString path;
    bool rich = false;
    QByteArray bytes;
    std::atomic<bool> stop{false};
    std::unique_ptr<QTextDocument> doc;
    QThread* thread = nullptr;
};

CQVMemoRichView::CQVMemoRichView(QWidget* parent) : QWidget(parent) {
    editor_ = new QTextEdit(this);
    editor_->setObjectName(QStringLiteral("1026"));
    editor_->setAccessibleName(QStringLiteral("메모장"));
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setFocusPolicy(Qt::StrongFocus);
    editor_->setAcceptDrops(true);
    editor_->installEventFilter(this);
    editor_->viewport()->installEventFilter(this);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &CQVMemoRichView::OnCursorPositionChanged);
    // A selection that collapses where the caret already was moves no caret, but is a new place.
    connect(editor_, &QTextEdit::selectionChanged, this, &CQVMemoRichView::OnCursorPositionChanged);
    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("opening"));
    busy_->setRange(0, 0);  // no end to show: the reader tells none
    busy_->setTextVisible(true);
    busy_->setFormat(QStringLiteral("메모 파일을 여는 중입니다..."));
    busy_->setAccessibleName(busy_->format());
    busy_->hide();
    NewMemo();
}

CQVMemoRichView::~CQVMemoRichView() { GiveUpOpening(); }

bool CQVMemoRichView::IsModified() const { return editor_->document()->isModified(); }

void CQVMemoRichView::FocusEditor() { editor_->setFocus(Qt::OtherFocusReason); }

void CQVMemoRichView::Trace(const QString& action, const QString& file, const QString& format) const {
    if (trace_)
        trace_(QStringLiteral("memo"), QJsonObject{{"action", action}, {"file", file}, {"format", format}});
}

// ---- memo and files

void CQVMemoRichView::NewMemo() {
    emit replacing();
    GiveUpOpening();
    filePath_.clear();
    editor_->clear();
    QTextDocument* doc = editor_->document();
    QFont font(kDefaultFace);
    font.setPointSizeF(kDefaultSize * kMemoTwipsPerPoint / 20.0);
    doc->setDefaultFont(font);
    ApplyFormat(kDefaultMask, 0, kDefaultSize, 0, kDefaultFace, PFA_LEFT);
    doc->clearUndoRedoStacks();  // the new memo's own format is not an edit to undo
    doc->setModified(false);
    Trace(QStringLiteral("new"), QString(), QString());
    emit fileChanged(filePath_);
}

void CQVMemoRichView::OpenMemo() {
    const QString path = GetOpenFileName(this, QString(), QString(), kFilter);
    if (path.isEmpty()) return;
    const QString ext = ExtensionOf(path);
    // The memo stays bound to its own file: a later Save must not write over the file refused here.
    if (ext != QLatin1String("RTF") && ext != QLatin1String("TXT")) {
        MessageBox(QStringLiteral("지원되지 않는 파일 포멧입니다"), QString(), MsgButtons::Ok, MsgIcon::None,
                   this);
        return;
    }
    LoadMemoFile(path);
}

bool CQVMemoRichView::SaveMemo() {
    QString path;
    if (!filePath_.isEmpty()) {
        path = GetSaveFileName(this, QString(), FolderOf(filePath_), kFilter, NameOf(filePath_));
        if (path.isEmpty()) return false;
        // The dialog's default extension is the current file's.
        if (ExtensionOf(path).isEmpty() && !ExtensionOf(filePath_).isEmpty())
            path += filePath_.mid(filePath_.lastIndexOf('.'));
    } else {
        path = GetSaveFileName(this, QString(), QDir::currentPath(), kFilter);
        if (path.isEmpty()) return false;
        if (ExtensionOf(path).isEmpty()) path += QStringLiteral(".rtf");
    }
    return StoreMemoFile(path);
}

bool CQVMemoRichView::PromptSaveMemo() {
    if (!IsModified()) return true;
    switch (MessageBox(QStringLiteral("변경 사항을 저장하시겠습니까?"), QString(), MsgButtons::YesNoCancel,
                       MsgIcon::None, this)) {
        case MsgAnswer::Yes:
            return SaveMemo();
        case MsgAnswer::No: {
            // The memo stays changed: the text it was compared with is gone, not saved.
            QTextCursor c(editor_->document());
            c.select(QTextCursor::Document);
            c.removeSelectedText();
            return true;
        }
        default:
            return false;
    }
}

bool CQVMemoRichView::LoadMemoFile(const QString& path) {
    const QString ext = ExtensionOf(path);
    const bool rich = ext == QLatin1String("RTF");
    if (!rich && ext != QLatin1String("TXT")) {
        MessageBox(QStringLiteral("지원되지 않는 포멧입니다"), QString(), MsgButtons::Ok, MsgIcon::None,
                   this);
        return false;
    }
    GiveUpOpening();
    QFile file(path);
    QByteArray bytes;
    const auto tooLarge = [&] {
        MessageBox(QStringLiteral("메모 파일이 너무 커서 열 수 없습니다. %1MB까지 열 수 있습니다.\n%2")
                       .arg(kMaxMemoFileBytes >> 20)
                       .arg(path),
                   QString(), MsgButtons::Ok, MsgIcon::Warning, this);
        return false;
    };
    if (file.open(QIODevice::ReadOnly)) {
        // Refused before it is read: a file can be larger than the memory.
        if (file.size() > kMaxMemoFileBytes) return tooLarge();
        // One byte more than allowed tells a file that grew, or one without a size, apart.
        bytes = file.read(kMaxMemoFileBytes + 1);
        if (bytes.size() > kMaxMemoFileBytes) return tooLarge();
    }
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        MessageBox(QStringLiteral("메모 파일을 열 수 없습니다.\n%1\n%2").arg(path, file.errorString()),
                   QString(), MsgButtons::Ok, MsgIcon::Warning, this);
        return false;
    }
    // Read apart from the editor: replacing the text of the document it shows lays the whole text
    // out at once, while a document it is given is laid out a screenful at a time.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(editor_->document()->defaultFont());
    doc->setUndoRedoEnabled(false);  // nothing of the reading is to be undone
    // Laid out once, at the editor's width, which also places the breaks of long runs.
    doc->setPageSize(editor_->document()->pageSize());
    // An editor not shown yet has no width: long runs are broken as for a memo of common width,
    // rather than left for a layout that would take minutes.
    if (doc->textWidth() <= 0) doc->setTextWidth(kUnshownWidth);
    doc->setDefaultTextOption(editor_->document()->defaultTextOption());  // wrapping as the editor's
    if (bytes.size() <= kReadAtOnceBytes) {
        ReadMemoFile(bytes, rich, *doc);
        ShowMemoDocument(std::move(doc), path, rich);
        return true;
    }

    auto opening = std::make_shared<Opening>();
    opening->path = path;
    opening->rich = rich;
    opening->bytes = std::move(bytes);
    opening->doc = std::move(doc);
    QThread* const ui = thread();
    opening->doc->moveToThread(nullptr);  // pulled in by the reading thread
    opening->thread = QThread::create([opening, ui] {
        opening->doc->moveToThread(QThread::currentThread());
        ReadMemoFile(opening->bytes, opening->rich, *opening->doc, &opening->stop);
        opening->bytes.clear();
        opening->doc->moveToThread(ui);
    });
    opening->thread->setObjectName(QStringLiteral("memo reader"));
    connect(opening->thread, &QThread::finished, this, [this, opening] { OnOpeningDone(opening); });
    opening_ = opening;
    editor_->setReadOnly(true);
    busy_->show();
    busy_->raise();
    resizeEvent(nullptr);
    opening->thread->start(QThread::LowPriority);
    return true;
}

void CQVMemoRichView::OnOpeningDone(const std::shared_ptr<Opening>& opening) {
    if (opening->thread) {
        opening->thread->wait();
        delete opening->thread;
        opening->thread = nullptr;
    }
    if (opening != opening_) {
        opening->doc.reset();
        return;
    }
    opening_.reset();
    busy_->hide();
    editor_->setReadOnly(false);
    ShowMemoDocument(std::move(opening->doc), opening->path, opening->rich);
    emit opened(opening->path);
}

void CQVMemoRichView::GiveUpOpening() {
    const std::shared_ptr<Opening> opening = std::move(opening_);
    if (!opening) return;
    opening->stop = true;
    if (opening->thread) {
        opening->thread->wait();
        delete opening->thread;
        opening->thread = nullptr;
    }
    busy_->hide();
    editor_->setReadOnly(false);
}

void CQVMemoRichView::ShowMemoDocument(std::unique_ptr<QTextDocument> doc, const QString& path, bool rich) {
    emit replacing();
    // Plain text keeps only the words of its stamps: beside a lecture they are its stamps.
    if (!rich && stampMoment_)
        if (const std::optional<MemoStamp> now = stampMoment_()) LinkPlainStamps(*doc, now->lecture);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    doc->setParent(this);
    // Every document the editor shows is the view's, the editor's first one included.
    const std::unique_ptr<QTextDocument> old(editor_->document());
    old->setParent(nullptr);
    editor_->setDocument(doc.release());
    editor_->setTextCursor(QTextCursor(editor_->document()));
    filePath_ = path;
    Trace(QStringLiteral("open"), path, rich ? QStringLiteral("rtf") : QStringLiteral("txt"));
    emit fileChanged(filePath_);
}

bool CQVMemoRichView::RestoreMemo(const QByteArray& rtf, const QString& path, bool modified) {
    GiveUpOpening();
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(editor_->document()->defaultFont());
    doc->setUndoRedoEnabled(false);
    doc->setPageSize(editor_->document()->pageSize());
    if (doc->textWidth() <= 0) doc->setTextWidth(kUnshownWidth);
    doc->setDefaultTextOption(editor_->document()->defaultTextOption());
    if (rtf.size() > kMaxMemoFileBytes) return false;
    ReadMemoFile(rtf, true, *doc);
    emit replacing();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    doc->setParent(this);
    const std::unique_ptr<QTextDocument> old(editor_->document());
    old->setParent(nullptr);
    editor_->setDocument(doc.release());
    editor_->setTextCursor(QTextCursor(editor_->document()));
    editor_->document()->setModified(modified);
    filePath_ = path;
    Trace(QStringLiteral("restore"), path, QStringLiteral("rtf"));
    emit fileChanged(filePath_);
    return true;
}

bool CQVMemoRichView::StoreMemoFile(const QString& path) {
    const bool rich = ExtensionOf(path) == QLatin1String("RTF");
    const QTextDocument& doc = *editor_->document();
    const QByteArray bytes = rich ? WriteRtf(doc, RtfText::Unicode) : PlainText(doc).toUtf8();
    // Written beside and renamed over the old file, so that a failed write leaves the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        MessageBox(QStringLiteral("메모 파일을 저장할 수 없습니다.\n%1\n%2").arg(path, reason), QString(),
                   MsgButtons::Ok, MsgIcon::Warning, this);
        return false;
    }
    editor_->document()->setModified(false);
    filePath_ = path;
    Trace(QStringLiteral("save"), path, rich ? QStringLiteral("rtf") : QStringLiteral("txt"));
    emit fileChanged(filePath_);
    return true;
}

// ---- formats

void CQVMemoRichView::ApplyFormat(std::uint32_t mask, std::uint32_t effects, int size, COLORREF color,
                                  const QString& face, int alignment) {
    QTextCharFormat f;
    if (mask & CFM_BOLD) f.setFontWeight(effects & CFE_BOLD ? QFont::Bold : QFont::Normal);
    if (mask & CFM_ITALIC) f.setFontItalic(effects & CFE_ITALIC);
    if (mask & CFM_UNDERLINE) f.setFontUnderline(effects & CFE_UNDERLINE);
    if (mask & CFM_STRIKEOUT) f.setFontStrikeOut(effects & CFE_STRIKEOUT);
    // A size that is not a number (0) has no height to apply.
    if ((mask & CFM_SIZE) && size > 0) f.setFontPointSize(size * kMemoTwipsPerPoint / 20.0);
    if (mask & CFM_COLOR) f.setForeground(ColorFromRef(color));
    if ((mask & CFM_FACE) && !face.isEmpty()) f.setFontFamilies(QStringList{face});

    if (!f.properties().isEmpty()) {
        QTextCursor cursor = editor_->textCursor();
        if (!cursor.hasSelection()) {
            QTextCursor word = cursor;
            word.select(QTextCursor::WordUnderCursor);
            if (word.hasSelection()) word.mergeCharFormat(f);
        }
        // The selection, or with none the format typing goes on in.
        editor_->mergeCurrentCharFormat(f);
    }

    if (alignment == PFA_LEFT || alignment == PFA_RIGHT || alignment == PFA_CENTER) {
        QTextBlockFormat b;
        b.setAlignment(alignment == PFA_RIGHT    ? Qt::AlignRight
                       : alignment == PFA_CENTER ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
        b.setLeftMargin(double(kStartIndentTwips) / kTwipsPerPixel);
        b.setTextIndent(0);
        editor_->textCursor().mergeBlockFormat(b);
    }
}

MemoCharFormat CQVMemoRichView::CaretCharFormat() const {
    const QTextCharFormat f = editor_->currentCharFormat();
    const QFont fallback = editor_->document()->defaultFont();
    MemoCharFormat m;
    m.mask = kDefaultMask;
    if (f.fontWeight() > QFont::Medium) m.effects |= CFE_BOLD;
    if (f.fontItalic()) m.effects |= CFE_ITALIC;
    if (f.fontUnderline()) m.effects |= CFE_UNDERLINE;
    if (f.fontStrikeOut()) m.effects |= CFE_STRIKEOUT;
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : fallback.pointSizeF();
    m.heightTwips = static_cast<int>(std::lround(points * 20));
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        m.color = RefFromColor(f.foreground().color());
    m.face = FamilyOf(f, fallback);
    m.charset = CharsetOf(m.face);
    return m;
}

MemoParaFormat CQVMemoRichView::CaretParaFormat() const {
    const QTextBlockFormat b = editor_->textCursor().blockFormat();
    MemoParaFormat p;
    p.mask = PFM_ALIGNMENT;
    const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
    p.alignment = a & Qt::AlignHCenter ? PFA_CENTER : a & Qt::AlignRight ? PFA_RIGHT : PFA_LEFT;
    p.startIndentTwips = static_cast<int>(std::lround(b.leftMargin() * kTwipsPerPixel));
    return p;
}

void CQVMemoRichView::OnCursorPositionChanged() {
    if (!formatObserver_ || editor_->textCursor().hasSelection()) return;
    formatObserver_(CaretCharFormat(), CaretParaFormat());
}

// ---- clipboard and undo

void CQVMemoRichView::Copy() {
    editor_->copy();
    FocusEditor();
}

void CQVMemoRichView::Cut() {
    editor_->cut();
    FocusEditor();
}

void CQVMemoRichView::Paste() {
    editor_->paste();
    FocusEditor();
}

void CQVMemoRichView::Undo() {
    if (editor_->document()->isUndoAvailable()) editor_->undo();
    FocusEditor();
}

// ---- time stamps

void CQVMemoRichView::SetStampHooks(StampMoment moment, StampJump jump) {
    stampMoment_ = std::move(moment);
    stampJump_ = std::move(jump);
}

bool CQVMemoRichView::InsertStamp() {
    const std::optional<MemoStamp> moment = stampMoment_ ? stampMoment_() : std::nullopt;
    if (!moment || editor_->isReadOnly()) return false;
    QTextCursor cursor = editor_->textCursor();
    halvio::InsertStamp(cursor, *moment);
    editor_->setTextCursor(cursor);
    if (trace_)
        trace_(QStringLiteral("stamp"),
               QJsonObject{{"position", moment->positionMs}, {"page", moment->page}});
    return true;
}

bool CQVMemoRichView::OpenStamp(const QString& href) {
    const std::optional<MemoStamp> stamp = ParseStampUrl(href);
    const std::optional<MemoStamp> now = stampMoment_ ? stampMoment_() : std::nullopt;
    if (!stamp || !now || stamp->lecture != now->lecture || !stampJump_) return false;
    if (trace_)
        trace_(QStringLiteral("stampJump"),
               QJsonObject{{"position", stamp->positionMs}, {"page", stamp->page}});
    stampJump_(*stamp);
    return true;
}

QString CQVMemoRichView::StampToolTip(const QString& href) const {
    const std::optional<MemoStamp> stamp = ParseStampUrl(href);
    if (!stamp) return href;
    const std::optional<MemoStamp> now = stampMoment_ ? stampMoment_() : std::nullopt;
    if (!now || stamp->lecture != now->lecture)
        return QStringLiteral("다른 강의의 시간입니다. 그 강의를 열면 이동할 수 있습니다.");
    return QStringLiteral("Ctrl+클릭: %1 위치로 이동").arg(StampText(*stamp));
}

void CQVMemoRichView::LinkStamps(const QString& lecture) {
    QTextDocument* doc = editor_->document();
    const bool modified = doc->isModified();
    // Linking what the file already says is no edit of the student's.
    doc->setUndoRedoEnabled(false);
    LinkPlainStamps(*doc, lecture);
    doc->setUndoRedoEnabled(true);
    doc->setModified(modified);
}

std::vector<CQVMemoRichView::StampOnScreen> CQVMemoRichView::StampsOnScreen() const {
    std::vector<StampOnScreen> out;
    const QWidget* viewport = editor_->viewport();
    const int from = editor_->cursorForPosition(QPoint(0, 0)).position();
    const int to = editor_->cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
    QTextCursor c(editor_->document());
    for (QTextBlock b = editor_->document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const std::optional<MemoStamp> stamp = ParseStampUrl(f.charFormat().anchorHref());
            if (!stamp) continue;
            c.setPosition(f.position());
            const QRect start = editor_->cursorRect(c);
            c.setPosition(f.position() + f.length());
            const QRect end = editor_->cursorRect(c);
            // A stamp that wraps runs on to its first line's end.
            const int right = end.top() == start.top() ? end.left() : viewport->width();
            const QRect box(start.left(), start.top(), std::max(right - start.left(), 1), start.height());
            out.push_back({*stamp, QRect(viewport->mapToGlobal(box.topLeft()), box.size())});
        }
    return out;
}

// ---- printing

int CQVMemoRichView::Print() {
    QPrinter printer(QPrinter::HighResolution);
    return Print(printer);
}

int CQVMemoRichView::Print(QPrinter& printer) {
    if (!RunPrintDialog(this, &printer, 1, 1)) return 0;
    return PrintTo(printer);
}

int CQVMemoRichView::PrintTo(QPrinter& printer) {
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    if (dpiX <= 0 || dpiY <= 0) return 0;
    // Whole inches of the page, less an inch on every side.
    const int inchesWide = printer.width() / dpiX;
    const int inchesHigh = printer.height() / dpiY;
    const QRect text(dpiX, dpiY, (inchesWide - 2) * dpiX, (inchesHigh - 2) * dpiY);
    if (text.width() <= 0 || text.height() <= 0) return 0;

    printer.setDocName(filePath_.isEmpty() ? QStringLiteral("(Untitled)") : filePath_);
    // A copy laid out for the printer: fonts and indents take the printer's resolution.
    const std::unique_ptr<QTextDocument> doc(editor_->document()->clone());
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setDocumentMargin(0);
    doc->setPageSize(text.size());
    const int pages = std::max(doc->pageCount(), 1);

    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QTextBlock first = doc->begin();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage()) break;
        const qreal top = qreal(page) * text.height();
        const qreal bottom = top + text.height();
        painter.save();
        painter.translate(text.left(), text.top() - top);
        painter.setClipRect(QRectF(0, top, text.width(), text.height()));
        painter.setPen(Qt::black);
        // Each line on the page its top is on: the layout draws the lines its clip touches, so the
        // clip stays a hair inside the page (a line pushed to the next page starts on the edge).
        const QRectF lines(0, top + 0.01, text.width(), text.height() - 0.02);
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            const QRectF r = layout->blockBoundingRect(b);
            if (r.bottom() <= top) {
                first = b.next();
                continue;
            }
            if (r.top() >= bottom) break;
            b.layout()->draw(&painter, QPointF(0, 0), {}, lines);
        }
        painter.restore();
    }
    painter.end();
    Trace(QStringLiteral("print"), filePath_, QString());
    return pages;
}

// ---- events

bool CQVMemoRichView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == editor_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->modifiers() & Qt::ControlModifier) {
            void (CQVMemoRichView::*operation)() = nullptr;
            switch (key->key()) {
                case Qt::Key_C:
                    operation = &CQVMemoRichView::Copy;
                    break;
                case Qt::Key_X:
                    operation = &CQVMemoRichView::Cut;
                    break;
                case Qt::Key_V:
                    operation = &CQVMemoRichView::Paste;
                    break;
                case Qt::Key_Z:
                    operation = &CQVMemoRichView::Undo;
                    break;
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                    // Tab writes a tab into the memo: with Ctrl it leaves the memo, as in other
                    // editors, so that the keys alone never hold the focus here.
                    if (e->type() == QEvent::KeyPress)
                        focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                           !(key->modifiers() & Qt::ShiftModifier));
                    e->accept();
                    return true;
                case Qt::Key_T:
                    // The window's Ctrl+T does the same wherever the focus is.
                    if (e->type() == QEvent::KeyPress) InsertStamp();
                    e->accept();
                    return true;
                default:
                    break;
            }
            if (operation) {
                // Accepting the override keeps window shortcuts from taking the key.
                e->accept();
                if (e->type() == QEvent::KeyPress) (this->*operation)();
                return true;
            }
        }
    }
    if (watched == editor_->viewport()) {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            const QString href = editor_->anchorAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier) &&
                ParseStampUrl(href)) {
                OpenStamp(href);
                return true;
            }
        } else if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString href = editor_->anchorAt(help->pos());
            if (ParseStampUrl(href)) {
                QToolTip::showText(help->globalPos(), StampToolTip(href), editor_->viewport());
                return true;
            }
        }
    }
    if (watched == editor_->viewport() || watched == editor_) {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(e);
                const QList<QUrl> urls = drag->mimeData()->urls();
                if (urls.isEmpty() || !urls.front().isLocalFile()) break;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(e);
                const QList<QUrl> urls = drop->mimeData()->urls();
                if (urls.isEmpty() || !urls.front().isLocalFile()) break;
                // Only the first of several files; the file's address is never typed into the memo.
                drop->acceptProposedAction();
                const QString path = urls.front().toLocalFile();
                if (PromptSaveMemo()) LoadMemoFile(path);
                return true;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CQVMemoRichView::resizeEvent(QResizeEvent* e) {
    if (e) QWidget::resizeEvent(e);
    editor_->setGeometry(rect());
    const QSize bar(std::min(width(), 320), busy_->sizeHint().height());
    busy_->setGeometry(QRect(QPoint((width() - bar.width()) / 2, (height() - bar.height()) / 2), bar));
}

}  // namespace halvio
