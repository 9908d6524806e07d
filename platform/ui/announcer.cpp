#include "platform/ui/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace halvio {
namespace {

const char kObjectName[] = "announcement";

// Draws nothing and takes no input: it exists for assistive technology only.
class AnnouncementWidget : public QWidget {
public:
    explicit AnnouncementWidget(QWidget* window) : QWidget(window) {
        setObjectName(QLatin1String(kObjectName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Description) return widget()->accessibleName();
        return QString();
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (object && object->objectName() == QLatin1String(kObjectName))
        if (auto* widget = dynamic_cast<AnnouncementWidget*>(object))
            return new AnnouncementAccessible(widget);
    return nullptr;
}

}  // namespace

QWidget* AnnouncementObject(QWidget* window) {
    // Looked up as a widget: the class has no meta-object of its own to find it by.
    return window ? window->findChild<QWidget*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void Announce(QWidget* window, const QString& text) {
    if (window == nullptr || text.isEmpty() || !QAccessible::isActive()) return;
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    QWidget* object = AnnouncementObject(window);
    if (object == nullptr) object = new AnnouncementWidget(window);
    object->raise();
    // The same text twice in a row (two turns to page 3) is still said twice.
    if (object->accessibleName() == text) object->setAccessibleName(QString());
    object->setAccessibleName(text);  // Qt tells clients of the name change
    QAccessibleEvent alert(object, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace halvio
