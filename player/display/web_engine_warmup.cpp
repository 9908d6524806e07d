#include "player/display/web_engine_warmup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace halvio {

namespace {

bool wanted = false;
QPointer<FlashPage> prepared;
bool preparedReady = false;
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
    preparedReady = false;
    QObject::connect(prepared.data(), &FlashPage::Report, [](const QString& event, const QVariantMap&) {
        if (event == QLatin1String("warm")) preparedReady = true;
    });
    if (!cleanupRegistered) {
        qAddPostRoutine(ReleasePreparedPage);
        cleanupRegistered = true;
    }
    prepared->Prepare();
}

bool WebEnginePrewarmed() { return wanted; }

bool PreparedPageReady() { return prepared && preparedReady; }

FlashPage* TakeFlashPage(QObject* parent) {
    FlashPage* page = prepared.data();
    prepared = nullptr;
    if (page) {
        // The window listens from now on; what the page said while it waited is not its business.
        QObject::disconnect(page, &FlashPage::Report, nullptr, nullptr);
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
