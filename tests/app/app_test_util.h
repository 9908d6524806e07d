/*
 * Lets a test run code against a chosen environment and against doubles of the lecture, the view
 * and the memo pad. The doubles do no work: calls are counted or their arguments appended to
 * public members in call order, and the answers they give come from other public members that the
 * test sets beforehand. ScopedEnv puts the variable back when it goes out of scope.
 */
#pragma once

// Stand-ins for the parts that plug into the main frame, recording what the frame asks of them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

#include "player/app/frame_interfaces.h"

namespace halvio::test {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is read in the initializers, before the body overwrites it. Only the pointer
    // to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        // A variable that was set but empty is not the same as one that was unset, and old_ is
        // empty for both; had_ tells them apart.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class RecordingLecture : public ILectureCommands {
public:
    bool OpenLecture(const QString& path) override {
        // Only the path is recorded: open stays as it was, so a test that needs an open lecture
        // sets it itself.
        opened.push_back(path);
        return true;
    }
    void CloseLecture() override {
        ++closes;
        open = false;
    }
    bool IsLectureOpen() const override { return open; }
    double LectureVersion() const override { return version; }
    void Run(LectureCommand command) override { runs.push_back(command); }
    CommandState State(LectureCommand command) const override {
        // A command without an entry in states gets the default state; a test adds entries just
        // for the commands it wants to differ.
        auto it = states.find(command);
        return it == states.end() ? CommandState{true, std::nullopt} : it->second;
    }
    void GoToPage(int page) override { pagesChosen.push_back(page); }
    void OnSlider(SliderCode code) override { slider.push_back(code); }
    void SetSpeed(double rate) override { speeds.push_back(rate); }
    std::optional<int> ResumeOffer() const override { return offer; }
    void Resume() override { ++resumes; }
    void SeekBy(int deltaMs) override { seeks.push_back(deltaMs); }
    void SeekToPageStart() override { ++pageStarts; }

    bool open = false;
    double version = 1.15;
    std::map<LectureCommand, CommandState> states;
    std::vector<QString> opened;
    std::vector<LectureCommand> runs;
    std::vector<SliderCode> slider;
    std::vector<double> speeds;
    int closes = 0;
    std::vector<int> pagesChosen;
    std::optional<int> offer;
    int resumes = 0;
    std::vector<int> seeks;
    int pageStarts = 0;
};

class RecordingView : public IDisplayView {
public:
    void RepaintNow() override { ++repaints; }
    void Invalidate() override {}
    void InvalidateRows(int, const std::vector<int>&) override {}
    void UpdateScrollSizes() override { ++scrollUpdates; }
    void RecalcZoom() override { ++zoomRecalcs; }
    void SetZoomMode(int mode) override { zoomMode = mode; }
    int ZoomMode() const override { return zoomMode; }
    // Mode 0 reads as 100 percent and any other mode is itself the percentage, so 150 gives 150.
    int ZoomPercent() const override { return zoomMode == 0 ? 100 : zoomMode; }
    void ResetZoom() override {}
    void ScrollToObject(int, int) override {}
    void StopPageMedia(int) override {}
    void Print() override { ++prints; }
    void PrintPreview() override { ++previews; }

    int scrollUpdates = 0;
    int zoomRecalcs = 0;
    int zoomMode = 0;
    int repaints = 0;
    int prints = 0;
    int previews = 0;
};

class RecordingMemo : public IMemoPad {
public:
    bool PromptSaveMemo() override {
        ++prompts;
        // Set goOn to false beforehand to see what the caller does when the prompt returns false.
        return goOn;
    }
    void FocusEditor() override { ++focuses; }

    bool goOn = true;
    int prompts = 0;
    int focuses = 0;
};

}  // namespace halvio::test
