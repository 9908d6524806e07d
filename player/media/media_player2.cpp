#include "player/media/media_player2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>

#include "player/media/asx_reader.h"
#include "player/media/mpv_library.h"

namespace halvio {
namespace {

// Only called once the library is loaded: every call needs a handle made with it.
const MpvApi& Api() { return *Mpv(); }

Q_LOGGING_CATEGORY(lcMedia, "halvio.media", QtWarningMsg)

const QEvent::Type kMpvEvents = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kFrameReady = static_cast<QEvent::Type>(QEvent::registerEventType());

// Property observations, told apart by their reply ids.
enum Observed : quint64 {
    kTimePos = 1,
    kDuration,
    kWidth,
    kHeight,
    kDisplayWidth,
    kDisplayHeight,
    kEofReached,
};
// Command replies carry the opening they belong to above this bit.
constexpr quint64 kLoadReplyBit = quint64(1) << 62;
constexpr quint64 kSeekReply = quint64(1) << 61;

// How deep <ENTRYREF> playlists are followed.
constexpr int kMaxEntryRefDepth = 4;

// A picture the area holds but that is less than this much smaller than the area is drawn at its
// own size: scaling it up that little only blurs it and costs a pass over every pixel.
constexpr double kUpscaleFrom = 1.25;

bool IsAsxName(const QString& name) { return name.endsWith(QLatin1String(".asx"), Qt::CaseInsensitive); }

bool IsNetwork(const QUrl& url) { return !url.isEmpty() && !url.isLocalFile(); }

// The entry of dir named like `name` without regard to case (an exact match first).
QString FindEntry(const QDir& dir, const QString& name) {
    if (dir.exists(name)) {
        return name;
    }
    const auto entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const auto& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0) {
            return e;
        }
    }
    return {};
}

// A picture buffer whose lines start on 64-byte bounds, as mpv's converter works fastest with.
struct Picture {
    uchar* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
    quint64 generation = 0;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { std::free(data); }
    void Resize(int w, int h) {
        if (w == width && h == height && data) return;
        std::free(data);
        stride = (qsizetype(w) * 4 + 63) / 64 * 64;
        data = static_cast<uchar*>(std::aligned_alloc(64, std::size_t(stride) * std::size_t(std::max(h, 1))));
        width = data ? w : 0;
        height = data ? h : 0;
    }
    bool empty() const { return !data || width <= 0 || height <= 0; }
};

}  // namespace

// mpv's handle, its renderer and the drawing thread. The callbacks mpv makes on its own threads
// only post to the player through `owner`, under `ownerLock`, which the player clears first when
// it goes.
struct CMediaPlayer2::Core {
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;

    std::mutex ownerLock;
    CMediaPlayer2* owner = nullptr;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> framePosted{false};

    // Shared with the drawing thread, under `lock`.
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool updateAsked = false;
    bool redrawAsked = false;
    QSize target;                    // the size to draw at; empty: the picture's own
    quint64 generation = 0;          // frames drawn from now on belong to this opening
    quint64 pictured = ~quint64(0);  // the opening whose first real picture was drawn
    Picture shown;                   // the last finished picture, painted by the UI thread
    Picture drawing;                 // the one being drawn, the drawing thread's own
    // Drawing thread only: a due picture is always taken from mpv, also before its size is known
    // here. mpv's output waits for that (up to 200 ms), and while it waits, mpv answers no
    // property read, so the UI thread that would tell the size waits too. Such a picture goes
    // into `held` and is drawn again, at its size, once the UI thread gives one.
    Picture held;
    quint64 heldTag = ~quint64(0);  // the opening whose real picture went into `held`
    std::thread drawer;

    void Post(QEvent::Type type, std::atomic<bool>& posted) {
        std::lock_guard<std::mutex> guard(ownerLock);
        if (!owner || posted.exchange(true)) return;
        QCoreApplication::postEvent(owner, new QEvent(type));
    }

    static void OnWakeup(void* self) {
        auto* core = static_cast<Core*>(self);
        core->Post(kMpvEvents, core->eventsPosted);
    }
    static void OnUpdate(void* self) {
        auto* core = static_cast<Core*>(self);
        {
            std::lock_guard<std::mutex> guard(core->lock);
            core->updateAsked = true;
        }
        core->wake.notify_one();
    }

    // Drawing thread: mpv's current picture into p, at p's size.
    bool RenderInto(Picture& p) {
        if (p.empty()) return false;
        int sizeParam[2] = {p.width, p.height};
        char format[] = "bgr0";  // as QImage::Format_RGB32 keeps its pixels in memory
        std::size_t stride = std::size_t(p.stride);
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sizeParam},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, p.data},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return Api().render_context_render(render, params) >= 0;
    }

    void Draw() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stop || updateAsked || redrawAsked; });
            if (stop) return;
            const bool redraw = redrawAsked;
            updateAsked = false;
            redrawAsked = false;
            const QSize size = target;
            const quint64 tag = generation;
            guard.unlock();
            // Asked after every update call, as the renderer wants; it says whether a picture is due.
            const bool due = (Api().render_context_update(render) & MPV_RENDER_UPDATE_FRAME) != 0;
            // Until the opening's first real picture, a redraw would only give black.
            bool real = false;
            if (due) {
                mpv_render_frame_info info{};
                if (Api().render_context_get_info(render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) >= 0)
                    real = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                           !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
            }
            const bool publish = real || pictured == tag || heldTag == tag;
            bool drawn = false;
            if (due && size.isEmpty()) {
                held.Resize(16, 12);
                if (RenderInto(held) && real) heldTag = tag;
            } else if ((due || redraw) && !size.isEmpty()) {
                drawing.Resize(size.width(), size.height());
                // Waits until the picture is due, so it runs here and not on the UI thread.
                drawn = RenderInto(drawing);
                drawing.generation = tag;
            }
            guard.lock();
            if (drawn && publish) {
                pictured = tag;
                std::swap(shown.data, drawing.data);
                std::swap(shown.width, drawing.width);
                std::swap(shown.height, drawing.height);
                std::swap(shown.stride, drawing.stride);
                std::swap(shown.generation, drawing.generation);
                guard.unlock();
                Post(kFrameReady, framePosted);
                guard.lock();
            }
        }
    }
};

CMediaPlayer2::CMediaPlayer2(QWidget* parent) : QWidget(parent), core_(std::make_unique<Core>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    openTimer_.setSingleShot(true);
    connect(&openTimer_, &QTimer::timeout, this,
            [this] { FailCandidate(QStringLiteral("no answer within %1 ms").arg(openTimeoutMs_)); });

    Core& c = *core_;
    c.owner = this;
    if (QString why; !Mpv(&why)) {
        failure_ = why;
        qCWarning(lcMedia).noquote() << why;
        return;
    }
    c.mpv = Api().create();
    if (!c.mpv) {
        failure_ = QStringLiteral("the media library cannot start");
        return;
    }
    // A player inside a program: nothing of a user's mpv set-up, no keys, no screen messages, no
    // scripts; pictures only through the renderer below. The file stays open at its end, at its
    // last picture. Sound goes to the sound server or device; without any it is decoded and timed
    // all the same.
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        // mpv's own scripts too: no script thread runs at all.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"osd-level", "0"},
        {"sub-auto", "no"},
        {"vo", "libmpv"},
        {"audio-pitch-correction", "yes"},
        {"hr-seek", "yes"},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"network-timeout", "10"},
        {"sws-fast", "yes"},
    };
    // Runs without a screen send the program's sound to a file or nowhere (SDL's disk and dummy
    // drivers): the video's sound is then decoded and timed, and goes nowhere too.
    const QByteArray sdlDriver = qgetenv("SDL_AUDIODRIVER");
    const bool headless = sdlDriver == "disk" || sdlDriver == "dummy";
    Api().set_option_string(c.mpv, "ao", headless ? "null" : "pipewire,pulse,alsa,null");
    // Such a run may also take the video's sound into a file, as 16-bit mono samples, to measure
    // it (as SDL's disk driver takes the speech). The file is written as fast as mpv decodes.
    if (const QByteArray pcm = qgetenv("HALVIO_MEDIA_PCM_FILE"); headless && !pcm.isEmpty()) {
        Api().set_option_string(c.mpv, "ao", "pcm");
        Api().set_option_string(c.mpv, "ao-pcm-file", pcm.constData());
        Api().set_option_string(c.mpv, "ao-pcm-waveheader", "no");
        Api().set_option_string(c.mpv, "audio-format", "s16");
        Api().set_option_string(c.mpv, "audio-channels", "mono");
    }
    for (const auto& [name, value] : options) {
        if (Api().set_option_string(c.mpv, name, value) < 0)
            qCWarning(lcMedia) << "mpv refuses option" << name;
    }
    if (Api().initialize(c.mpv) < 0) {
        failure_ = QStringLiteral("the media library cannot start");
        Api().terminate_destroy(c.mpv);
        c.mpv = nullptr;
        return;
    }
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (Api().render_context_create(&c.render, c.mpv, params) < 0) {
        c.render = nullptr;
        qCWarning(lcMedia) << "mpv's software renderer cannot start: no pictures";
    } else {
        Api().render_context_set_update_callback(c.render, &Core::OnUpdate, &c);
        c.drawer = std::thread([&c] { c.Draw(); });
    }
    Api().observe_property(c.mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    Api().observe_property(c.mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    Api().observe_property(c.mpv, kWidth, "width", MPV_FORMAT_INT64);
    Api().observe_property(c.mpv, kHeight, "height", MPV_FORMAT_INT64);
    Api().observe_property(c.mpv, kDisplayWidth, "dwidth", MPV_FORMAT_INT64);
    Api().observe_property(c.mpv, kDisplayHeight, "dheight", MPV_FORMAT_INT64);
    Api().observe_property(c.mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    Api().set_wakeup_callback(c.mpv, &Core::OnWakeup, &c);
}

CMediaPlayer2::~CMediaPlayer2() {
    Core& c = *core_;
    {
        std::lock_guard<std::mutex> guard(c.ownerLock);
        c.owner = nullptr;
    }
    if (c.drawer.joinable()) {
        {
            std::lock_guard<std::mutex> guard(c.lock);
            c.stop = true;
        }
        c.wake.notify_one();
        c.drawer.join();
    }
    // The renderer goes before the core; ending the core waits for all of mpv's threads.
    if (c.render) Api().render_context_free(c.render);
    if (c.mpv) {
        Api().set_wakeup_callback(c.mpv, nullptr, nullptr);
        Api().terminate_destroy(c.mpv);
    }
}

bool CMediaPlayer2::event(QEvent* e) {
    if (e->type() == kMpvEvents) {
        core_->eventsPosted = false;
        HandleEvents();
        return true;
    }
    if (e->type() == kFrameReady) {
        core_->framePosted = false;
        OnFrameReady();
        return true;
    }
    return QWidget::event(e);
}

void CMediaPlayer2::HandleEvents() {
    if (!core_->mpv) return;
    for (;;) {
        const mpv_event* e = Api().wait_event(core_->mpv, 0);
        if (!e || e->event_id == MPV_EVENT_NONE) return;
        HandleEvent(*e);
    }
}

void CMediaPlayer2::HandleEvent(const mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            if (e.reply_userdata == kSeekReply) {
                if (e.error < 0) seek_ = Seek::None;  // refused: no seek will land
                return;
            }
            if (!(e.reply_userdata & kLoadReplyBit) || (e.reply_userdata & ~kLoadReplyBit) != loadRequest_)
                return;
            if (e.error < 0) {
                FailCandidate(QString::fromUtf8(Api().error_string(e.error)));
                return;
            }
            const auto* reply = static_cast<const mpv_event_command*>(e.data);
            qint64 id = -1;
            if (reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = reply->result.u.list;
                for (int i = 0; i < map->num; ++i)
                    if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
                        map->values[i].format == MPV_FORMAT_INT64)
                        id = map->values[i].u.int64;
            }
            entryId_ = id;
            // The entry may already have started, loaded or ended before its answer came.
            if (id >= 0 && id == startedId_) {
                {
                    std::lock_guard<std::mutex> guard(core_->lock);
                    core_->generation = frameGeneration_;
                }
                if (startedEndReason_ >= 0)
                    FailCandidate(QString::fromUtf8(
                        Api().error_string(startedError_ < 0 ? startedError_ : MPV_ERROR_LOADING_FAILED)));
                else if (startedLoaded_)
                    OnFileLoaded();
            }
            return;
        }
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(e.data);
            startedId_ = start->playlist_entry_id;
            startedLoaded_ = false;
            startedEndReason_ = -1;
            startedError_ = 0;
            if (startedId_ == entryId_) {
                // Pictures drawn from here on are this opening's.
                std::lock_guard<std::mutex> guard(core_->lock);
                core_->generation = frameGeneration_;
            }
            return;
        }
        case MPV_EVENT_FILE_LOADED:
            startedLoaded_ = true;
            if (startedId_ >= 0 && startedId_ == entryId_) OnFileLoaded();
            return;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(e.data);
            if (end->playlist_entry_id == startedId_) {
                startedEndReason_ = end->reason;
                startedError_ = end->error;
            }
            if (end->playlist_entry_id != entryId_ || entryId_ < 0) return;
            // Our own stop or replacement ends an entry too; only this opening's own end counts.
            if (end->reason == MPV_END_FILE_REASON_STOP || end->reason == MPV_END_FILE_REASON_QUIT) return;
            if (loaded_) {
                // A stream lost while it played: closed, as a stream that never opened.
                failed_ = true;
                failure_ = QString::fromUtf8(Api().error_string(end->error));
                return;
            }
            FailCandidate(end->reason == MPV_END_FILE_REASON_ERROR
                              ? QString::fromUtf8(Api().error_string(end->error))
                              : QStringLiteral("the media ended before it opened"));
            return;
        }
        case MPV_EVENT_SEEK:
            if (seek_ == Seek::Asked) seek_ = Seek::Running;
            return;
        case MPV_EVENT_PLAYBACK_RESTART: {
            // The seek has landed: the time of the picture it shows.
            if (seek_ != Seek::Running) return;
            seek_ = Seek::None;
            double at = 0.0;
            if (Api().get_property(core_->mpv, "time-pos", MPV_FORMAT_DOUBLE, &at) >= 0) timePos_ = at;
            return;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            const bool has = p->format != MPV_FORMAT_NONE && p->data;
            switch (e.reply_userdata) {
                case kTimePos:
                    // While a seek runs mpv tells its target, not a picture's time.
                    if (has && seek_ == Seek::None) timePos_ = *static_cast<const double*>(p->data);
                    break;
                case kDuration:
                    duration_ = has ? *static_cast<const double*>(p->data) : 0.0;
                    break;
                case kWidth:
                    width_ = has ? long(*static_cast<const int64_t*>(p->data)) : 0;
                    OnSizeChanged();
                    break;
                case kHeight:
                    height_ = has ? long(*static_cast<const int64_t*>(p->data)) : 0;
                    OnSizeChanged();
                    break;
                case kDisplayWidth:
                    displayWidth_ = has ? long(*static_cast<const int64_t*>(p->data)) : 0;
                    UpdateTarget();
                    break;
                case kDisplayHeight:
                    displayHeight_ = has ? long(*static_cast<const int64_t*>(p->data)) : 0;
                    UpdateTarget();
                    break;
                case kEofReached:
                    eof_ = has && *static_cast<const int*>(p->data) != 0;
                    break;
                default:
                    break;
            }
            return;
        }
        default:
            return;
    }
}

void CMediaPlayer2::OnFileLoaded() {
    if (loaded_ || opening_.isEmpty()) return;
    loaded_ = true;
    openTimer_.stop();
    // Read at once, so that whoever is told of the opening finds the length and the size.
    double duration = 0.0;
    if (Api().get_property(core_->mpv, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0) duration_ = duration;
    int64_t w = 0, h = 0;
    if (Api().get_property(core_->mpv, "width", MPV_FORMAT_INT64, &w) >= 0 &&
        Api().get_property(core_->mpv, "height", MPV_FORMAT_INT64, &h) >= 0) {
        width_ = long(w);
        height_ = long(h);
    }
    if (Api().get_property(core_->mpv, "dwidth", MPV_FORMAT_INT64, &w) >= 0 &&
        Api().get_property(core_->mpv, "dheight", MPV_FORMAT_INT64, &h) >= 0) {
        displayWidth_ = long(w);
        displayHeight_ = long(h);
    }
    UpdateTarget();
    CheckOpened();
}

void CMediaPlayer2::OnSizeChanged() {
    UpdateTarget();
    CheckOpened();
}

void CMediaPlayer2::CheckOpened() {
    // A preloaded file tells nothing until it is asked for.
    if (!loaded_ || fileName_.isEmpty()) return;
    const bool sized = width_ > 0 && height_ > 0;
    if (!sizeSent_ && sized) {
        sizeSent_ = true;
        emit SizeKnown();
    }
    if (openedSent_) return;
    // A media with pictures is open once their size is known; one without at once.
    if (!sized) {
        char* video = Api().get_property_string(core_->mpv, "current-tracks/video/id");
        const bool hasVideo = video != nullptr;
        Api().free(video);
        if (hasVideo) return;
    }
    openedSent_ = true;
    emit Opened();
}

QSize CMediaPlayer2::DisplaySize() const {
    if (displayWidth_ > 0 && displayHeight_ > 0) return QSize(int(displayWidth_), int(displayHeight_));
    if (width_ > 0 && height_ > 0) return QSize(int(width_), int(height_));
    return {};
}

void CMediaPlayer2::UpdateTarget() {
    const QSize picture = DisplaySize();
    QSize target;
    if (!picture.isEmpty()) {
        const QSize area = size();
        if (area.isEmpty()) {
            target = picture;
        } else {
            const double scale =
                std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height());
            if (scale >= 1.0 && scale < kUpscaleFrom)
                target = picture;
            else
                target = QSize(std::max(1, int(std::lround(picture.width() * scale))),
                               std::max(1, int(std::lround(picture.height() * scale))));
        }
    }
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        if (core_->target == target) return;
        core_->target = target;
        core_->redrawAsked = true;
    }
    core_->wake.notify_one();
}

void CMediaPlayer2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateTarget();
}

QRect CMediaPlayer2::PictureRect() const {
    std::lock_guard<std::mutex> guard(core_->lock);
    const Picture& p = core_->shown;
    if (p.empty() || p.generation != frameGeneration_ || fileName_.isEmpty()) return {};
    return QRect((width() - p.width) / 2, (height() - p.height) / 2, p.width, p.height);
}

void CMediaPlayer2::OnFrameReady() {
    update();
    // A hidden area is not painted: its first picture counts as shown once it is ready.
    if (!isVisible() && !frameSent_ && !PictureRect().isEmpty()) {
        frameSent_ = true;
        emit FrameShown();
    }
}

void CMediaPlayer2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    bool drew = false;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        const Picture& p = core_->shown;
        if (!p.empty() && p.generation == frameGeneration_ && !fileName_.isEmpty()) {
            const QRect r((width() - p.width) / 2, (height() - p.height) / 2, p.width, p.height);
            // At its own size: the picture was drawn for this place.
            painter.drawImage(r.topLeft(), QImage(p.data, p.width, p.height, p.stride, QImage::Format_RGB32));
            const QRegion around = QRegion(rect()).subtracted(r);
            for (const QRect& part : around) painter.fillRect(part, Qt::black);
            drew = true;
        }
    }
    if (!drew) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!frameSent_) {
        frameSent_ = true;
        QMetaObject::invokeMethod(this, &CMediaPlayer2::FrameShown, Qt::QueuedConnection);
    }
}

void CMediaPlayer2::Close() {
    if (fetch_) {
        QNetworkReply* fetch = fetch_;
        fetch_.clear();
        fetch->abort();
        fetch->deleteLater();
    }
    opening_.clear();
    openTimer_.stop();
    failed_ = false;
    failure_.clear();
    reasons_.clear();
    candidates_.clear();
    candidate_ = 0;
    source_.clear();
    loaded_ = false;
    stopped_ = false;
    openedSent_ = false;
    sizeSent_ = false;
    frameSent_ = false;
    timePos_ = 0.0;
    duration_ = 0.0;
    width_ = height_ = displayWidth_ = displayHeight_ = 0;
    eof_ = false;
    seek_ = Seek::None;
    entryId_ = -1;
    ++loadRequest_;
    // The last picture is no longer this file's.
    ++frameGeneration_;
    if (core_->mpv) {
        const char* stop[] = {"stop", nullptr};
        Api().command_async(core_->mpv, 0, stop);
    }
    update();
}

QUrl CMediaPlayer2::ResolveAsxRef(const QString& href, const QString& asxFolder, QString* reason) {
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    static const QStringList kNetwork = {QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("rtsp"), QStringLiteral("mms"),
                                         QStringLiteral("mmsh"), QStringLiteral("mmst")};
    if (kNetwork.contains(scheme)) {
        if (url.isValid() && !url.host().isEmpty()) {
            return url;
        }
        *reason = QStringLiteral("not a valid address: ") + href;
        return {};
    }
    QString path;
    if (scheme == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (scheme.isEmpty() || (scheme.size() == 1 && href.size() > 1 && href[1] == QLatin1Char(':'))) {
        // A relative name, or a drive-letter path (which can only name something here if relative).
        path = href;
    } else {
        *reason = QStringLiteral("scheme not played: ") + scheme;
        return {};
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = QDir::cleanPath(QFileInfo(asxFolder).absoluteFilePath());
    QString relative;
    if (QDir::isAbsolutePath(path)) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.startsWith(root + QLatin1Char('/'))) {
            *reason = QStringLiteral("outside the playlist's folder: ") + href;
            return {};
        }
        relative = clean.mid(root.size() + 1);
    } else {
        relative = path;
    }
    // Walk the name a part at a time: ".." may not climb above the folder.
    QStringList parts;
    for (const auto& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) {
                *reason = QStringLiteral("outside the playlist's folder: ") + href;
                return {};
            }
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    if (parts.isEmpty()) {
        *reason = QStringLiteral("no file named");
        return {};
    }
    QDir dir(root);
    for (int i = 0; i < parts.size(); ++i) {
        const QString found = FindEntry(dir, parts[i]);
        if (found.isEmpty()) {
            *reason = QStringLiteral("no such file: ") + href;
            return {};
        }
        if (i + 1 < parts.size() && !dir.cd(found)) {
            *reason = QStringLiteral("no such folder: ") + href;
            return {};
        }
        parts[i] = found;
    }
    const QString file = dir.absoluteFilePath(parts.last());
    // A symbolic link may still lead out of the folder.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() ||
        !canonical.startsWith(canonicalRoot + QLatin1Char('/'))) {
        *reason = QStringLiteral("outside the playlist's folder: ") + href;
        return {};
    }
    return QUrl::fromLocalFile(canonical);
}

namespace {

// The media an ASX file leads to: its chosen entry's refs in order, through <ENTRYREF>s in its own
// folder; the file itself when it is an ASF stream. Refs that cannot be played here are left out
// with their reasons.
// A playlist on the web that an <ENTRYREF> leads to, with the depth it is read at.
struct RemotePlaylist {
    QUrl url;
    int depth = 0;
};

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void CollectAsx(const QString& path, const QString& root, int depth, std::vector<QUrl>* out,
                QStringList* reasons, std::optional<RemotePlaylist>* remote) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reasons->append(QStringLiteral("cannot read the playlist: ") + path);
        return;
    }
    // One byte past the limit is enough to refuse it: a huge file is never read whole.
    const AsxEntry entry = ReadAsxEntry(file.read(kMaxAsxBytes + 1));
    if (entry.asfMedia) {
        out->push_back(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return;
    }
    if (!entry.found()) {
        reasons->append(entry.reason);
        return;
    }
    if (entry.entryRef) {
        QString reason;
        const QUrl next = CMediaPlayer2::ResolveAsxRef(entry.refs.front(), root, &reason);
        if (next.isEmpty()) {
            reasons->append(reason);
        } else if (depth >= kMaxEntryRefDepth) {
            reasons->append(QStringLiteral("playlists nested too deep: ") + entry.refs.front());
        } else if (!next.isLocalFile()) {
            if (IsWeb(next))
                *remote = RemotePlaylist{next, depth + 1};
            else
                reasons->append(QStringLiteral("a playlist is only fetched over http: ") +
                                entry.refs.front());
        } else {
            // Its own refs are read against its own folder, which lies inside this one.
            CollectAsx(next.toLocalFile(), QFileInfo(next.toLocalFile()).absolutePath(), depth + 1, out,
                       reasons, remote);
        }
        return;
    }
    for (const QString& href : entry.refs) {
        QString reason;
        const QUrl url = CMediaPlayer2::ResolveAsxRef(href, root, &reason);
        if (url.isEmpty())
            reasons->append(reason);
        else
            out->push_back(url);
    }
}

}  // namespace

void CMediaPlayer2::SetFileName(const QString& name) {
    if (!name.isEmpty() && fileName_.isEmpty() && name == opening_ && !failed_) {
        // Preloaded: it is this opening now.
        fileName_ = name;
        if (autoStart_) Play();
        CheckOpened();
        update();
        return;
    }
    Close();
    fileName_ = name;
    if (!name.isEmpty()) Open(name);
}

void CMediaPlayer2::Preload(const QString& path) {
    if (!fileName_.isEmpty() || !opening_.isEmpty() || path.isEmpty() || IsAsxName(path) ||
        !QFileInfo(path).isFile())
        return;
    Close();
    const bool autoStart = autoStart_;
    autoStart_ = false;
    Open(path);
    autoStart_ = autoStart;
}

void CMediaPlayer2::Open(const QString& name) {
    opening_ = name;
    if (IsAsxName(name)) {
        const QString local = QUrl(name).isLocalFile() ? QUrl(name).toLocalFile() : name;
        std::optional<RemotePlaylist> remote;
        CollectAsx(local, QFileInfo(local).absolutePath(), 0, &candidates_, &reasons_, &remote);
        if (remote) {
            FetchPlaylist(remote->url, remote->depth);
            return;
        }
    } else {
        const QUrl given(name);
        const QString scheme = given.scheme().toLower();
        if (scheme.size() > 1) {
            candidates_.push_back(given);
        } else if (QFileInfo(name).isFile()) {
            candidates_.push_back(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()));
        } else {
            reasons_.append(QStringLiteral("no such file: ") + name);
        }
    }
    OpenNextCandidate();
}

void CMediaPlayer2::OpenNextCandidate() {
    if (candidate_ >= candidates_.size() || !core_->mpv) {
        failed_ = true;
        source_.clear();
        failure_ =
            reasons_.isEmpty() ? QStringLiteral("nothing to play") : reasons_.join(QStringLiteral("; "));
        return;
    }
    source_ = candidates_[candidate_];
    loaded_ = false;
    entryId_ = -1;
    ++loadRequest_;
    const QByteArray target = source_.isLocalFile() ? QFile::encodeName(source_.toLocalFile())
                                                    : source_.toString(QUrl::FullyEncoded).toUtf8();
    // The pause state goes first: mpv keeps the order of one client's requests.
    int pause = autoStart_ ? 0 : 1;
    Api().set_property_async(core_->mpv, 0, "pause", MPV_FORMAT_FLAG, &pause);
    const char* load[] = {"loadfile", target.constData(), "replace", nullptr};
    Api().command_async(core_->mpv, kLoadReplyBit | loadRequest_, load);
    if (IsNetwork(source_) && openTimeoutMs_ > 0) openTimer_.start(openTimeoutMs_);
}

void CMediaPlayer2::FetchPlaylist(const QUrl& url, int depth) {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request(url);
    if (openTimeoutMs_ > 0) request.setTransferTimeout(openTimeoutMs_);
    QNetworkReply* reply = network_->get(request);
    fetch_ = reply;
    // A playlist is small: one past the limit is enough to refuse it.
    reply->setReadBufferSize(kMaxAsxBytes + 1);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxAsxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, depth] {
        reply->deleteLater();
        if (fetch_ != reply) return;  // closed or replaced meanwhile
        fetch_.clear();
        OnPlaylistFetched(reply, depth);
    });
}

void CMediaPlayer2::OnPlaylistFetched(QNetworkReply* reply, int depth) {
    const QUrl url = reply->url();
    const QByteArray bytes = reply->read(kMaxAsxBytes + 1);
    if (reply->error() != QNetworkReply::NoError) {
        reasons_.append(url.toDisplayString() + QStringLiteral(": ") + reply->errorString());
        OpenNextCandidate();
        return;
    }
    const AsxEntry entry = ReadAsxEntry(bytes);
    if (entry.asfMedia) {
        candidates_.push_back(url);  // an ASF stream behind a playlist's name
    } else if (!entry.found()) {
        reasons_.append(url.toDisplayString() + QStringLiteral(": ") + entry.reason);
    } else {
        // Its refs are read against its own address; a playlist from the web names nothing on this
        // machine.
        const auto resolve = [&](const QString& href) {
            const QUrl ref = url.resolved(QUrl(QString(href).replace(QLatin1Char('\\'), QLatin1Char('/'))));
            QString reason;
            const QUrl checked = ref.isLocalFile() || ref.scheme().isEmpty()
                                     ? QUrl()
                                     : CMediaPlayer2::ResolveAsxRef(ref.toString(), QString(), &reason);
            if (checked.isEmpty())
                reasons_.append(reason.isEmpty()
                                    ? QStringLiteral("a playlist on the web names a file here: ") + href
                                    : reason);
            return checked;
        };
        if (entry.entryRef) {
            const QUrl next = resolve(entry.refs.front());
            if (next.isEmpty()) {
                // resolve() has told why
            } else if (depth >= kMaxEntryRefDepth) {
                reasons_.append(QStringLiteral("playlists nested too deep: ") + entry.refs.front());
            } else if (!IsWeb(next)) {
                reasons_.append(QStringLiteral("a playlist is only fetched over http: ") +
                                entry.refs.front());
            } else {
                FetchPlaylist(next, depth + 1);
                return;
            }
        } else {
            for (const QString& href : entry.refs)
                if (const QUrl ref = resolve(href); !ref.isEmpty()) candidates_.push_back(ref);
        }
    }
    OpenNextCandidate();
}

void CMediaPlayer2::FailCandidate(const QString& reason) {
    if (opening_.isEmpty() || failed_ || loaded_) return;
    openTimer_.stop();
    reasons_.append(source_.toDisplayString() + QStringLiteral(": ") + reason);
    ++candidate_;
    OpenNextCandidate();
}

long CMediaPlayer2::GetOpenState() const {
    if (fileName_.isEmpty() || failed_) return kOpenStateClosed;
    return loaded_ ? kOpenStateOpen : kOpenStateOpening;
}

double CMediaPlayer2::GetDuration() const { return Shown() ? duration_ : 0.0; }

double CMediaPlayer2::GetCurrentPosition() const {
    if (!Shown() || stopped_) return 0.0;
    if (eof_ && duration_ > 0.0) return duration_;
    return std::max(0.0, timePos_);
}

void CMediaPlayer2::SetCurrentPosition(double seconds) {
    if (!core_->mpv || fileName_.isEmpty()) return;
    seconds = std::max(0.0, seconds);
    stopped_ = false;
    // No longer at the end, even before mpv tells the position it reached.
    eof_ = false;
    if (loaded_) seek_ = Seek::Asked;
    const QByteArray to = QByteArray::number(seconds, 'f', 3);
    const char* seek[] = {"seek", to.constData(), "absolute+exact", nullptr};
    Api().command_async(core_->mpv, kSeekReply, seek);
}

long CMediaPlayer2::GetImageSourceWidth() const { return Shown() ? std::max(0L, width_) : 0; }

long CMediaPlayer2::GetImageSourceHeight() const { return Shown() ? std::max(0L, height_) : 0; }

void CMediaPlayer2::Play() {
    if (!core_->mpv || fileName_.isEmpty() || failed_) return;
    if (loaded_ && eof_) SetCurrentPosition(0.0);  // played again from the start, as the control does
    stopped_ = false;
    int pause = 0;
    Api().set_property_async(core_->mpv, 0, "pause", MPV_FORMAT_FLAG, &pause);
}

void CMediaPlayer2::Pause() {
    if (!core_->mpv || fileName_.isEmpty()) return;
    int pause = 1;
    Api().set_property_async(core_->mpv, 0, "pause", MPV_FORMAT_FLAG, &pause);
}

void CMediaPlayer2::Stop() {
    if (!core_->mpv || fileName_.isEmpty()) return;
    Pause();
    if (loaded_) {
        SetCurrentPosition(0.0);
        stopped_ = true;
    }
}

void CMediaPlayer2::SetPlaybackRate(double rate) {
    if (!(rate > 0.0) || rate == rate_) return;
    rate_ = rate;
    // A global setting of mpv's: it holds for the media now open and every later one.
    if (core_->mpv) Api().set_property_async(core_->mpv, 0, "speed", MPV_FORMAT_DOUBLE, &rate_);
}

}  // namespace halvio
