#pragma once

// Command and control identifiers of the main frame. The numbers are the ones the lecture tools and
// the old resource files use; each QAction carries its number as data.

namespace halvio {

constexpr int kIdFileNew = 57600;
constexpr int kIdFileOpen = 57601;
constexpr int kIdFilePrintSetup = 57606;
constexpr int kIdFilePrint = 57607;
constexpr int kIdFilePrintPreview = 57609;
constexpr int kIdAppAbout = 57664;
constexpr int kIdViewToolBar = 59392;
constexpr int kIdViewStatusBar = 59393;

constexpr int kIdMemo = 32774;
constexpr int kIdPlay = 32775;
constexpr int kIdStop = 32776;
constexpr int kIdPause = 32784;
constexpr int kIdCloseLecture = 32798;
constexpr int kIdContents = 32799;
constexpr int kIdViewPlaybackBar = 32801;
constexpr int kIdContinue = 32803;
constexpr int kIdPreviousPage = 32805;
constexpr int kIdNextPage = 32806;
constexpr int kIdPageBarBlank = 32809;  // the page tool bar's first button: no command, always disabled
constexpr int kIdViewPageBar = 32810;
constexpr int kIdExit = 32815;
constexpr int kIdZoomFixed = 32818;
constexpr int kIdZoomFit = 32819;

// Commands of the player's own, beyond the lecture tools' numbers.
constexpr int kIdResume = 32840;
constexpr int kIdSeekBack = 32841;
constexpr int kIdSeekAhead = 32842;
constexpr int kIdPageStart = 32843;
constexpr int kIdShortcuts = 32844;
// Searching the lecture and its bookmarks.
constexpr int kIdFind = 32860;
constexpr int kIdFindNext = 32861;
constexpr int kIdFindPrevious = 32862;
constexpr int kIdBookmark = 32863;
// The zoom steps and the whole-page fit beside the fixed and fitted zooms.
constexpr int kIdZoomFitPage = 32880;
constexpr int kIdZoomIn = 32881;
constexpr int kIdZoomOut = 32882;
constexpr int kIdZoomStepFirst = 32883;  // one id per step of CDisplayModel::kZoomSteps, in order
constexpr int kIdMemoStamp = 32845;
constexpr int kIdExportNotes = 32846;

// Controls placed on the bars.
constexpr int kIdPositionSlider = 61448;
constexpr int kIdTimeText = 61449;
constexpr int kIdPageSelector = 61451;
constexpr int kIdZoomPane = 61452;

}  // namespace halvio
