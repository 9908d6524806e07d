/*
 * Runs CLectureIndex::Build on a worker thread and queues the result to the context object's
 * thread. Each build has its own pair of flags, shared with its thread, so an old build still sees
 * its stop after Start has made new flags.
 */
#include "player/search/index_builder.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace halvio {

void CIndexBuilder::Start(std::vector<CLectureIndex::Item> items, const QString& folder, QObject* context,
                          Done done) {
    // Must come first: assigning to a thread that is still joinable ends the program.
    Stop();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    finished_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([items = std::move(items), folder, stop = stop_, finished = finished_,
                           target = context, done = std::move(done)]() mutable {
        QElapsedTimer clock;
        clock.start();
        auto index = std::make_shared<CLectureIndex>();
        index->Build(items, folder, stop.get());
        const qint64 ms = clock.elapsed();
        finished->store(true);
        if (stop->load()) return;
        QMetaObject::invokeMethod(
            target,
            [stop, done = std::move(done), index = std::shared_ptr<const CLectureIndex>(std::move(index)),
             ms] {
                // Checked again, since Stop may come after the call was queued but before it runs.
                if (!stop->load()) done(index, ms);
            },
            Qt::QueuedConnection);
    });
}

void CIndexBuilder::Stop() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace halvio
