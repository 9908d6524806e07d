/*
 * Presents a CPageSelector to accessibility clients as a list with one child interface per tab.
 * SelectorAccessible stands for the widget and makes a TabAccessible the first time a client asks
 * for that index, keeping only the id Qt registered it under. A tab stores its index and a pointer
 * back to the list, and asks the selector for its place and state on each call. childCount and
 * child first compare the selector's count with the last one seen, and a difference discards the
 * tabs made so far.
 */
#include "player/app/page_selector_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include "platform/ui/accessible_names.h"
#include "player/app/page_selector.h"

namespace halvio {
namespace {

class SelectorAccessible;

class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(SelectorAccessible* list, int index) : list_(list), index_(index) {}

    bool isValid() const override;
    // No QObject stands behind a tab, so its life is told by isValid alone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        // The index is 0-based and the spoken name 1-based: index 0 reads "1쪽".
        return t == QAccessible::Name ? QStringLiteral("%1쪽").arg(index_ + 1) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override;
    // The cast matters: the action interface is the second base, so a plain this turned into void*
    // would point at the wrong subobject.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Cuts the way back to the list; from then on isValid is false and the tab answers with empty
    // values.
    void Detach() { list_ = nullptr; }

private:
    SelectorAccessible* list_;
    int index_;
};

class SelectorAccessible : public QAccessibleWidget {
public:
    explicit SelectorAccessible(CPageSelector* selector)
        : QAccessibleWidget(selector, QAccessible::PageTabList), selector_(selector) {}
    // The tabs are registered with Qt, not owned as members, so without this they would outlive
    // the list and keep a dangling list_.
    ~SelectorAccessible() override { Drop(); }

    CPageSelector* selector() const { return selector_; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("쪽 선택");
        // With no current page this falls through to the widget's own description. Index 2 of 40
        // tabs reads "3쪽 / 40쪽".
        if (t == QAccessible::Description && selector_ && selector_->currentIndex() >= 0)
            return QStringLiteral("%1쪽 / %2쪽").arg(selector_->currentIndex() + 1).arg(selector_->count());
        return QAccessibleWidget::text(t);
    }
    // Only the tabs: the scroll buttons are for the mouse (the arrow keys move between tabs), and
    // the bar that measures the tabs is never shown.
    int childCount() const override {
        Sync();
        return selector_ ? selector_->count() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        Sync();
        if (!selector_ || index < 0 || index >= selector_->count()) return nullptr;
        auto it = tabs_.constFind(index);
        // Registering hands the tab to Qt, which deletes it through its id in Drop. The const_cast
        // is needed because Qt declares child const while the tab keeps a pointer it can call
        // freely.
        if (it == tabs_.constEnd())
            it = tabs_.insert(index, QAccessible::registerAccessibleInterface(
                                         new TabAccessible(const_cast<SelectorAccessible*>(this), index)));
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searches only the tabs already made, since an interface that child never gave out cannot
        // be one of them.
        for (auto it = tabs_.constBegin(); it != tabs_.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!selector_) return nullptr;
        // Qt passes screen coordinates, while tabAt is given the selector's own.
        const int index = selector_->tabAt(selector_->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    // A new lecture has other tabs: the ones made for the last go.
    void Sync() const {
        // The count alone decides. Going from 12 to 30 pages drops the tabs; another lecture of 12
        // keeps them, which still fits because a tab knows nothing but its index.
        const int count = selector_ ? selector_->count() : 0;
        if (count != count_) {
            Drop();
            count_ = count;
        }
    }
    void Drop() const {
        for (const QAccessible::Id id : tabs_) {
            // The downcast holds because child puts only TabAccessible ids into tabs_. The lookup
            // gives null for an id Qt no longer knows.
            if (auto* tab = static_cast<TabAccessible*>(QAccessible::accessibleInterface(id))) tab->Detach();
            QAccessible::deleteAccessibleInterface(id);
        }
        tabs_.clear();
    }

    // Becomes null by itself when the widget is destroyed, which the null checks here rely on.
    QPointer<CPageSelector> selector_;
    // Tab index to Qt's id; mutable, as is count_, because Qt's const queries fill and empty it.
    mutable QHash<int, QAccessible::Id> tabs_;
    mutable int count_ = 0;
};

bool TabAccessible::isValid() const { return list_ != nullptr && list_->selector() != nullptr; }
QWindow* TabAccessible::window() const { return list_ ? list_->window() : nullptr; }
QAccessibleInterface* TabAccessible::parent() const { return list_; }
QRect TabAccessible::rect() const {
    if (!isValid()) return QRect();
    CPageSelector* selector = list_->selector();
    const QRect r = selector->tabRect(index_);
    // An empty rectangle stays empty instead of being moved to a screen position; state reports
    // the same tab as invisible.
    return r.isEmpty() ? QRect() : QRect(selector->mapToGlobal(r.topLeft()), r.size());
}
QAccessible::State TabAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    if (!isValid()) return s;
    s.selected = list_->selector()->currentIndex() == index_;
    s.invisible = list_->selector()->tabRect(index_).isEmpty();
    return s;
}
void TabAccessible::doAction(const QString& name) {
    // Signals are not blocked here, unlike in CPageToolBar::ShowPage, so a press counts as the
    // student's own choice of a page.
    if (name == pressAction() && isValid()) list_->selector()->setCurrentIndex(index_);
}

}  // namespace

void InstallPageSelectorAccessibility() { InstallAccessibleInterface<CPageSelector, SelectorAccessible>(); }

}  // namespace halvio
