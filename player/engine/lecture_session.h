#pragma once

// Opening and closing a lecture: the archive is unpacked into its own folder below the unpack
// folder, the lecture file is checked and read, the pages are loaded, the sound track is found and
// measured, the panel is filled and playback starts. Closing stops playback, clears the document
// and removes the lecture folder (only ever a folder directly below the unpack folder). An open
// refused after unpacking began removes its lecture folder the same way.
//
// Unpacking runs the event loop, so a close or another open can arrive while it runs: either
// cancels the unpack. A close then leaves no lecture; another open follows once the unpack has
// ended.
//
// Widget-free: the window parts come in through ILectureFrame and the engine's interfaces. UI
// thread only.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "player/document/contents_entry.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_state.h"
#include "player/engine/playback_engine.h"

namespace halvio {

// The main window's own part of the open and close sequence.
class ILectureFrame {
public:
    virtual ~ILectureFrame() = default;
    // Unpacks with the progress dialog showing; returns the lecture file path, an empty text when
    // the archive holds none, or the failure string.
    virtual QString Unpack(const QString& archive, const QString& destination) = 0;
    virtual void SetSliderEnabled(bool enabled) = 0;
    virtual void SetUpperPaneHeight(int height) = 0;
    virtual void ShowPageToolBar() = 0;
    virtual void ResetZoom() = 0;
    // The document title changed (the lecture folder's name, or "제목없음").
    virtual void SetDocumentTitle(const QString& title) = 0;
};

class CLectureSession {
public:
    struct Parts {
        CHalvioPlayerDoc* document = nullptr;
        CPlaybackEngine* engine = nullptr;
        ISpeechTrack* speech = nullptr;
        IPanelVideo* video = nullptr;
        ILecturePanel* panel = nullptr;
        IDisplayView* view = nullptr;
        IPageBar* pages = nullptr;
        IPositionBar* positionBar = nullptr;
        ILectureFrame* frame = nullptr;
    };
    using TraceFn = CPlaybackEngine::TraceFn;

    CLectureSession(Parts parts, QString unpackFolder);

    void SetTrace(TraceFn trace) { trace_ = std::move(trace); }
    // Asked after a lecture is displayed while an update is pending; true means the player hands
    // over to the updater instead of playing (the lecture stays open, not playing).
    void SetUpdateQuestion(std::function<bool(const QString& archive)> ask) {
        updateQuestion_ = std::move(ask);
    }

    // True when the lecture is open (playing or waiting for the update question). Called while an
    // unpack runs, it cancels that one and opens path once it has ended (and returns false).
    bool OpenLecture(const QString& path);
    // While an unpack runs: cancels it, and the open it belongs to ends without a lecture.
    void CloseLecture();
    void ResetLectureState();

    bool lectureOpen() const { return lectureOpen_; }
    bool unpacking() const { return unpacking_; }
    bool lectureLoaded() const { return lectureLoaded_; }
    const QString& lectureFolder() const { return lectureFolder_; }
    const QString& unpackFolder() const { return unpackFolder_; }
    const QString& archivePath() const { return archivePath_; }
    const LectureState& state() const { return state_; }

    // The one message for a file that is no lecture archive at all, naming the file.
    static QString NotALectureMessage(const QString& path);
    // The failure string of the archive library.
    static bool IsUnpackFailure(const QString& result);

private:
    bool Refuse(const QString& message);
    // An open that ends without a lecture and without a message (cancelled while unpacking).
    bool EndQuietly(const QString& why);
    // The folder below the unpack folder the archive unpacks into; empty when it names none.
    QString FolderOfArchive(const QString& archive) const;
    void RemoveLectureFolder();
    void Trace(const QString& event, const QJsonObject& fields) const {
        if (trace_) trace_(event, fields);
    }

    Parts parts_;
    QString unpackFolder_;
    LectureState state_;
    bool lectureOpen_ = false;
    bool lectureLoaded_ = false;
    QString lectureFolder_;
    QString archivePath_;
    bool unpacking_ = false;
    bool closeRequested_ = false;
    std::optional<QString> pendingOpen_;
    TraceFn trace_;
    std::function<bool(const QString&)> updateQuestion_;
};

}  // namespace halvio
