#include "player/media/media_player2.h"

#include <algorithm>

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "player/media/asx_reader.h"

namespace halvio {
namespace {

Q_LOGGING_CATEGORY(lcMedia, "halvio.media", QtWarningMsg)

bool IsAsxName(const QString& name) { return name.endsWith(QLatin1String(".asx"), Qt::CaseInsensitive); }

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

}  // namespace

CMediaPlayer2::CMediaPlayer2(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    video_ = new QVideoWidget(this);
    layout->addWidget(video_);
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) {
                if (error != QMediaPlayer::NoError) {
                    errored_ = true;
                    failure_ = text.isEmpty() ? QStringLiteral("playback error") : text;
                }
            });
    // The framework tells the status, the streams and the first picture in any order: the opening
    // is told once all that it needs is known.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &CMediaPlayer2::CheckOpened);
    // The rate goes to a new opening once it plays at the position it was given: the framework
    // re-seeks to the position it last reported when it applies a rate, which just after a seek
    // would be the old one.
    connect(player_, &QMediaPlayer::positionChanged, this, [this] {
        if (!rateApplied_) ApplyRate();
        if (stallTimer_.isActive()) WatchForStall();
    });
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, &CMediaPlayer2::CheckStall);
    connect(player_, &QMediaPlayer::tracksChanged, this, &CMediaPlayer2::CheckOpened);
    connect(player_, &QMediaPlayer::metaDataChanged, this, &CMediaPlayer2::CheckOpened);
    if (QVideoSink* sink = video_->videoSink()) {
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (closing_ || fileName_.isEmpty() || !frame.isValid()) return;
            CheckOpened();
            if (frameSent_) return;
            frameSent_ = true;
            emit FrameShown();
        });
    }
}

void CMediaPlayer2::CheckOpened() {
    if (closing_ || fileName_.isEmpty()) return;
    if (!sizeSent_ && !SourceSize().isEmpty()) {
        sizeSent_ = true;
        emit SizeKnown();
    }
    if (openedSent_) return;
    const auto status = player_->mediaStatus();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
                        status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    if (loaded) openingSince_.invalidate();
    // A stream without pictures is open once loaded; one with pictures once their size is known.
    if (!loaded || (player_->hasVideo() && SourceSize().isEmpty())) return;
    openedSent_ = true;
    emit Opened();
}

CMediaPlayer2::~CMediaPlayer2() {
    // Stop the pipeline before the outputs it feeds go away.
    player_->stop();
    player_->setSource(QUrl());
}

QUrl CMediaPlayer2::source() const { return player_->source(); }

void CMediaPlayer2::Close() {
    // Stopping reports the old media as loaded again: that is not the next file's opening.
    closing_ = true;
    stallTimer_.stop();
    player_->stop();
    player_->setSource(QUrl());
    closing_ = false;
    errored_ = false;
    failure_.clear();
    openedSent_ = false;
    frameSent_ = false;
    sizeSent_ = false;
}

void CMediaPlayer2::StartOpening() { openingSince_.start(); }

QUrl CMediaPlayer2::ResolveAsxRef(const QString& href, const QString& asxFolder, QString* reason) {
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("rtsp")) {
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

void CMediaPlayer2::SetFileName(const QString& name) {
    Close();
    rateApplied_ = false;
    fileName_ = name;
    if (name.isEmpty()) {
        return;
    }
    QUrl url;
    if (IsAsxName(name)) {
        const QString local = QUrl(name).isLocalFile() ? QUrl(name).toLocalFile() : name;
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly)) {
            errored_ = true;
            failure_ = QStringLiteral("cannot read the playlist: ") + local;
            return;
        }
        // One byte past the limit is enough to refuse it: a huge file is never read whole.
        const AsxFirstRef ref = ReadAsxFirstRef(file.read(kMaxAsxBytes + 1));
        if (!ref.found()) {
            errored_ = true;
            failure_ = ref.reason;
            return;
        }
        QString reason;
        url = ResolveAsxRef(ref.href, QFileInfo(local).absolutePath(), &reason);
        if (url.isEmpty()) {
            errored_ = true;
            failure_ = reason;
            return;
        }
    } else {
        const QUrl given(name);
        const QString scheme = given.scheme().toLower();
        if (scheme.size() > 1) {
            url = given;
        } else {
            url = QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        }
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
            errored_ = true;
            failure_ = QStringLiteral("no such file: ") + name;
            return;
        }
    }
    StartOpening();
    player_->setSource(url);
    if (autoStart_) {
        player_->play();
        WatchForStall();
    }
}

long CMediaPlayer2::GetOpenState() const {
    if (fileName_.isEmpty() || errored_ || player_->error() != QMediaPlayer::NoError) {
        return kOpenStateClosed;
    }
    switch (player_->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
            return kOpenStateOpen;
        case QMediaPlayer::StalledMedia:
            if (player_->playbackState() != QMediaPlayer::StoppedState) return kOpenStateOpen;
            [[fallthrough]];
        case QMediaPlayer::LoadingMedia:
            // A local file always answers, however slowly the machine reads it.
            if (openingSince_.isValid() && !player_->source().isLocalFile() &&
                openingSince_.elapsed() > openTimeoutMs_)
                return kOpenStateClosed;
            return kOpenStateOpening;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::InvalidMedia:
            return kOpenStateClosed;
    }
    return kOpenStateClosed;
}

double CMediaPlayer2::GetDuration() const { return static_cast<double>(player_->duration()) / 1000.0; }

double CMediaPlayer2::GetCurrentPosition() const {
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia && player_->duration() > 0) {
        return GetDuration();
    }
    return static_cast<double>(player_->position()) / 1000.0;
}

void CMediaPlayer2::SetCurrentPosition(double seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    player_->setPosition(static_cast<qint64>(seconds * 1000.0 + 0.5));
}

QSize CMediaPlayer2::SourceSize() const {
    // The container's own record, else the picture stream's, else the last picture drawn (which
    // only comes while the area shows).
    QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
    if (!size.isValid() || size.isEmpty()) {
        const auto tracks = player_->videoTracks();
        const int active = player_->activeVideoTrack();
        if (!tracks.isEmpty())
            size = tracks.value(active >= 0 ? active : 0).value(QMediaMetaData::Resolution).toSize();
    }
    if ((!size.isValid() || size.isEmpty()) && video_->videoSink()) size = video_->videoSink()->videoSize();
    return size.isValid() ? size : QSize();
}

long CMediaPlayer2::GetImageSourceWidth() const { return std::max(0, SourceSize().width()); }

long CMediaPlayer2::GetImageSourceHeight() const { return std::max(0, SourceSize().height()); }

void CMediaPlayer2::Play() {
    if (!player_->source().isEmpty()) {
        player_->play();
        WatchForStall();
    }
}

void CMediaPlayer2::Pause() {
    stallTimer_.stop();
    if (!player_->source().isEmpty()) {
        player_->pause();
    }
}

void CMediaPlayer2::Stop() {
    stallTimer_.stop();
    player_->stop();
}

void CMediaPlayer2::WatchForStall() {
    stallWaitMs_ = stallTimeoutMs_;
    stallPosition_ = player_->position();
    stallTimer_.start(stallWaitMs_);
}

void CMediaPlayer2::CheckStall() {
    // GStreamer can lose a pipeline's way to PLAYING when a pause and a play come as its opening
    // ends prerolling: its sinks stay prerolled while the player says it plays, and the position
    // never moves. Pausing and playing again changes nothing (the pipeline still waits for an
    // asynchronous change); a flushing seek makes the sinks preroll again, and the pipeline then
    // goes on to PLAYING. The framework skips a seek to the position it stands at, hence the
    // millisecond. Only a loaded media counts: a stream that buffers or stalls waits for its
    // network, and one at its end has nothing left to play.
    if (player_->playbackState() != QMediaPlayer::PlayingState) return;
    const auto status = player_->mediaStatus();
    if (status == QMediaPlayer::EndOfMedia) return;
    const qint64 position = player_->position();
    if (position != stallPosition_ ||
        (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia)) {
        WatchForStall();
        return;
    }
    ++stallRecoveries_;
    qCInfo(lcMedia) << "the media has kept its position" << position << "ms for" << stallWaitMs_
                    << "ms while playing: seeking a millisecond on to set it going again";
    player_->setPosition(position + 1);
    // A machine too busy to move the position gets ever longer before the next seek.
    stallWaitMs_ = std::min(stallWaitMs_ * 2, 8 * stallTimeoutMs_);
    stallTimer_.start(stallWaitMs_);
}

void CMediaPlayer2::SetPlaybackRate(double rate) {
    if (!(rate > 0.0) || rate == rate_) return;
    rate_ = rate;
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        rateApplied_ = false;
        ApplyRate();
    } else if (player_->playbackRate() != rate_) {
        rateApplied_ = false;
    }
}

void CMediaPlayer2::ApplyRate() {
    // The framework takes a rate only while the media plays: one given before is remembered but
    // never reaches the pipeline, and giving the same value again then changes nothing. So the
    // rate is given once the media plays, by way of 1.0 when the framework believes it has it.
    // Seeks, pauses and the end keep it.
    if (rateApplied_ || player_->playbackState() != QMediaPlayer::PlayingState) return;
    rateApplied_ = true;
    if (rate_ == 1.0 && player_->playbackRate() == 1.0) return;
    if (rate_ != 1.0 && player_->playbackRate() == rate_) player_->setPlaybackRate(1.0);
    player_->setPlaybackRate(rate_);
}

}  // namespace halvio
