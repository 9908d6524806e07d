/*
 * Carries numbered messages with two parameters to a QObject as Qt events. PostWindowMessage
 * queues an event and gives up its result, while SendWindowMessage waits for delivery and returns
 * what the receiver stored in the event, or 0 if it stored nothing.
 */
#include "platform/messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace halvio {

QEvent::Type WindowMessageEvent::Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool DispatchWindowMessage(WindowMessageReceiver& receiver, QEvent* e) {
    auto* m = WindowMessageEvent::Cast(e);
    if (!m) return false;
    m->setResult(receiver.WindowProc(m->message(), m->wParam(), m->lParam()));
    return true;
}

bool PostWindowMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (!target) return false;
    // postEvent takes ownership and deletes the event after delivery, so it must come from the
    // heap.
    QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
    return true;
}

LRESULT SendWindowMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (!target) return 0;
    WindowMessageEvent ev(message, wParam, lParam);
    if (target->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(target, &ev);
        return ev.result();
    }
    // ev can stay on this stack because the blocking call returns only after the lambda has run.
    // On target's own thread the same call would deadlock, hence the branch above.
    QMetaObject::invokeMethod(
        target, [target, &ev] { QCoreApplication::sendEvent(target, &ev); }, Qt::BlockingQueuedConnection);
    return ev.result();
}

bool PumpWaitingMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !QCoreApplication::closingDown();
}

}  // namespace halvio
