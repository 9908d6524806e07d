#pragma once

// Builds a lecture's index on a thread of its own, so that opening a lecture waits for none of
// it. The items are copied on the caller's thread; the index comes back on the thread of the
// receiver's context object. Starting again or destroying the builder stops the build under way
// and waits for its thread, whose index is then never delivered.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "player/search/lecture_index.h"

namespace halvio {

class CIndexBuilder {
public:
    using Done = std::function<void(std::shared_ptr<const CLectureIndex> index, qint64 ms)>;

    CIndexBuilder() = default;
    ~CIndexBuilder() { Stop(); }
    CIndexBuilder(const CIndexBuilder&) = delete;
    CIndexBuilder& operator=(const CIndexBuilder&) = delete;

    // done runs on context's thread once the index is built. context must outlive the builder.
    void Start(std::vector<CLectureIndex::Item> items, const QString& folder, QObject* context, Done done);
    // Stops the build under way and waits for its thread.
    void Stop();
    bool running() const { return thread_.joinable() && !finished_->load(); }

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace halvio
