/*
 * Checks the lifetime and the settings of the two web engine profiles that a CWebProfiles hands
 * out, one for lecture pages and one for Flash pages. The first test creates and destroys an owner
 * twice in one process, with a browser page and a prepared Flash page in use, while a message
 * handler collects the engine's complaints about destruction order. The second reads both
 * profiles' settings back and compares them with one table of expected values. Instance() has to
 * be null before an owner is made and again once it is gone.
 */
#include "player/display/web_profiles.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

#include "player/display/web_browser2.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// The engine's complaint when a profile goes before a page of it.
class ProfileWarnings {
public:
    ProfileWarnings() {
        // The list is static and outlives each instance, so entries from an earlier use are
        // dropped before the handler goes in.
        seen_.clear();
        previous_ = qInstallMessageHandler(&ProfileWarnings::Handle);
    }
    ~ProfileWarnings() { qInstallMessageHandler(previous_); }
    const QStringList& seen() const { return seen_; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("still not deleted"))) seen_ << text;
        // Every message is passed on, matching or not, so the log output stays as it was without
        // this class.
        if (previous_) previous_(type, context, text);
    }
    // Qt takes a plain function pointer with no user data, so the state is static. Two overlapping
    // instances would share it, and the second would save Handle itself as the previous handler.
    static inline QStringList seen_;
    static inline QtMessageHandler previous_ = nullptr;
};

// Each owner makes its profiles afresh and takes them with it, its prepared Flash page first: the
// next owner in the same process serves its own pages, and no profile of the last one is left.
TEST(WebProfiles, AnOwnerTakesItsProfilesAndPreparedPageWithIt) {
    ASSERT_TRUE(RuffleAvailable());
    QTemporaryDir dir;
    test::WriteFile(dir.filePath("page.html"), "<html><head><title>lecture page</title></head></html>");
    ProfileWarnings warnings;
    // The second round shows that nothing static from the first owner stands in the way of a new
    // one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(CWebProfiles::Instance(), nullptr);
        auto web = std::make_unique<CWebProfiles>();
        EXPECT_EQ(CWebProfiles::Instance(), web.get());
        // A QPointer turns null when its object is destroyed, so it can still be examined after
        // the owner is gone, where a raw pointer would dangle.
        QPointer<QWebEngineProfile> lecture, flash;
        {
            // The browser lives only in this block: its page has to be gone before the owner takes
            // the lecture profile down.
            CWebBrowser2 browser;
            browser.Navigate(dir.path(), dir.filePath("page.html"));
            EXPECT_TRUE(WaitUntil([&] { return browser.title() == "lecture page"; }, 60s));
            lecture = browser.page()->profile();
            EXPECT_EQ(lecture, web->LectureProfile());
        }
        web->PrepareFlashPage();
        flash = web->FlashProfile();
        // Waiting until the page is ready means that the reset below meets a live prepared page,
        // the case in which the order of destruction matters.
        EXPECT_TRUE(WaitUntil([&] { return web->PreparedPageReady(); }, 60s));
        web.reset();
        EXPECT_TRUE(lecture.isNull());
        EXPECT_TRUE(flash.isNull());
        EXPECT_EQ(CWebProfiles::Instance(), nullptr);
    }
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join('\n').toStdString();
}

// One set-up for both profiles: the same rules, and only the Flash pages' own attributes differ.
TEST(WebProfiles, BothProfilesKeepTheSameRulesAndFlashPagesTheirOwnAttributes) {
    CWebProfiles web;
    QWebEngineProfile* lecture = web.LectureProfile();
    QWebEngineProfile* flash = web.FlashProfile();
    for (QWebEngineProfile* profile : {lecture, flash}) {
        EXPECT_TRUE(profile->isOffTheRecord());
        EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
        EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
        EXPECT_EQ(profile->settings()->unknownUrlSchemePolicy(),
                  QWebEngineSettings::DisallowUnknownUrlSchemes);
    }
    // Each profile has a handler for its own scheme only; the other scheme gives null.
    EXPECT_EQ(lecture->urlSchemeHandler(kLectureScheme), web.lectureSchemes());
    EXPECT_EQ(lecture->urlSchemeHandler(kFlashScheme), nullptr);
    EXPECT_EQ(flash->urlSchemeHandler(kFlashScheme), web.flashSchemes());
    EXPECT_EQ(flash->urlSchemeHandler(kLectureScheme), nullptr);

    struct Case {
        QWebEngineSettings::WebAttribute attribute;
        const char* name;
        bool lecture;
        bool flash;
    };
    const Case cases[] = {
        {QWebEngineSettings::LocalContentCanAccessFileUrls, "LocalContentCanAccessFileUrls", false, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, "LocalContentCanAccessRemoteUrls", false,
         false},
        {QWebEngineSettings::JavascriptCanOpenWindows, "JavascriptCanOpenWindows", false, false},
        {QWebEngineSettings::JavascriptCanAccessClipboard, "JavascriptCanAccessClipboard", false, false},
        {QWebEngineSettings::PluginsEnabled, "PluginsEnabled", false, false},
        {QWebEngineSettings::ScreenCaptureEnabled, "ScreenCaptureEnabled", false, false},
        {QWebEngineSettings::WebRTCPublicInterfacesOnly, "WebRTCPublicInterfacesOnly", true, true},
        {QWebEngineSettings::NavigateOnDropEnabled, "NavigateOnDropEnabled", false, false},
        {QWebEngineSettings::PlaybackRequiresUserGesture, "PlaybackRequiresUserGesture", false, false},
        {QWebEngineSettings::PdfViewerEnabled, "PdfViewerEnabled", true, false},
        {QWebEngineSettings::LocalStorageEnabled, "LocalStorageEnabled", true, false},
        {QWebEngineSettings::ShowScrollBars, "ShowScrollBars", true, false},
        {QWebEngineSettings::DnsPrefetchEnabled, "DnsPrefetchEnabled", false, false},
    };
    // The name is streamed because a failure would otherwise show just the two booleans.
    for (const Case& c : cases) {
        EXPECT_EQ(lecture->settings()->testAttribute(c.attribute), c.lecture) << c.name;
        EXPECT_EQ(flash->settings()->testAttribute(c.attribute), c.flash) << c.name;
    }
}

}  // namespace
}  // namespace halvio
