#pragma once

// The resume bookkeeping of the open lecture: where the student stands is remembered in the
// resume store on Stop, Pause, close and every kRememberEveryMs of playback, a lecture played to
// its end is forgotten, and at the open the point left last time is offered. It keeps its books
// from the engine's and the session's events, as the trace sees them. UI thread only.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "player/app/resume_store.h"

namespace halvio {

class CLectureSession;
class CPlaybackEngine;

class CResumeTracker {
public:
    // Playback remembers its position this often (in lecture time), so that a player that is
    // killed loses no more than this.
    static constexpr int kRememberEveryMs = 5000;
    // A lecture within this of its end counts as finished: nothing to resume.
    static constexpr int kFinishedWithinMs = 2000;

    struct Hooks {
        std::function<int()> trackLength;    // ms, the position slider's range
        std::function<void()> offerChanged;  // the offer was made or withdrawn
    };
    // mode is the setting playback/resume: "ask", "always" or "never" (nothing is remembered and
    // no store is read). store: the store's file. The session and engine outlive the tracker.
    CResumeTracker(const QString& mode, const QString& store, const CLectureSession& session,
                   const CPlaybackEngine& engine, Hooks hooks);
    ~CResumeTracker();
    CResumeTracker(const CResumeTracker&) = delete;
    CResumeTracker& operator=(const CResumeTracker&) = delete;

    // Before another lecture opens: the open one's position is remembered, the offer withdrawn.
    void LectureOpening();
    // After an open (opened: whether it succeeded): the archive's point, if any, is offered.
    void LectureOpened(bool opened, const QString& archive);
    // Before the open lecture closes.
    void LectureClosing();
    // Every engine and session event, after the engine has taken it.
    void OnEvent(const QString& event, const QJsonObject& fields);

    // The offered point while it stands.
    const std::optional<ResumePoint>& offer() const { return offer_; }
    // The offer was taken; the caller shows the commands anew.
    void Resumed() { offer_.reset(); }
    // The setting asks to go back to the offered point at once.
    bool resumesAtOnce() const { return mode_ == "always"; }

private:
    // Remembers where the open lecture stands now (nothing while an offer to go further back is
    // still pending there).
    void RememberPosition();
    void Forget();

    const QString mode_;
    const CLectureSession& session_;
    const CPlaybackEngine& engine_;
    Hooks hooks_;
    std::unique_ptr<CResumeStore> store_;
    QString lectureKey_;  // of the open lecture; empty: nothing is remembered for it
    std::optional<ResumePoint> offer_;
    int lastRememberedMs_ = -1;
    QObject queue_;  // the periodic point is written from the event loop, after the report
};

}  // namespace halvio
