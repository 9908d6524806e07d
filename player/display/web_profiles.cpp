#include "player/display/web_profiles.h"

#include <QStringList>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <initializer_list>
#include <utility>

namespace halvio {

// Blocks every request of a page that another scheme would serve (file, ftp, ws, a desktop
// handler's...): a page reads through its own scheme, data: and blob: URLs, and what else it was
// given, nothing more.
class SchemeFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit SchemeFilter(QStringList allowed) : allowed_(std::move(allowed)) {
        allowed_ << QStringLiteral("data") << QStringLiteral("blob");
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!allowed_.contains(info.requestUrl().scheme())) info.block(true);
    }

private:
    QStringList allowed_;
};

namespace {

CWebProfiles* current = nullptr;

using Attributes = std::initializer_list<std::pair<QWebEngineSettings::WebAttribute, bool>>;

// Every page profile of the player: the rules both kinds of page keep to, then the attributes of
// this kind.
std::unique_ptr<QWebEngineProfile> MakeProfile(const char* scheme, QWebEngineUrlSchemeHandler* handler,
                                               QWebEngineUrlRequestInterceptor* filter, Attributes own) {
    // Normally done at start-up; here in case this is the first web page of the process.
    CWebProfiles::RegisterSchemes();
    // No storage name: a profile that keeps nothing on disk.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->installUrlSchemeHandler(scheme, handler);
    profile->setUrlRequestInterceptor(filter);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // The engine would give a link of an unknown scheme to the desktop's opener itself.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    for (const auto& [attribute, on] : own) settings->setAttribute(attribute, on);
    return profile;
}

}  // namespace

CWebProfiles::CWebProfiles()
    : lectureSchemes_(std::make_unique<LectureSchemeHandler>()),
      flashSchemes_(std::make_unique<FlashSchemeHandler>()),
      lectureFilter_(std::make_unique<SchemeFilter>(
          QStringList{QString::fromLatin1(kLectureScheme), QStringLiteral("http"), QStringLiteral("https")})),
      flashFilter_(std::make_unique<SchemeFilter>(QStringList{QString::fromLatin1(kFlashScheme)})) {
    Q_ASSERT_X(!current, "CWebProfiles", "one owner at a time");
    current = this;
}

CWebProfiles::~CWebProfiles() {
    current = nullptr;
    prepared_.reset();
    flashProfile_.reset();
    lectureProfile_.reset();
}

CWebProfiles* CWebProfiles::Instance() { return current; }

void CWebProfiles::RegisterSchemes() {
    RegisterLectureScheme();
    RegisterFlashScheme();
}

QWebEngineProfile* CWebProfiles::LectureProfile() {
    if (!lectureProfile_)
        lectureProfile_ = MakeProfile(kLectureScheme, lectureSchemes_.get(), lectureFilter_.get(), {});
    return lectureProfile_.get();
}

QWebEngineProfile* CWebProfiles::FlashProfile() {
    if (!flashProfile_) {
        flashProfile_ = MakeProfile(kFlashScheme, flashSchemes_.get(), flashFilter_.get(),
                                    {
                                        // The movie starts by itself, sound included.
                                        {QWebEngineSettings::PlaybackRequiresUserGesture, false},
                                        {QWebEngineSettings::PdfViewerEnabled, false},
                                        {QWebEngineSettings::LocalStorageEnabled, false},
                                        {QWebEngineSettings::DnsPrefetchEnabled, false},
                                        {QWebEngineSettings::ShowScrollBars, false},
                                    });
    }
    return flashProfile_.get();
}

void CWebProfiles::PrepareProfiles(bool flash, bool web) {
    if (flash) FlashProfile();
    if (web) LectureProfile();
}

void CWebProfiles::PrepareFlashPage() {
    if (prepared_ || !RuffleAvailable()) return;
    prepared_ = std::make_unique<FlashPage>(FlashProfile());
    preparedReady_ = false;
    connect(prepared_.get(), &FlashPage::Report, this, [this](const QString& event, const QVariantMap&) {
        if (event == QLatin1String("warm")) preparedReady_ = true;
    });
    prepared_->Prepare();
}

void CWebProfiles::DropPreparedPage() {
    prepared_.reset();
    preparedReady_ = false;
}

bool CWebProfiles::PreparedPageReady() const { return prepared_ && preparedReady_; }

FlashPage* CWebProfiles::TakeFlashPage(QObject* parent) {
    if (prepared_) {
        // The window listens from now on; what the page said while it waited is not its business.
        disconnect(prepared_.get(), &FlashPage::Report, this, nullptr);
        FlashPage* page = prepared_.release();
        preparedReady_ = false;
        page->setParent(parent);
        return page;
    }
    auto* page = new FlashPage(FlashProfile(), parent);
    page->load(FlashPage::HostUrl());
    return page;
}

}  // namespace halvio
