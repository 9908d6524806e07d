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

    // Starting the web engine ahead of need, in two steps, so that nothing of it runs while no page
    // is shown. PrepareProfiles makes the profiles a lecture's rows will use: the engine starts
    // (its own threads, idle), but no page and no renderer exists. PrepareFlashPage, shortly before
    // a Flash row, loads a hidden Flash page and has it fetch and compile the SWF player's module
    // (14 MB of WebAssembly, seconds on a slow machine), so that the next Flash window, which takes
    // the page over, starts its movie at once. The page's renderer runs until the window that took
    // it goes, or until DropPreparedPage. Each is cheap when called again; PrepareFlashPage does
    // nothing when the SWF player is not installed.
    void PrepareProfiles(bool flash, bool web);
    // Whether either profile was made, and with it the engine started.
    bool ProfilesMade() const { return lectureProfile_ || flashProfile_; }
    void PrepareFlashPage();
    void DropPreparedPage();
    // Whether a prepared page is waiting, and whether its player is compiled (for measurements).
    bool HasPreparedPage() const { return prepared_ != nullptr; }
    bool PreparedPageReady() const;
    // A Flash page for a new window, owned by parent: the prepared one when there is one (ready or
    // not), else a new page that starts loading the host page now. Nothing is prepared after it.
    FlashPage* TakeFlashPage(QObject* parent);

private:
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
};

}  // namespace halvio
