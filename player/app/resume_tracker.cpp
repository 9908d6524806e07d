#include "player/app/resume_tracker.h"

#include <algorithm>
#include <cstdlib>

#include "player/engine/lecture_session.h"
#include "player/engine/playback_engine.h"

namespace halvio {

CResumeTracker::CResumeTracker(const QString& mode, const QString& store, const CLectureSession& session,
                               const CPlaybackEngine& engine, Hooks hooks)
    : mode_(mode), session_(session), engine_(engine), hooks_(std::move(hooks)) {
    if (mode_ != "never") store_ = std::make_unique<CResumeStore>(store);
}

CResumeTracker::~CResumeTracker() = default;

void CResumeTracker::LectureOpening() {
    if (session_.lectureOpen()) RememberPosition();
    lectureKey_.clear();
    offer_.reset();
    lastRememberedMs_ = -1;
}

void CResumeTracker::LectureOpened(bool opened, const QString& archive) {
    if (!opened || !store_) return;
    lectureKey_ = CResumeStore::LectureKey(archive);
    const std::optional<ResumePoint> left = store_->Find(lectureKey_);
    const int length = hooks_.trackLength();
    if (left && left->positionMs > 0 && engine_.TrackReady() &&
        (length <= 0 || left->positionMs < length - kFinishedWithinMs))
        offer_ = left;
}

void CResumeTracker::LectureClosing() {
    if (session_.lectureOpen()) RememberPosition();
    lectureKey_.clear();
    offer_.reset();
}

void CResumeTracker::OnEvent(const QString& event, const QJsonObject& fields) {
    if (!store_ || lectureKey_.isEmpty()) return;
    if (event == "end") {
        Forget();  // played to its end: nothing left to come back to
        offer_.reset();
        lastRememberedMs_ = -1;
        hooks_.offerChanged();
    } else if (event == "position") {
        const int ms = fields.value("ms").toInt();
        // After the walk has taken this report, so that the page is the one it turned to.
        if (lastRememberedMs_ < 0 || std::abs(ms - lastRememberedMs_) >= kRememberEveryMs) {
            lastRememberedMs_ = ms;
            QMetaObject::invokeMethod(
                &queue_, [this] { RememberPosition(); }, Qt::QueuedConnection);
        }
    } else if (event == "stop" || event == "pause") {
        RememberPosition();
    }
}

void CResumeTracker::RememberPosition() {
    if (!store_ || lectureKey_.isEmpty() || !session_.lectureOpen() || !engine_.TrackReady()) return;
    const int ms = engine_.position();
    if (offer_) {
        // Playing on from the start after opening must not lose the point the student left.
        if (ms < offer_->positionMs) return;
        offer_.reset();
        hooks_.offerChanged();
    }
    lastRememberedMs_ = ms;
    const int length = hooks_.trackLength();
    if (length > 0 && ms >= length - kFinishedWithinMs) {
        Forget();  // at its end: nothing to come back to
        return;
    }
    store_->Remember(lectureKey_, {ms, std::max(engine_.currentPage(), 0), length});
}

void CResumeTracker::Forget() { store_->Forget(lectureKey_); }

}  // namespace halvio
