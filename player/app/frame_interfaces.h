#pragma once

// What the main frame forwards to. The frame holds the window; the lecture and its playback, the
// display view, the memo and the panel bar plug in through these interfaces. They are declared
// here because the lower libraries never include app headers: small adapters in this folder wrap
// the real view, memo and engine. Everything is called on the UI thread.

#include <QString>

#include <functional>
#include <optional>

#include "platform/messages.h"

namespace halvio {

// The page display view in the upper pane.
class IDisplayView {
public:
    virtual ~IDisplayView() = default;
    // Scroll sizes from the current page size times the frame's zoom factors.
    virtual void UpdateScrollSizes() = 0;
    // Computes the zoom factors for the frame's zoom mode, lets the frame show them
    // (CMainFrame::SetZoomFactors and ShowZoom), updates the scroll sizes and repaints.
    virtual void RecalcZoom() = 0;
    // Invalidates, erases and paints at once.
    virtual void Repaint() = 0;
    // Scrolls the object of an event row into view; page is 0-based, row an event-table index.
    virtual void ScrollToObject(int page, int row) = 0;
    // The print command: the print dialog, the chosen pages, then the previously shown page again.
    virtual void Print() = 0;
};

enum class LectureCommand { Play, Stop, Pause, Continue, PreviousPage, NextPage, Close, Print };

struct CommandState {
    bool enabled = false;
    std::optional<bool> checked;  // none: the check stays as it is
};

// The position slider's scroll codes, in the order of the tool bar's notifications.
enum class SliderCode { LineStep, PageLeft, PageRight, ThumbTrack, ThumbPosition, EndTrack, Top, Bottom };

// The open lecture and its playback engine.
class ILectureCommands {
public:
    virtual ~ILectureCommands() = default;
    // The open sequence. path is the text as it arrived (command line, hand-over, open dialog).
    // True when the lecture is open.
    virtual bool OpenLecture(const QString& path) = 0;
    virtual void CloseLecture() = 0;
    virtual bool IsLectureOpen() const = 0;
    // Version of the open lecture file, 0 when none; the zoom commands recompute only above 1.03.
    virtual double LectureVersion() const = 0;
    // Play, Stop, Pause and Continue. The frame runs Previous, Next, Close and Print itself and
    // only asks for their states.
    virtual void Run(LectureCommand command) = 0;
    virtual CommandState State(LectureCommand command) const = 0;
    // Runs after the page selector shows another page (tab click, Previous, Next, SetCurPage).
    virtual void OnPageSelected() = 0;
    virtual void OnSlider(SliderCode code) = 0;
    // Window messages the frame does not handle itself (WM_SOUND_*, WM_MEDIA_*, WM_REPLAY,
    // WM_UPDATE_PROBE). Returns true when handled.
    virtual bool HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

// The memo pad below the page.
class IMemoPad {
public:
    virtual ~IMemoPad() = default;
    // Offers to save a changed memo; called once on the way out.
    virtual void PromptSaveMemo() = 0;
    virtual void FocusEditor() = 0;
};

// What the frame asks of the docking bar that hosts the lecture panel.
struct PanelBarHooks {
    std::function<bool()> showsVideo;   // the panel shows a video
    std::function<void()> hideOrFloat;  // the bar's own close operation
};

}  // namespace halvio
