#pragma once

// The window's parts as the playback engine and the lecture session drive them: the speech-track
// player, the lecture panel (its video and the rest), the display view and the main frame, each
// adapted to the engine's small interfaces. The page and playback tool bars implement theirs
// themselves. UI thread only.

#include <QPointer>

#include <memory>

#include "player/engine/engine_interfaces.h"
#include "player/engine/lecture_session.h"
#include "player/panels/lecture_info_dlg.h"

namespace halvio {

class CMainFrame;
class CPlaybackEngine;
class CQVAPlayer;
class CQVDisplayFormView;

class CWindowParts {
public:
    // None of the pointers is owned; the frame, the view and the player outlive the parts. The
    // panel may go first (the docking bar owns it): its adapters then do nothing. The panel's video
    // positions go to lecture as window messages. The session and the engine are read only once
    // the lecture's calls begin, so they may be built after this.
    CWindowParts(CMainFrame* frame, CLectureInfoDlg* panel, CQVDisplayFormView* view, CQVAPlayer& speech,
                 QObject* lecture, const CLectureSession& session, CPlaybackEngine& engine);
    ~CWindowParts();
    CWindowParts(const CWindowParts&) = delete;
    CWindowParts& operator=(const CWindowParts&) = delete;

    ISpeechTrack* speech() const;
    IPanelVideo* video() const;
    ILecturePanel* panel() const;
    // The open lecture's contents as the panel was given them.
    const std::vector<ContentsEntry>& contents() const;
    IDisplayView* view() const;
    ILectureFrame* frame() const;
    // What the panel's video part asks of the window and the lecture.
    IPanelVideoHost* videoHost() const;

private:
    class Speech;
    class Video;
    class Panel;
    class View;
    class Frame;
    class VideoHost;

    std::unique_ptr<Speech> speech_;
    std::unique_ptr<Video> video_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Frame> frame_;
    std::unique_ptr<VideoHost> videoHost_;
};

}  // namespace halvio
