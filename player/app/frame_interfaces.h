#pragma once

// What the main frame forwards to. The frame holds the window; the lecture and its playback, the
// display view, the memo and the panel bar plug in through these interfaces and through the
// display view interface of the engine (IDisplayView), whose commands, command states and slider
// codes the frame shares. Small adapters in this folder wrap the real view, memo and engine.
// Everything is called on the UI thread.

#include <QString>

#include <functional>
#include <optional>

#include "player/engine/engine_interfaces.h"

namespace halvio {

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
    // Play, Stop, Pause, Continue, Previous and Next. The frame runs Close and Print itself and
    // only asks for their states.
    virtual void Run(LectureCommand command) = 0;
    virtual CommandState State(LectureCommand command) const = 0;
    // The student chose a page (0-based) in the page bar.
    virtual void GoToPage(int page) = 0;
    virtual void OnSlider(SliderCode code) = 0;
    // Optional: a lecture without speeds plays at 1.0. Playback speed, 0.5..2.0 in steps of 0.25
    // (the pitch kept).
    virtual void SetSpeed(double /*rate*/) {}

    // Optional: no offer by default. Where the student left the open lecture, in ms, while it is
    // offered to resume there.
    virtual std::optional<int> ResumeOffer() const { return std::nullopt; }
    // Optional, with ResumeOffer. Goes back to the offered point, seeking as the slider does, and
    // plays on from there.
    virtual void Resume() {}
    // Optional: no seeking by default. Seeks as the slider does, deltaMs from the current
    // position; playback goes on if it ran.
    virtual void SeekBy(int /*deltaMs*/) {}
    // Optional: no seeking by default. Seeks to the start of the current page.
    virtual void SeekToPageStart() {}
};

// The memo pad below the page.
class IMemoPad {
public:
    virtual ~IMemoPad() = default;
    // Offers to save a changed memo; called once on the way out. False keeps the program open
    // (the question was cancelled, or saving did not happen).
    virtual bool PromptSaveMemo() = 0;
    virtual void FocusEditor() = 0;
    // Optional: a time stamp of the lecture's moment at the memo's caret; false when none went in.
    virtual bool InsertStamp() { return false; }
    // Optional: 파일 → "학습 노트 내보내기...".
    virtual void ExportStudySheet() {}
};

// What the frame asks of the docking bar that hosts the lecture panel.
struct PanelBarHooks {
    std::function<bool()> showsVideo;   // the panel shows a video
    std::function<void()> hideOrFloat;  // the bar's own close operation
};

}  // namespace halvio
