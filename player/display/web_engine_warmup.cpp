#include "player/display/web_engine_warmup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace halvio {

namespace {

bool wanted = false;
QPointer<FlashPage> prepared;
bool cleanupRegistered = false;

// Before the Flash profile goes (registered after it was made, so run earlier).
void ReleasePreparedPage() {
    delete prepared.data();
    wanted = false;
}

void PrepareNextPageLater() {
    // Not in the middle of closing a window: once the event loop is back.
    QTimer::singleShot(0, [] {
        if (wanted) PrewarmWebEngine();
    });
}

}  // namespace

void PrewarmWebEngine() {
    wanted = true;
    if (prepared || !QCoreApplication::instance() || !RuffleAvailable()) return;
    prepared = new FlashPage();
    if (!cleanupRegistered) {
        qAddPostRoutine(ReleasePreparedPage);
        cleanupRegistered = true;
    }
    prepared->Prepare();
}

bool WebEnginePrewarmed() { return wanted; }

FlashPage* TakeFlashPage(QObject* parent) {
    FlashPage* page = prepared.data();
    prepared = nullptr;
    if (page) {
        page->setParent(parent);
        QObject::connect(page, &QObject::destroyed, [] { PrepareNextPageLater(); });
        return page;
    }
    page = new FlashPage(parent);
    page->load(FlashPage::HostUrl());
    if (wanted) QObject::connect(page, &QObject::destroyed, [] { PrepareNextPageLater(); });
    return page;
}

}  // namespace halvio
