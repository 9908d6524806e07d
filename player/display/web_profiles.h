#pragma once

// The one owner of what the player keeps in the web engine: the lecture pages' profile and the
// Flash pages' profile, the scheme handler and the request filter of each, and the hidden Flash
// page prepared ahead of need. The application makes it and destroys it before the QApplication,
// once every window that shows a page has gone; nothing of it outlives the owner. Web views find it
// through Instance().
//
// Making the owner starts nothing: the web engine starts with the first profile asked for, so a
// player that shows no web page never starts it. UI thread only.

#include <QObject>

#include <memory>

#include "player/display/flash_scheme.h"
#include "player/display/lecture_scheme.h"

class QWebEngineProfile;

namespace halvio {

class SchemeFilter;

class CWebProfiles : public QObject {
    Q_OBJECT
public:
    // One at a time.
    CWebProfiles();
    // The pages it made, then the profiles, then what they used. Pages of its profiles made
    // elsewhere must be gone by now.
    ~CWebProfiles() override;
    CWebProfiles(const CWebProfiles&) = delete;
    CWebProfiles& operator=(const CWebProfiles&) = delete;

    // The owner that exists now, or null.
    static CWebProfiles* Instance();

    // Makes both schemes known to the web engine (RegisterLectureScheme, RegisterFlashScheme).
    // Must be called before the QApplication is made; calling it again does nothing.
    static void RegisterSchemes();

    // The profiles, made on first use. Both keep nothing on disk, read no local file, hand no
    // scheme to the desktop and let scripts open no window; their pages reach only their own
    // scheme, data: and blob: URLs, and for lecture pages the web. Flash pages also play sound
    // without a user gesture.
    QWebEngineProfile* LectureProfile();
    QWebEngineProfile* FlashProfile();
    LectureSchemeHandler* lectureSchemes() const { return lectureSchemes_.get(); }
    FlashSchemeHandler* flashSchemes() const { return flashSchemes_.get(); }

    // Starting the web engine ahead of need. The first web page of a process waits for the engine
    // to start, its page process to be made and, for a Flash window, the SWF player's module
    // (14 MB of WebAssembly) to be fetched and compiled: seconds on a slow machine. This does all
    // of that in the background on a hidden Flash page, which the next Flash window then takes
    // over, so that its movie starts at once. Cheap when called again. After a Flash window took
    // the page over, the next one is prepared when that window's page goes. Does nothing when the
    // SWF player is not installed.
    void PrewarmWebEngine();
    // Whether PrewarmWebEngine was called.
    bool WebEnginePrewarmed() const { return prewarmWanted_; }
    // Whether a prepared page is waiting with the player compiled (for measurements).
    bool PreparedPageReady() const;
    // A Flash page for a new window, owned by parent: the prepared one when there is one, else a
    // new page that starts loading the host page now.
    FlashPage* TakeFlashPage(QObject* parent);

private:
    void PrepareNextPageLater();

    // Declared in the order they are needed: handlers and filters outlive the profiles that use
    // them, and the profiles the prepared page.
    std::unique_ptr<LectureSchemeHandler> lectureSchemes_;
    std::unique_ptr<FlashSchemeHandler> flashSchemes_;
    std::unique_ptr<SchemeFilter> lectureFilter_;
    std::unique_ptr<SchemeFilter> flashFilter_;
    std::unique_ptr<QWebEngineProfile> lectureProfile_;
    std::unique_ptr<QWebEngineProfile> flashProfile_;
    std::unique_ptr<FlashPage> prepared_;
    bool preparedReady_ = false;
    bool prewarmWanted_ = false;
};

}  // namespace halvio
