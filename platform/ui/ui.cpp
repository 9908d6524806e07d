/*
 * Shows message boxes and the file, colour and print dialogs from whichever thread asks, and lets
 * a script answer in their place. Each dialog function first looks for an active UiScript; if
 * there is one, its answer is returned on the calling thread and no widget is made. Otherwise the
 * dialog runs on the UI thread while the caller blocks until it closes. The default caption and
 * the message observer are shared under one mutex, and a script guards its own queue and record
 * with another.
 */
#include "platform/ui/ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>

#include <atomic>

namespace halvio {

namespace {

// Guards g_caption and g_observer. It is not recursive, so no code holding it may call
// DefaultCaption or the observer.
std::mutex g_mutex;
QString g_caption = QStringLiteral("Halvio 재생기");
MessageObserver g_observer;
std::atomic<UiScript*> g_script{nullptr};

// Without an application object every thread counts as the UI thread, so OnUi calls fn directly
// instead of posting to a null qApp.
bool OnUiThread() { return !qApp || QThread::currentThread() == qApp->thread(); }

// Runs fn on the UI thread and waits for it.
template <typename Fn>
auto OnUi(Fn fn) -> decltype(fn()) {
    // A blocking queued call to the thread it is made from would deadlock, so on the UI thread fn
    // runs at once.
    if (OnUiThread()) return fn();
    // The result type must be default constructible. Capturing result and fn by reference works
    // because this frame waits until the UI thread has run the lambda; that thread must therefore
    // be processing events and not waiting for the caller.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

QWidget* ParentOrActive(QWidget* parent) {
    if (parent) return parent;
    // Active windows exist only under a QApplication; with a plain QCoreApplication the dialog
    // gets no parent. Called inside the OnUi lambdas, since widgets belong to the UI thread.
    return qobject_cast<QApplication*>(qApp) ? QApplication::activeWindow() : nullptr;
}

}  // namespace

void SetDefaultCaption(const QString& caption) {
    std::lock_guard lock(g_mutex);
    g_caption = caption;
}

QString DefaultCaption() {
    std::lock_guard lock(g_mutex);
    return g_caption;
}

// An empty observer turns the reports off. A MessageBox that has already copied the earlier
// observer may still call it after this returns.
void SetMessageObserver(MessageObserver observer) {
    std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
}

MsgAnswer MessageBox(const QString& text, const QString& captionIn, MsgButtons buttons, MsgIcon icon,
                     QWidget* parent) {
    const QString caption = captionIn.isEmpty() ? DefaultCaption() : captionIn;
    MessageObserver observer;
    {
        // The observer is copied and then called without the lock, so it may itself use
        // DefaultCaption or SetMessageObserver.
        std::lock_guard lock(g_mutex);
        observer = g_observer;
    }
    // Runs on the caller's thread before the script or the box, so scripted messages are observed
    // too.
    if (observer) observer(text, caption);
    if (UiScript* script = UiScript::Active())
        return script->Answer({UiShown::Message, text, caption, buttons, icon}).message;

    return OnUi([&]() -> MsgAnswer {
        QMessageBox box(ParentOrActive(parent));
        box.setText(text);
        box.setWindowTitle(caption);
        switch (icon) {
            case MsgIcon::None:
                box.setIcon(QMessageBox::NoIcon);
                break;
            case MsgIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case MsgIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
            case MsgIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case MsgIcon::Stop:
                box.setIcon(QMessageBox::Critical);
                break;
        }
        switch (buttons) {
            case MsgButtons::Ok:
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case MsgButtons::OkCancel:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case MsgButtons::YesNo:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            case MsgButtons::YesNoCancel:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
        }
        switch (box.exec()) {
            case QMessageBox::Cancel:
                return MsgAnswer::Cancel;
            case QMessageBox::Yes:
                return MsgAnswer::Yes;
            case QMessageBox::No:
                return MsgAnswer::No;
            default:
                // Escape or the close box on a box without Cancel counts as its only answer.
                return buttons == MsgButtons::YesNo ? MsgAnswer::No
                       : buttons == MsgButtons::Ok  ? MsgAnswer::Ok
                                                    : MsgAnswer::Cancel;
        }
    });
}

// Turns name|patterns pairs into Qt's filter list: "Text|*.txt;*.log||" splits into "Text",
// "*.txt;*.log" and two empty parts, and gives "Text (*.txt *.log)". The first empty name ends the
// list, and a last name without patterns is dropped.
QString ConvertFilter(const QString& mfcFilter) {
    QStringList parts = mfcFilter.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter) {
    // The script is given the filter as the caller wrote it, before ConvertFilter.
    if (UiScript* script = UiScript::Active())
        return script->Answer({UiShown::OpenFile, caption, filter}).path;
    return OnUi([&] {
        QFileDialog dialog(ParentOrActive(parent), caption, folder, ConvertFilter(filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, true);
        // Cancelling gives an empty path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    });
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        const QString& defaultName) {
    if (UiScript* script = UiScript::Active())
        return script->Answer({UiShown::SaveFile, caption, filter}).path;
    return OnUi([&] {
        QString start = folder;
        // Folder "/a" and name "b.txt" start the dialog at "/a/b.txt"; without a folder the name
        // stands alone.
        if (!defaultName.isEmpty()) start = folder.isEmpty() ? defaultName : folder + "/" + defaultName;
        return QFileDialog::getSaveFileName(ParentOrActive(parent), caption, start, ConvertFilter(filter));
    });
}

std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) {
    if (UiScript* script = UiScript::Active())
        return script->Answer({UiShown::Color, QString(), QString()}).color;
    return OnUi([&]() -> std::optional<QColor> {
        QColor c = QColorDialog::getColor(initial, ParentOrActive(parent));
        // Qt reports a cancelled colour dialog as an invalid colour.
        if (!c.isValid()) return std::nullopt;
        return c;
    });
}

std::optional<PrintRange> RunPrintDialog(QWidget* parent, QPrinter* printer, int minPage, int maxPage,
                                         int currentPage) {
    // The page limits reach the script as text; currentPage is not passed on.
    if (UiScript* script = UiScript::Active())
        return script->Answer({UiShown::Print, QString::number(minPage), QString::number(maxPage)}).print;
    return OnUi([&]() -> std::optional<PrintRange> {
        QPrintDialog dialog(printer, ParentOrActive(parent));
        dialog.setMinMax(minPage, maxPage);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setFromTo(minPage, maxPage);
        // A currentPage of 0 or less means there is none, and the choice is not offered.
        if (currentPage > 0) dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        PrintRange range{minPage, maxPage};
        if (currentPage > 0 && printer->printRange() == QPrinter::CurrentPage)
            return PrintRange{currentPage, currentPage};
        if (printer->printRange() == QPrinter::PageRange) {
            // Typed pages are clamped to the limits: with 1 to 40 allowed, 5 to 60 becomes 5 to
            // 40. For other choices the full range stands.
            range.fromPage = std::max(minPage, printer->fromPage());
            range.toPage = std::min(maxPage, printer->toPage());
        }
        return range;
    });
}

// --- UiScript ----------------------------------------------------------------------------------

UiScript::UiScript() { g_script.store(this); }

UiScript::~UiScript() {
    UiScript* self = this;
    // Clears the registration only if it is still this script's, so destroying an older script
    // leaves a newer one active. The exchange overwrites self on failure, hence the local copy.
    g_script.compare_exchange_strong(self, nullptr);
}

UiScript* UiScript::Active() { return g_script.load(); }

void UiScript::Queue(UiAnswer answer) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(answer));
}

void UiScript::SetDefault(UiAnswer answer) {
    std::lock_guard lock(mutex_);
    default_ = std::move(answer);
}

void UiScript::SetOnShown(std::function<void(const UiShown&)> fn) {
    std::lock_guard lock(mutex_);
    onShown_ = std::move(fn);
}

std::vector<UiShown> UiScript::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

QStringList UiScript::messageTexts() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const auto& s : shown_)
        if (s.kind == UiShown::Message) out << s.text;
    return out;
}

// The default answer and the callback stay in place.
void UiScript::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
    queue_.clear();
}

// Queued answers are used in order, then the default repeats: with A and B queued, three dialogs
// get A, B and the default.
UiAnswer UiScript::Answer(const UiShown& shown) {
    std::function<void(const UiShown&)> onShown;
    UiAnswer answer;
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(shown);
        onShown = onShown_;
        if (!queue_.empty()) {
            answer = std::move(queue_.front());
            queue_.pop_front();
        } else {
            answer = default_;
        }
    }
    // Called outside the lock so that it may use the script's own methods. This dialog's answer is
    // already taken, so one queued here serves a later dialog.
    if (onShown) onShown(shown);
    return answer;
}

}  // namespace halvio
