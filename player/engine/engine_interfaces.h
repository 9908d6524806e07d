#pragma once

// What the playback engine drives, and the words the engine and the main frame share. Each
// interface is small so that the engine is tested with fakes and run in the real window with
// adapters. Everything is called on the UI thread.
// Pages are 0-based here (the engine's current page, which the page bar shows); rows are event-table indexes
// (row 0 is the page's own record).

#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "player/document/contents_entry.h"
#include "player/document/draw_object.h"
#include "player/document/lecture_state.h"

namespace halvio {

// The lecture's commands, as the frame's menus and bars send them.
enum class LectureCommand { Play, Stop, Pause, Continue, PreviousPage, NextPage, Close, Print };

// Whether a command is enabled and checked now.
struct CommandState {
    bool enabled = false;
    std::optional<bool> checked;  // none: the check stays as it is
};

// The position slider's scroll codes, in the order of the tool bar's notifications.
enum class SliderCode { LineStep, PageLeft, PageRight, ThumbTrack, ThumbPosition, EndTrack, Top, Bottom };

// The pages and rows of the open lecture.
class IEngineDocument {
public:
    virtual ~IEngineDocument() = default;
    virtual int PageCount() const = 0;
    virtual int RowCount(int page) const = 0;
    // Time text of a row as stored (HH:MM:SS.t, compared as bytes).
    virtual const std::string& RowTime(int page, int row) const = 0;
    virtual bool RowEnabled(int page, int row) const = 0;
    virtual ObjectKind RowKind(int page, int row) const = 0;
};

// The speech track (media mode 0).
class ISpeechTrack {
public:
    virtual ~ISpeechTrack() = default;
    virtual void QVASetRate(int factor) = 0;
    // Optional: a track that cannot change speed ignores it. Playback speed (0.5..2.0, pitch
    // kept), taken at the next QVAPlayFrom; the reported positions stay track time.
    virtual void QVASetSpeed(double /*speed*/) {}
    virtual bool QVAPlayInit() = 0;
    virtual void QVAOpen(const QString& path) = 0;
    virtual void QVAPlayFrom(unsigned ms) = 0;
    virtual void QVAPause() = 0;
    virtual void QVAClose() = 0;
    virtual void QVASetFile(const QString& path) = 0;
    // Duration of a sound file in milliseconds (0 when it cannot be read).
    virtual int QVAGetLength(const QString& path) = 0;
    // The QVAPlayFrom whose position reports count now; reports carry theirs as lParam, and one
    // from an earlier play (posted before a seek, handled after it) is stale. 0: not told.
    virtual unsigned QVAPlayId() const { return 0; }
};

// The panel's media player: the clock of a media-mode-1 lecture, and the clips of video rows.
class IPanelVideo {
public:
    virtual ~IPanelVideo() = default;
    // Positions are posted to the lecture as `message` every periodMs while postPositions.
    virtual void SetVideoNotify(unsigned message, int periodMs, bool postPositions) = 0;
    virtual void OpenVideo(const QString& path) = 0;
    virtual void PauseVideo() = 0;
    virtual void ResumeVideo() = 0;
    virtual void SeekVideo(double seconds) = 0;
    virtual int GetVideoPositionMs() = 0;
    virtual int GetVideoDurationMs() = 0;
    virtual void CloseVideo() = 0;
    virtual bool IsVideoShown() const = 0;
    // What a video row needs: the clip's own picture size (empty while unknown), the file the panel
    // shows now (empty when none), and moving the player to a position without pausing it.
    virtual QSize GetVideoSize() const = 0;
    virtual QString CurrentVideoFile() const = 0;
    virtual void SetVideoPosition(double seconds) = 0;
    // Optional: a player that cannot change its rate ignores it. The playback rate (1.0 normal),
    // for the engine's speed, kept across openings.
    virtual void SetVideoRate(double /*rate*/) {}
};

// The lecture panel beside the page: the lecture's information, its contents and picture, and the
// docking bar that carries it.
class ILecturePanel {
public:
    virtual ~ILecturePanel() = default;
    // The lecture information ("과목명 : %s", ...) of an open lecture, or the empty labels.
    virtual void ShowLectureInfo(const LectureState& state) = 0;
    virtual void ResetLectureInfo() = 0;
    virtual void SetContents(const std::vector<ContentsEntry>& contents) = 0;
    // name: the lecture's panel picture relative to the lecture folder; empty: the player's own.
    virtual void SetPanelImage(const QString& name) = 0;
    // Selects the contents entry of a page (1-based).
    virtual void SelectContentsEntry(int page) = 0;
    // Shows the panel's docking bar when it is hidden.
    virtual void ShowPanelBar() = 0;
};

// The page display view, as the engine, the open sequence and the main frame drive it. The display
// library knows nothing of the engine: the application adapts its view to this interface.
class IDisplayView {
public:
    virtual ~IDisplayView() = default;
    // Complete repaint now (invalidate, erase, update).
    virtual void RepaintNow() = 0;
    // Invalidates the whole view without erasing; painted at the next paint event.
    virtual void Invalidate() = 0;
    // Invalidates only what the rows that just fell due paint, and has their child windows placed
    // before that paint; the rest of the page stays as painted.
    virtual void InvalidateRows(int page, const std::vector<int>& rows) = 0;
    // Scroll sizes from the current page size times the zoom factors.
    virtual void UpdateScrollSizes() = 0;
    // Zoom factors for the zoom mode, shown in the frame's zoom pane; then the scroll sizes and a
    // repaint.
    virtual void RecalcZoom() = 0;
    // 0 fixed (100 %), 1 fitted to the window width; takes effect at the next RecalcZoom.
    virtual void SetZoomMode(int mode) = 0;
    virtual int ZoomMode() const = 0;
    // The horizontal zoom factor shown, in percent (truncated).
    virtual int ZoomPercent() const = 0;
    // Factors back to 1.0 (a lecture closed), shown in the zoom pane.
    virtual void ResetZoom() = 0;
    // Scrolls the object of an event row into view.
    virtual void ScrollToObject(int page, int row) = 0;
    // Destroys the browser windows of web objects and hides the windows of GIF objects, on one
    // page, or on every page when page is -1.
    virtual void StopPageMedia(int page) = 0;
    // The print command: the print dialog, the chosen pages, then the previously shown page again.
    virtual void Print() = 0;
    // The print preview of the same pages.
    virtual void PrintPreview() = 0;
};

// The page bar: it shows the engine's current page and tells the engine of the student's choice.
class IPageBar {
public:
    virtual ~IPageBar() = default;
    // Tabs "1".."n", shown and usable (n = 0: none).
    virtual void SetPageCount(int n) = 0;
    // Shows page (0-based; -1: none) as selected, without telling anyone.
    virtual void ShowPage(int page) = 0;
    // A lecture closed: the pages are hidden and unusable until the next SetPageCount.
    virtual void HidePages() = 0;
};

// The playback tool bar's position slider and time text.
class IPositionBar {
public:
    virtual ~IPositionBar() = default;
    virtual int SliderPosition() const = 0;
    virtual void SetPosition(int ms) = 0;
    virtual void SetLength(int ms) = 0;
};

// Firing of the active rows (quiz, video in media mode 0, SWF, web). Fire returns false when the
// row was passed over (missing media and the like). A firing may run a modal dialog, in which the
// lecture can stop, jump or close: the engine then ends its step without touching the rows again.
class IActiveObjects {
public:
    virtual ~IActiveObjects() = default;
    virtual bool Fire(int page, int row, ObjectKind kind) = 0;
    virtual void DestroyFlashWindow() = 0;
    virtual void DestroyActiveWebBrowser() = 0;
    // The lecture closes: every window of an active row ends now (an open quiz dialog too).
    virtual void CloseActiveWindows() = 0;
};

}  // namespace halvio
