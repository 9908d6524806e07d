#include "player/holds/qv_flash_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/display/web_profiles.h"
#include "player/document/window_size.h"

namespace halvio {

CQVFlashDlg::CQVFlashDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose, false);  // the opener deletes it, after the message
    setWindowTitle(QStringLiteral("Flash"));
    playedTimer_ = new QTimer(this);
    playedTimer_->setSingleShot(true);
    connect(playedTimer_, &QTimer::timeout, this, &CQVFlashDlg::PlayedThrough);
    graceTimer_ = new QTimer(this);
    graceTimer_->setSingleShot(true);
    connect(graceTimer_, &QTimer::timeout, this, [this] { Finish(QStringLiteral("played")); });
    firstFrameTimer_ = new QTimer(this);
    firstFrameTimer_->setSingleShot(true);
    connect(firstFrameTimer_, &QTimer::timeout, this, [this] { CannotPlay(QStringLiteral("noFrame")); });
    openEndedTimer_ = new QTimer(this);
    openEndedTimer_->setSingleShot(true);
    connect(openEndedTimer_, &QTimer::timeout, this, [this] { Finish(QStringLiteral("played")); });
}

CQVFlashDlg::~CQVFlashDlg() {
    destroying_ = true;
    playedTimer_->stop();
    graceTimer_->stop();
    firstFrameTimer_->stop();
    openEndedTimer_->stop();
    // The page goes first, while this window still exists: nothing it reports now counts.
    DropPage();
}

void CQVFlashDlg::DropPage() {
    if (page_) {
        disconnect(page_, nullptr, this, nullptr);
        if (view_) view_->setPage(nullptr);
        delete page_;
        page_ = nullptr;
    }
    if (CWebProfiles* web = CWebProfiles::Instance(); web && !movieToken_.isEmpty())
        web->flashSchemes()->RemoveFolder(movieToken_);
    movieToken_.clear();
}

int CQVFlashDlg::CaptionHeight() { return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight); }

QString CQVFlashDlg::MissingPlayerText() {
    return QStringLiteral("SWF 재생기(Ruffle)가 설치되어 있지 않습니다.\n찾아본 폴더:\n") +
           RuffleCandidateFolders().join(QLatin1Char('\n'));
}

QString CQVFlashDlg::OpenEndedText() {
    return QStringLiteral(
        "이 동영상은 끝나는 때를 알리지 않습니다. 다 보셨으면 [계속]을 누르거나 창을 닫으세요.");
}

void CQVFlashDlg::MarkOpenEnded() {
    if (openEnded_ || done_) return;
    openEnded_ = true;
    playedTimer_->stop();
    graceTimer_->stop();
    continueBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(continueBar_);
    bar->setContentsMargins(8, 4, 8, 4);
    auto* text = new QLabel(OpenEndedText(), continueBar_);
    text->setWordWrap(true);
    bar->addWidget(text, 1);
    continueButton_ = new QPushButton(QStringLiteral("계속"), continueBar_);
    connect(continueButton_, &QPushButton::clicked, this, [this] { Finish(QStringLiteral("continue")); });
    bar->addWidget(continueButton_);
    layout()->addWidget(continueBar_);
    // Already showing its first frame: from now on, the bound.
    if (shown_ && openEndedMaxMs_ > 0) openEndedTimer_->start(openEndedMaxMs_);
    emit OpenEnded();
}

QString CQVFlashDlg::CannotPlayText() { return QStringLiteral("SWF 동영상을 재생할 수 없습니다"); }

QString CQVFlashDlg::FindMovie(const QString& path) {
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.isEmpty() || QFileInfo(slashed).isFile()) return slashed;
    // The deepest folder on the way that exists; below it names may differ in case.
    QString folder = QFileInfo(slashed).absolutePath();
    QString rest = QFileInfo(slashed).fileName();
    while (!QFileInfo(folder).isDir()) {
        const QFileInfo up(folder);
        rest = up.fileName() + QLatin1Char('/') + rest;
        const QString parent = up.absolutePath();
        if (parent == folder) return slashed;
        folder = parent;
    }
    const QString found = ResolveInFolder(folder, rest);
    return found.isEmpty() || !QFileInfo(found).isFile() ? slashed : found;
}

bool CQVFlashDlg::Create(int templateId, QWidget* parent) {
    if (templateId != kTemplateId) return false;
    if (created_) return true;
    created_ = true;
    if (parent) setParent(parent, windowFlags());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (RuffleAvailable()) {
        view_ = new QWebEngineView(this);
        // No engine menu (reload, back, inspect) over the movie.
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        CWebProfiles* web = CWebProfiles::Instance();
        if (!web) qFatal("CQVFlashDlg: no CWebProfiles exists");
        page_ = web->TakeFlashPage(this);
        view_->setPage(page_);
        connect(page_, &FlashPage::Report, this, &CQVFlashDlg::OnReport);
        connect(page_, &FlashPage::HostReady, this, &CQVFlashDlg::StartWhenReady);
        layout->addWidget(view_);
    } else {
        ShowNotice(MissingPlayerText());
    }
    resize(kDefaultFlashWidth, kDefaultFlashHeight);
    StartWhenReady();
    return true;
}

void CQVFlashDlg::SetFlashInit(const QString& path, unsigned message, QObject* window,
                               unsigned /*reserved*/) {
    if (initialised_) return;  // one movie per window
    initialised_ = true;
    message_ = message;
    window_ = window;
    moviePath_ = FindMovie(path);
    setWindowTitle(QFileInfo(moviePath_).fileName());
    std::string error;
    header_ = ReadSwfHeaderFile(QFile::encodeName(moviePath_).toStdString(), &error);
    if (!header_) headerError_ = QString::fromStdString(error);
    const Settings settings = Settings::Load();
    firstFrameTimeoutMs_ = std::max(0, settings.flashFirstFrameTimeoutMs);
    openEndedMaxMs_ = std::max(0, settings.flashOpenEndedMaxMs);
    const QFileInfo movie(moviePath_);
    movieReadable_ = movie.isFile() && movie.isReadable();
    // The SWF player takes a movie's claims at their word and inflates all of it: what is too big
    // never reaches it.
    if (movieReadable_ && settings.flashMaxMovieBytes > 0) {
        sizeCheck_ = CheckSwfSizeFile(QFile::encodeName(moviePath_).toStdString(),
                                      static_cast<std::uint64_t>(settings.flashMaxMovieBytes));
        if (sizeCheck_->verdict == SwfSizeCheck::TooLarge) {
            // From the event loop: the opener goes on placing and showing the window first.
            failing_ = true;
            QTimer::singleShot(0, this, [this] { CannotPlay(QStringLiteral("refused")); });
            return;
        }
    }
    // One frame on the main timeline says nothing of how long the movie plays.
    if (header_ && header_->frameCount == 1) MarkOpenEnded();
    StartWhenReady();
}

void CQVFlashDlg::ShowNotice(const QString& text) {
    if (!notice_) {
        notice_ = new QLabel(this);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setWordWrap(true);
        notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notice_->setMargin(12);
        layout()->addWidget(notice_);
    }
    notice_->setText(text);
    if (view_) view_->hide();
    notice_->show();
}

void CQVFlashDlg::CannotPlay(const QString& why) {
    if (done_ || destroying_) return;
    failing_ = true;
    playedTimer_->stop();
    graceTimer_->stop();
    firstFrameTimer_->stop();
    openEndedTimer_->stop();
    if (continueBar_) continueBar_->hide();
    DropPage();
    ShowNotice(CannotPlayText());
    // The box keeps messages flowing: the owner may delete this window before it is answered.
    QPointer<CQVFlashDlg> self(this);
    MessageBox(CannotPlayText());
    if (self) Finish(why);
}

void CQVFlashDlg::StartWhenReady() {
    CWebProfiles* web = CWebProfiles::Instance();
    if (started_ || failing_ || !initialised_ || !page_ || !page_->hostReady() || !web) return;
    started_ = true;
    const QFileInfo movie(moviePath_);
    movieToken_ = web->flashSchemes()->AddFolder(movie.absolutePath());
    const QUrl url = FlashUrl(QStringLiteral("/movie/") + movieToken_ + QLatin1Char('/') +
                              QString::fromLatin1(QUrl::toPercentEncoding(movie.fileName())));
    // The URL as a JSON string literal: the array's only element.
    const QByteArray quoted = QJsonDocument(QJsonArray{url.toString()}).toJson(QJsonDocument::Compact);
    const QString call =
        QStringLiteral("halvioFlash.play(%1)").arg(QString::fromUtf8(quoted.mid(1, quoted.size() - 2)));
    page_->runJavaScript(call);
    // A missing file shows the player's error until the user closes the window (see the header).
    if (movieReadable_ && firstFrameTimeoutMs_ > 0) firstFrameTimer_->start(firstFrameTimeoutMs_);
}

void CQVFlashDlg::MoveWindow(const QRect& outer) {
    // Before the window is shown its frame is not known: the caption is what the frame takes.
    resize(std::max(0, outer.width()), std::max(0, outer.height() - CaptionHeight()));
    move(outer.topLeft());
}

qint64 CQVFlashDlg::PlayingTimeMs() const {
    double frames = 0, rate = 0;
    if (header_) {
        frames = header_->frameCount;
        rate = header_->frameRate;
    } else {
        frames = metadata_.value(QStringLiteral("numFrames")).toDouble();
        rate = metadata_.value(QStringLiteral("frameRate")).toDouble();
    }
    if (!(frames > 0) || !(rate > 0)) return -1;
    return std::llround(frames / rate * 1000.0);
}

void CQVFlashDlg::OnReport(const QString& event, const QVariantMap& values) {
    if (destroying_ || done_ || failing_) return;
    if (event == QLatin1String("metadata")) {
        metadata_ = values;
        if (!header_ && metadata_.value(QStringLiteral("numFrames")).toInt() == 1) MarkOpenEnded();
    } else if (event == QLatin1String("shown")) {
        if (shown_) return;
        shown_ = true;
        firstFrameTimer_->stop();
        emit FirstFrameShown();
        if (done_) return;
        if (openEnded_) {
            if (openEndedMaxMs_ > 0) openEndedTimer_->start(openEndedMaxMs_);
            return;
        }
        const qint64 ms = PlayingTimeMs();
        if (ms >= 0) playedTimer_->start(int(std::min<qint64>(ms, INT_MAX)));
    } else if (event == QLatin1String("stopped")) {
        Finish(QStringLiteral("stopped"));
    }
}

void CQVFlashDlg::PlayedThrough() {
    if (destroying_ || done_ || failing_ || !page_) return;
    // The last frame may have stopped the movie since the page last looked: ask now. A movie that
    // still plays gets a little longer, as a busy machine runs it late; one that then still plays
    // loops, and has played through.
    QPointer<CQVFlashDlg> self(this);
    page_->runJavaScript(QStringLiteral("halvioFlash.state()"), [self](const QVariant& state) {
        if (!self || self->destroying_ || self->done_ || self->openEnded_) return;
        const QVariantMap values = state.toMap();
        const QVariant timeline = values.value(QStringLiteral("mainTimeline"));
        const bool playerStopped =
            values.contains(QStringLiteral("playing")) && !values.value(QStringLiteral("playing")).toBool();
        const bool timelineStopped = timeline.isValid() && !timeline.isNull() && !timeline.toBool();
        if (playerStopped || timelineStopped) {
            self->Finish(QStringLiteral("stopped"));
            return;
        }
        self->graceTimer_->start(int(self->GraceMs()));
    });
}

qint64 CQVFlashDlg::GraceMs() const {
    double rate = header_ ? header_->frameRate : metadata_.value(QStringLiteral("frameRate")).toDouble();
    const qint64 threeFrames = rate > 0 ? std::llround(3000.0 / rate) : 0;
    return std::clamp<qint64>(threeFrames, kMinGraceMs, kMaxGraceMs);
}

void CQVFlashDlg::done(int result) {
    // Closing (the close button, Escape) hides the window; its owner deletes it on the message.
    QPointer<CQVFlashDlg> self(this);
    QDialog::done(result);
    if (self && !destroying_) Finish(QStringLiteral("closed"));
}

void CQVFlashDlg::Finish(const QString& why) {
    if (done_ || destroying_) return;
    done_ = true;
    playedTimer_->stop();
    graceTimer_->stop();
    firstFrameTimer_->stop();
    openEndedTimer_->stop();
    // A slot may delete the window: nothing of it is used after the signal.
    const QPointer<QObject> target = window_;
    const unsigned message = message_;
    emit MovieDone(why);
    PostWindowMessage(target.data(), message);
}

}  // namespace halvio
