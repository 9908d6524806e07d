/*
 * Presents the lecture page to screen readers as a document whose children are the objects due at
 * the moment. The children are snapshots, built when a client asks for them and kept while a key
 * of document, page, open state and due rows stays equal. Paint events of the viewport trigger a
 * comparison of that key, and a client is notified when it differs. The next query then drops the
 * old children and builds new ones, so an interface pointer from an earlier query may no longer be
 * valid.
 */
#include "player/display/page_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>

#include <memory>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/ui/accessible_names.h"
#include "player/display/display_model.h"
#include "player/display/qv_display_form_view.h"
#include "player/document/draw_object.h"
#include "player/document/text_object.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"

namespace halvio {
namespace {

// Whole seconds, rounded down, as hours, minutes and seconds: 3725000 ms is 3725 s and gives
// "01:02:05".
QString ClockText(int ms) {
    const int seconds = ms / 1000;
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// What a reader needs of one due object, copied when the children are made.
struct ObjectSnapshot {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;     // empty for text boxes until first asked: their RTF is read then
    std::string rtf;  // text boxes only
    QString description;
    QRect rect;  // in the view's window coordinates
};

// Fills out from the object's record and returns false for decoration that should have no child.
// In that case out must be discarded.
bool Describe(const CDrawObject& object, ObjectSnapshot& out) {
    const ObjectRecord& record = object.record();
    // QFileInfo splits at '\\' only on Windows, so separators are unified first: "img\cat.gif"
    // gives "cat.gif" everywhere.
    const QString file = QFileInfo(Cp949ToQString(record.fileName).replace('\\', '/')).fileName();
    const QString link = Cp949ToQString(record.link);
    switch (object.kind()) {
        case ObjectKind::Text:
            out.role = QAccessible::StaticText;
            out.rtf = static_cast<const CTextObject&>(object).rtf();
            break;
        case ObjectKind::Image:
        case ObjectKind::BackImage:
        case ObjectKind::LinkImage:
        case ObjectKind::Gif:
            out.role = QAccessible::Graphic;
            out.name = file.isEmpty() ? QStringLiteral("그림") : file;
            break;
        case ObjectKind::Web:
            out.role = QAccessible::WebDocument;
            out.name = file.isEmpty() ? QStringLiteral("웹 페이지") : file;
            break;
        case ObjectKind::Flash:
            out.role = QAccessible::Animation;
            out.name = file.isEmpty() ? QStringLiteral("플래시 동영상") : file;
            break;
        case ObjectKind::Video:
            out.role = QAccessible::Animation;
            out.name = file.isEmpty() ? QStringLiteral("동영상") : file;
            break;
        default:
            // Lines, frames and the page's own record are decoration; a link makes them matter.
            if (link.isEmpty() && object.LinkedPage(1e9) == 0) return false;
            out.role = QAccessible::Link;
            break;
    }
    // An explicit link takes precedence over a page jump. Text boxes keep the StaticText role even
    // when linked, because text() gives their content as the value only under that role; the
    // target then shows in the description. The target becomes the name only when there is neither
    // a name nor RTF to read.
    if (!link.isEmpty()) {
        if (out.role != QAccessible::StaticText) out.role = QAccessible::Link;
        out.description = link;
        if (out.name.isEmpty() && out.rtf.empty()) out.name = link;
    } else if (const int page = object.LinkedPage(1e9); page > 0) {
        out.description = QStringLiteral("%1쪽으로 이동").arg(page);
        if (out.role != QAccessible::StaticText) out.role = QAccessible::Link;
        if (out.name.isEmpty() && out.rtf.empty()) out.name = out.description;
    }
    return true;
}

class PageAccessible;

// One due object as a leaf of the page's tree. It has no QObject behind it, so Qt knows it by the
// id given at registration, and what it reports comes from its snapshot, not from the live object.
// The page pointer is needed only for window, parent and screen position.
class ObjectAccessible : public QAccessibleInterface {
public:
    ObjectAccessible(PageAccessible* page, ObjectSnapshot snapshot)
        : page_(page), snapshot_(std::move(snapshot)) {}

    bool isValid() const override { return page_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Name();
        if (t == QAccessible::Description) return snapshot_.description;
        if (t == QAccessible::Value && snapshot_.role == QAccessible::StaticText) return Name();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return snapshot_.role; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        if (snapshot_.role == QAccessible::Link) s.linked = true;
        return s;
    }
    // From here on the child reports itself invalid and gives no window, parent or rectangle, so
    // it cannot reach a page that is going away.
    void Detach() { page_ = nullptr; }

private:
    QString Name() const {
        // The RTF is parsed on the first request and the result kept in the mutable snapshot, so
        // that building the children stays cheap. A box without visible text gets a fixed name,
        // which also stops it from being parsed again.
        if (snapshot_.name.isEmpty() && !snapshot_.rtf.empty()) {
            QTextDocument document;
            ReadRtf(QByteArrayView(snapshot_.rtf.data(), qsizetype(snapshot_.rtf.size())), document);
            snapshot_.name = PlainText(document).simplified();
            if (snapshot_.name.isEmpty()) snapshot_.name = QStringLiteral("글상자");
        }
        return snapshot_.name;
    }

    PageAccessible* page_;
    mutable ObjectSnapshot snapshot_;
};

// The page's own interface. Its due objects come first in the child order, followed by the real
// child widgets that QAccessibleWidget knows.
class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(CQVDisplayFormView* view)
        : QAccessibleWidget(view, QAccessible::Document), view_(view) {
        // The view draws on its viewport, so paint events arrive there and not at the view itself.
        view->viewport()->installEventFilter(&watcher_);
        watcher_.page = this;
    }
    ~PageAccessible() override { DropChildren(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("강의 화면");
        if (t == QAccessible::Description) {
            const ViewState& state = view_->model().state();
            if (!state.lectureOpen) return QStringLiteral("강의가 열려 있지 않습니다");
            // currentPage counts from zero: page 4 at 65000 ms reads "5쪽, 00:01:05".
            return QStringLiteral("%1쪽, %2").arg(state.currentPage + 1).arg(ClockText(state.positionMs));
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override {
        Refresh();
        return int(children_.size()) + QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        Refresh();
        if (index >= 0 && index < int(children_.size()))
            return QAccessible::accessibleInterface(children_[std::size_t(index)]);
        // Indexes past the objects are shifted back for the base class: with three objects, index
        // 3 is widget child 0. indexOfChild does the reverse.
        return QAccessibleWidget::child(index - int(children_.size()));
    }
    // Searches the present list without refreshing, since a refresh could delete the very child
    // being asked about.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child) return int(i);
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : widget + int(children_.size());
    }

    QWindow* Window() const { return QAccessibleWidget::window(); }
    QPoint ViewportOrigin() const { return view_ ? view_->viewport()->mapToGlobal(QPoint(0, 0)) : QPoint(); }

private:
    // Repaints follow every change of page, of due rows and of the position: the cheap key is
    // checked there, and a client told when the children changed.
    struct Watcher : QObject {
        PageAccessible* page = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            // The event is only observed; returning false lets the viewport paint as usual.
            if (event->type() == QEvent::Paint && page) page->CheckChanged();
            return false;
        }
    };

    // What decides whether the children are still right. The playing position is left out, since
    // it changes constantly while the set of due rows often does not.
    struct Key {
        const CHalvioPlayerDoc* document = nullptr;
        int page = -1;
        bool open = false;
        std::vector<int> due;
        bool operator==(const Key&) const = default;
    };

    Key CurrentKey() const {
        Key key;
        if (!view_) return key;
        const CDisplayModel& model = view_->model();
        key.document = model.document();
        key.page = model.state().currentPage;
        key.open = model.state().lectureOpen;
        if (key.open && model.CurrentList() != nullptr)
            for (const auto row : model.Rows(CDisplayModel::RowFilter::Due)) key.due.push_back(row.index);
        return key;
    }

    void CheckChanged() {
        // Without an active accessibility client the paint costs no more than this test.
        if (!QAccessible::isActive()) return;
        Key key = CurrentKey();
        const int page = view_->model().state().currentPage;
        const bool pageChanged = page != lastPage_;
        lastPage_ = page;
        // A client may have asked for the children between the page change and this paint, so that
        // Refresh has already stored the new key. lastPage_ still shows the change then, and the
        // description, which names the page, is announced.
        if (key == key_ && built_) {
            if (pageChanged) Notify(QAccessible::DescriptionChanged);
            return;
        }
        // Clients read the children again when told; they are made then.
        built_ = false;
        Notify(QAccessible::DescriptionChanged);
    }

    void Notify(QAccessible::Event kind) {
        QAccessibleEvent event(view_, kind);
        QAccessible::updateAccessibility(&event);
    }

    // Const because the const query methods call it, hence the mutable cache fields. The key is
    // stored even when no lecture is open, so an empty list also counts as built.
    void Refresh() const {
        Key key = CurrentKey();
        if (built_ && key == key_) return;
        DropChildren();
        key_ = std::move(key);
        built_ = true;
        if (!view_ || !key_.open) return;
        const CDisplayModel& model = view_->model();
        const QPoint scroll(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
        for (const auto row : model.Rows(CDisplayModel::RowFilter::Due)) {
            ObjectSnapshot snapshot;
            if (!Describe(*row.object, snapshot)) continue;
            snapshot.rect = model.RowRect(row.index, scroll);
            // Registration hands ownership to Qt's accessibility cache; only the id is kept here,
            // and DropChildren must delete through it.
            auto* child = new ObjectAccessible(const_cast<PageAccessible*>(this), std::move(snapshot));
            children_.push_back(QAccessible::registerAccessibleInterface(child));
        }
    }

    void DropChildren() const {
        for (const QAccessible::Id id : children_) {
            if (auto* child = static_cast<ObjectAccessible*>(QAccessible::accessibleInterface(id)))
                child->Detach();
            QAccessible::deleteAccessibleInterface(id);
        }
        children_.clear();
    }

    // Becomes null when the view is destroyed, which can happen while this interface still exists.
    QPointer<CQVDisplayFormView> view_;
    Watcher watcher_;
    mutable Key key_;
    mutable bool built_ = false;
    mutable std::vector<QAccessible::Id> children_;
    // Page seen at the last checked paint, kept apart from key_ because Refresh can change that
    // one in between.
    int lastPage_ = -1;
};

QWindow* ObjectAccessible::window() const { return page_ ? page_->Window() : nullptr; }
QAccessibleInterface* ObjectAccessible::parent() const { return page_; }
QRect ObjectAccessible::rect() const {
    // The viewport's screen origin is added at each request, so a moved window needs no new
    // snapshots.
    return page_ ? snapshot_.rect.translated(page_->ViewportOrigin()) : QRect();
}

}  // namespace

// The classes above are local to this source, so this call is how the rest of the program puts
// them to use.
void InstallPageAccessibility() { InstallAccessibleInterface<CQVDisplayFormView, PageAccessible>(); }

}  // namespace halvio
