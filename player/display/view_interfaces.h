#pragma once

// What the display view reads from the main frame and the playback engine, and what it asks of
// them (the zoom is the view's own, in its CDisplayModel). The view holds no pointer to the frame: an adapter
// in the application (or a test) fills ViewState and carries out the actions. UI thread only.

#include <QString>

namespace halvio {

// A snapshot of the frame, lecture and engine state, read at every drawing, click and timer.
struct ViewState {
    bool closing = false;  // the close path has begun: the view draws nothing
    bool lectureOpen = false;
    bool playing = false;
    bool paused = false;
    bool busy = false;  // a lecture opens, a page jump or a video start runs: only the background
    bool flashShowing = false;
    bool videoObjectPlaying = false;  // with flashShowing: clicks and the hand cursor are ignored
    bool linkSuspended = false;
    bool webObjectActive = false;
    int positionMs = 0;   // the play position; turned into the play clock text
    int pageWidth = 800;  // the lecture's page size, page units
    int pageHeight = 600;
    int logo = 1;  // 0: the cover picture is painted over the page
    double lectureVersion = 0;
    QString lectureFolder;
    int currentPage = 0;  // the page selector's selection, 0-based
};

class IViewState {
public:
    virtual ~IViewState() = default;
    virtual ViewState CurrentViewState() const = 0;
};

class IViewActions {
public:
    virtual ~IViewActions() = default;
    // The zoom pane's text ("확대/축소 50%"), after each zoom computation.
    virtual void ShowZoom(const QString& text) = 0;
    // A link opens while the lecture plays: hold it (the engine checks the other holds).
    virtual void SuspendForLink() = 0;
    // The link window closed: Play, or with a web object active only clear the link hold.
    virtual void ResumeAfterLink() = 0;
    // Selects a page in the page selector as a click on its tab does (the page jump runs).
    virtual void SelectPage(int index) = 0;
};

}  // namespace halvio
