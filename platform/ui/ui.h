#pragma once

// Modal dialogs in one call each: message box, open and save file dialogs, colour dialog, print
// dialog. Any thread may call them; off the UI thread the dialog runs on the UI thread and the
// caller waits for the answer (widgets are only ever touched on the UI thread).
//
// Tests install a UiScript: it answers every dialog from a queue of answers (or a default) and
// records what was shown, so that no test blocks on a modal dialog.

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QWidget;
class QPrinter;

namespace halvio {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Warning, Stop };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// The caption used when a message box names none (the application title).
void SetDefaultCaption(const QString& caption);
QString DefaultCaption();

MsgAnswer MessageBox(const QString& text, const QString& caption = QString(),
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                     QWidget* parent = nullptr);

// Filters are written as "Name(*.ext)|*.ext|Other|*.x;*.y||". Result: the chosen path, or empty.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        const QString& defaultName = QString());

std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial);

struct PrintRange {
    int fromPage = 1;
    int toPage = 1;
};
// Shows the print dialog for pages minPage..maxPage; on OK fills printer and returns the range.
// With currentPage (1-based) the dialog also offers that page alone.
std::optional<PrintRange> RunPrintDialog(QWidget* parent, QPrinter* printer, int minPage, int maxPage,
                                         int currentPage = 0);

// Converts "A|a|B|b||" to Qt's "A (a);;B (b)".
QString ConvertFilter(const QString& mfcFilter);

// Watches every message box (the player's trace records them). Called on the calling thread
// before the box is shown or answered.
using MessageObserver = std::function<void(const QString& text, const QString& caption)>;
void SetMessageObserver(MessageObserver observer);

// --- test hook ---------------------------------------------------------------------------------
struct UiShown {
    enum Kind { Message, OpenFile, SaveFile, Color, Print } kind;
    QString text;     // message text, or the dialog caption
    QString caption;  // message caption, or the filter of a file dialog
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

struct UiAnswer {
    MsgAnswer message = MsgAnswer::Ok;
    QString path;                     // file dialogs: empty = cancelled
    std::optional<QColor> color;      // colour dialog: none = cancelled
    std::optional<PrintRange> print;  // print dialog: none = cancelled
};

// While a UiScript exists, dialogs are answered by it and never shown.
class UiScript {
public:
    UiScript();
    ~UiScript();
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;

    void Queue(UiAnswer answer);
    void QueueMessage(MsgAnswer answer) {
        UiAnswer a;
        a.message = answer;
        Queue(a);
    }
    // Answers used when the queue is empty (OK, cancelled file/colour/print dialogs).
    void SetDefault(UiAnswer answer);
    // Called for each dialog before it is answered (may run on any thread).
    void SetOnShown(std::function<void(const UiShown&)> fn);

    std::vector<UiShown> shown() const;
    QStringList messageTexts() const;
    void Clear();

    // Used by the dialogs.
    static UiScript* Active();
    UiAnswer Answer(const UiShown& shown);

private:
    mutable std::mutex mutex_;
    std::deque<UiAnswer> queue_;
    UiAnswer default_;
    std::vector<UiShown> shown_;
    std::function<void(const UiShown&)> onShown_;
};

}  // namespace halvio
