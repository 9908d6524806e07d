#pragma once

// The memo text below the page: one memo at a time, untitled or bound to a file, read and written
// as rich text (".rtf", through our RTF reader and writer) or plain text (any other extension when
// saving; ".txt" when opening: UTF-8 with or without a byte-order mark, else CP949). It applies the
// tool bar's formats, reports the format at the caret, prints, and asks "변경 사항을 저장하시겠습니까?"
// before a changed memo is replaced or the program closes. Every edit, formats included, marks the
// memo changed; New, Open and Save clear the mark. UI thread only, but for large files, which are
// read on a thread of their own while the view shows that they are opening (see LoadMemoFile).

#include <QJsonObject>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "player/memo/memo_format.h"
#include "player/memo/memo_stamp.h"

class QPrinter;
class QProgressBar;
class QTextDocument;
class QTextEdit;

namespace halvio {

class CQVMemoRichView : public QWidget {
    Q_OBJECT
public:
    using TraceFn = std::function<void(const QString& event, const QJsonObject& fields)>;
    // Called when the caret moves and the selection is empty.
    using FormatObserver = std::function<void(const MemoCharFormat&, const MemoParaFormat&)>;

    explicit CQVMemoRichView(QWidget* parent = nullptr);
    ~CQVMemoRichView() override;

    QTextEdit* editor() const { return editor_; }
    QString filePath() const { return filePath_; }
    bool IsModified() const;

    void SetTrace(TraceFn trace) { trace_ = std::move(trace); }
    void SetFormatObserver(FormatObserver observer) { formatObserver_ = std::move(observer); }

    void NewMemo();
    void OpenMemo();
    // False when the user cancelled a dialog or the file could not be written.
    bool SaveMemo();
    // True when the caller may go on (unchanged, saved, or No: the text is then cleared); false on
    // Cancel, or when Yes led to a cancelled or failed save: the memo stays as it was.
    bool PromptSaveMemo();
    // Files up to kReadAtOnceBytes are read at once; larger ones, up to kMaxMemoFileBytes
    // (memo_file.h), on a thread of their own: the editor is read-only with a busy bar until the
    // text is in (opened() then), and a later load, New or the view's end gives the reading up.
    // False when the file is refused or cannot be read (a message said why).
    bool LoadMemoFile(const QString& path);
    // Whether a file is being read.
    bool IsOpening() const { return static_cast<bool>(opening_); }
    static constexpr qint64 kReadAtOnceBytes = 64 * 1024;
    bool StoreMemoFile(const QString& path);

    // mask: CFM_* bits; effects: CFE_* bits; size in points (stored as size * 19 twips); alignment
    // 0 leaves the paragraphs alone, else PFA_LEFT, PFA_RIGHT or PFA_CENTER.
    void ApplyFormat(std::uint32_t mask, std::uint32_t effects, int size, COLORREF color, const QString& face,
                     int alignment);
    MemoCharFormat CaretCharFormat() const;
    MemoParaFormat CaretParaFormat() const;

    void Copy();
    void Cut();
    void Paste();
    void Undo();

    // The print dialog (one page), then the memo onto the printer. PrintTo prints without a
    // dialog; both return the number of pages printed (0 when cancelled or the printer failed).
    int Print();
    int Print(QPrinter& printer);
    int PrintTo(QPrinter& printer);

    void FocusEditor();

    // Time stamps. moment: the open lecture's moment now (none without a lecture); jump: takes
    // the lecture to a stamp of the open lecture. A stamp is opened by Ctrl+click (the editor
    // keeps plain clicks for the caret); its tool tip says where it leads.
    using StampMoment = std::function<std::optional<MemoStamp>()>;
    using StampJump = std::function<void(const MemoStamp&)>;
    void SetStampHooks(StampMoment moment, StampJump jump);
    // Inserts the moment at the caret (Ctrl+T, the tool bar). False without a lecture.
    bool InsertStamp();
    // Follows a stamp's address: false (nothing done) for another lecture's or no stamp.
    bool OpenStamp(const QString& href);
    // What the tool tip of a link says.
    QString StampToolTip(const QString& href) const;
    // Links the stamp texts not linked yet to lecture (notes read as plain text beside it).
    void LinkStamps(const QString& lecture);
    // The stamps in the editor's visible part, each with the box of its text's first line on the
    // screen, for the trace (where a click finds them).
    struct StampOnScreen {
        MemoStamp stamp;
        QRect box;
    };
    std::vector<StampOnScreen> StampsOnScreen() const;
    // Shows a memo kept elsewhere, read as RTF, bound to path (empty: untitled); modified marks
    // it changed against that file.
    bool RestoreMemo(const QByteArray& rtf, const QString& path, bool modified);

signals:
    // A file read on its own thread is in the editor.
    void opened(const QString& path);
    // The memo is about to be replaced (New, a file read, a memo restored).
    void replacing();
    // The memo is bound to another file, or to none (after New, a load, a save).
    void fileChanged(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Opening;
    void OnCursorPositionChanged();
    // The document read from path replaces the memo's.
    void ShowMemoDocument(std::unique_ptr<QTextDocument> doc, const QString& path, bool rich);
    void OnOpeningDone(const std::shared_ptr<Opening>& opening);
    // Stops a file being read and waits for its thread.
    void GiveUpOpening();
    void Trace(const QString& action, const QString& file, const QString& format) const;

    QTextEdit* editor_ = nullptr;
    QString filePath_;
    TraceFn trace_;
    FormatObserver formatObserver_;
    std::shared_ptr<Opening> opening_;
    QProgressBar* busy_ = nullptr;
    StampMoment stampMoment_;
    StampJump stampJump_;
};

}  // namespace halvio
