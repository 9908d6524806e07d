#pragma once

// When the web engine starts and its Flash page is prepared: shortly before the walk meets a Flash
// or web row, and at no other time. The engine's profiles start its processes and threads, and a
// prepared page costs a running renderer (its script player, audio and polling threads), so they
// are made only when such a row is at most LeadMs of real time away. The page is let go as soon as
// the lecture stands still or moves away from the row; the Flash window takes it over when the row
// fires, and its renderer ends with that window. The profiles stay once made.
//
// It follows the engine through the events the trace sees (OnEvent). UI thread only.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "player/engine/engine_interfaces.h"

namespace halvio {

class CPlaybackEngine;

class CWebWarmUp {
public:
    // Real time ahead of a Flash row at which its page starts to be prepared: a cold start of the
    // renderer and the SWF player's module takes a few seconds on a slow, busy machine.
    static constexpr int kLeadMs = 10000;

    struct Hooks {
        std::function<void()> prepare;  // a Flash page should be ready (cheap when one is)
        std::function<void()> drop;     // no page is wanted now (cheap when none waits)
        // The profile for Flash rows, web rows or both should exist (cheap when they do).
        std::function<void(bool flash, bool web)> profiles;
    };
    // Both outlive it.
    CWebWarmUp(const IEngineDocument& document, const CPlaybackEngine& engine, Hooks hooks);

    // The open lecture's Flash and web rows are read now; an empty or closed lecture has none.
    void LectureOpened();
    void LectureClosed();
    // An engine event (name and fields as traced).
    void OnEvent(const QString& event, const QJsonObject& fields);

    // A Flash or web row of the lecture: its page, row and time.
    struct Row {
        int page = 0;
        int row = 0;
        int ms = 0;
    };
    // The time of the first of these rows the walk will still meet: rows of the current page from the
    // walk's next row on, and every row of a later page. Empty when none is left.
    static std::optional<int> NextRowMs(const std::vector<Row>& rows, int page, int nextRow);

private:
    void Evaluate(int positionMs);

    const IEngineDocument& document_;
    const CPlaybackEngine& engine_;
    Hooks hooks_;
    std::vector<Row> flashRows_;
    std::vector<Row> webRows_;
};

}  // namespace halvio
