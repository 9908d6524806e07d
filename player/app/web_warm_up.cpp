/*
 * Turns the lecture's Flash and web rows and the current position into hook calls. Opening a
 * lecture fills two row lists; after that, each event handled here measures the real time to the
 * nearest row still ahead in either list and calls the hooks. No earlier answer is remembered, so
 * the same hook may run many times in a row.
 */
#include "player/app/web_warm_up.h"

#include <algorithm>

#include "player/engine/playback_engine.h"

namespace halvio {

CWebWarmUp::CWebWarmUp(const IEngineDocument& document, const CPlaybackEngine& engine, Hooks hooks)
    : document_(document), engine_(engine), hooks_(std::move(hooks)) {}

void CWebWarmUp::LectureOpened() {
    flashRows_.clear();
    webRows_.clear();
    for (int page = 0; page < document_.PageCount(); ++page)
        for (int row = 1; row < document_.RowCount(page); ++row) {
            if (!document_.RowEnabled(page, row)) continue;
            const ObjectKind kind = document_.RowKind(page, row);
            if (kind != ObjectKind::Flash && kind != ObjectKind::Web) continue;
            (kind == ObjectKind::Flash ? flashRows_ : webRows_)
                .push_back({page, row, CPlaybackEngine::ParseTime(document_.RowTime(page, row))});
        }
    Evaluate(engine_.position());
}

void CWebWarmUp::LectureClosed() {
    flashRows_.clear();
    webRows_.clear();
    if (hooks_.drop) hooks_.drop();
}

std::optional<int> CWebWarmUp::NextRowMs(const std::vector<Row>& rows, int page, int nextRow) {
    std::optional<int> next;
    // The smallest time wins, not the first match, so the rows need not be in time order.
    for (const Row& r : rows)
        if (r.page > page || (r.page == page && r.row >= nextRow)) next = std::min(next.value_or(r.ms), r.ms);
    return next;
}

void CWebWarmUp::OnEvent(const QString& event, const QJsonObject& fields) {
    if (event == QLatin1String("position"))
        Evaluate(fields.value(QStringLiteral("ms")).toInt());
    else if (event == QLatin1String("play") || event == QLatin1String("stop") ||
             event == QLatin1String("pause") || event == QLatin1String("end") ||
             event == QLatin1String("page"))
        Evaluate(engine_.position());
}

void CWebWarmUp::Evaluate(int positionMs) {
    const CPlaybackEngine::Flags& f = engine_.flags();
    // Standing still nothing is near: the page is made again when the lecture plays on.
    const bool moving = f.playing && !f.paused && engine_.lectureOpen();
    const auto near = [&](const std::vector<Row>& rows) {
        if (!moving) return false;
        const std::optional<int> next =
            NextRowMs(rows, std::max(engine_.currentPage(), 0), engine_.nextRow());
        // A row still ahead whose time has passed counts as zero away. With a row at 30000 and the
        // position at 12000, speed 2 leaves 9000 ms, which is near; speed 1 leaves 18000, which is
        // not.
        return next && std::max(0, *next - positionMs) / engine_.speed() <= kLeadMs;
    };
    const bool wanted = near(flashRows_);
    const bool web = near(webRows_);
    if ((wanted || web) && hooks_.profiles) hooks_.profiles(wanted, web);
    // A web row alone gets its profile but no prepared page, so drop runs then too.
    const std::function<void()>& hook = wanted ? hooks_.prepare : hooks_.drop;
    if (hook) hook();
}

}  // namespace halvio
