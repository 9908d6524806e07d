/*
 * Keeps a running total of picture bytes over a list in drawing order, with a hash index from each
 * box to its list node. Hold and Keep change the total and, when it passes the budget, call back
 * into boxes to drop or reduce their pictures. List, index and total must change together, as
 * eviction trusts all three. Separately, Pass arms a clock that MayRender consults before a box
 * renders.
 */
#include "player/document/text_picture_budget.h"

#include <algorithm>
#include <vector>

#include "platform/settings.h"
#include "player/document/text_object.h"

namespace halvio {

CTextPictureBudget& CTextPictureBudget::Instance() {
    // Never destroyed: text boxes that outlive static destruction still release into it.
    static CTextPictureBudget* const budget = new CTextPictureBudget([] {
        // Widened before the shift, since 2048 MiB would already overflow an int; zero or a
        // negative setting gives the default.
        const int mib = Settings::Load().textBudgetMiB;
        return mib > 0 ? qint64(mib) << 20 : kDefaultBytes;
    }());
    return *budget;
}

CTextPictureBudget::CTextPictureBudget(qint64 bytes) { SetBudget(bytes); }

void CTextPictureBudget::SetBudget(qint64 bytes) { budget_ = std::max<qint64>(bytes, 1); }

void CTextPictureBudget::Hold(CTextObject& box, std::uint64_t page, qint64 bytes) {
    if (bytes <= 0) {
        Release(box);
        return;
    }
    auto found = index_.find(&box);
    if (found == index_.end()) {
        found = index_.emplace(&box, entries_.insert(entries_.end(), Entry{&box, page, 0})).first;
    } else {
        // Splicing relinks the node without invalidating the iterator kept in index_.
        entries_.splice(entries_.end(), entries_, found->second);
        found->second->page = page;
    }
    // Only the difference is added: a box going from 30 to 50 bytes adds 20, and a new entry,
    // starting at 0, adds its full size.
    held_ += bytes - found->second->bytes;
    found->second->bytes = bytes;
    if (held_ <= budget_) return;
    EvictOtherPages(page, 0);
    if (held_ > budget_) ShareAmong(page);
}

bool CTextPictureBudget::Keep(CTextObject& box, qint64 bytes) {
    const auto found = index_.find(&box);
    if (found == index_.end()) return false;
    Entry& entry = *found->second;
    const qint64 more = bytes - entry.bytes;
    // Room made here is not given back: a refusal can still have cost other pages their pictures.
    // Shrinking skips both checks and succeeds.
    if (more > 0 && held_ + more > budget_) EvictOtherPages(entry.page, more);
    if (more > 0 && held_ + more > budget_) return false;
    held_ += more;
    entry.bytes = bytes;
    return true;
}

void CTextPictureBudget::Touch(const CTextObject& box) {
    const auto found = index_.find(&box);
    if (found != index_.end()) entries_.splice(entries_.end(), entries_, found->second);
}

void CTextPictureBudget::Release(const CTextObject& box) {
    const auto found = index_.find(&box);
    if (found == index_.end()) return;
    held_ -= found->second->bytes;
    entries_.erase(found->second);
    index_.erase(found);
}

void CTextPictureBudget::Regroup(const CTextObject& box, std::uint64_t page) {
    const auto found = index_.find(&box);
    if (found != index_.end()) found->second->page = page;
}

CTextPictureBudget::Pass::Pass(CTextPictureBudget& budget, qint64 ms) : budget_(budget) {
    // Clamped because a negative value means no pass; with 0 only the first box renders.
    budget_.passMs_ = std::max<qint64>(ms, 0);
    budget_.deferred_ = false;
    budget_.renderedInPass_ = false;
    budget_.passClock_.start();
}

CTextPictureBudget::Pass::~Pass() { budget_.passMs_ = -1; }

bool CTextPictureBudget::MayRender() {
    // The first box of a pass renders whatever the time: drawing the boxes already rendered may
    // take the whole pass, and the page must still come whole in the end.
    if (passMs_ < 0 || !renderedInPass_ || passClock_.elapsed() < passMs_) {
        renderedInPass_ = true;
        return true;
    }
    deferred_ = true;
    return false;
}

void CTextPictureBudget::EvictOtherPages(std::uint64_t page, qint64 more) {
    for (auto it = entries_.begin(); it != entries_.end() && held_ + more > budget_;) {
        if (it->page == page) {
            ++it;
            continue;
        }
        CTextObject* box = it->box;
        held_ -= it->bytes;
        index_.erase(box);
        it = entries_.erase(it);
        // Called last, when the entry is already gone and the iterator advanced, so a Release from
        // inside it would find nothing to subtract twice.
        box->DropPicture();
    }
}

void CTextPictureBudget::ShareAmong(std::uint64_t page) {
    std::vector<Entry*> mine;
    qint64 others = 0;
    for (Entry& e : entries_) {
        if (e.page == page)
            mine.push_back(&e);
        else
            others += e.bytes;
    }
    std::sort(mine.begin(), mine.end(), [](const Entry* a, const Entry* b) { return a->bytes < b->bytes; });
    // The level under which every picture is kept whole: the smaller ones are, the rest share
    // what they leave equally.
    qint64 left = std::max<qint64>(budget_ - others, 0);
    std::size_t whole = 0;
    // With 100 bytes left and sizes 10, 50 and 80, 10 fits under 33 and leaves 90; 50 exceeds 45,
    // so the last two get 45 each. The ascending sort lets the loop stop at the first that does
    // not fit.
    while (whole < mine.size() && mine[whole]->bytes <= left / qint64(mine.size() - whole))
        left -= mine[whole++]->bytes;
    if (whole == mine.size()) return;
    const qint64 share = left / qint64(mine.size() - whole);
    for (std::size_t i = whole; i < mine.size(); ++i) {
        Entry& e = *mine[i];
        CTextObject* box = e.box;
        const qint64 now = box->ReducePicture(share);
        // Accounts for the size the box reports, which need not equal the share.
        held_ += now - e.bytes;
        e.bytes = now;
        if (now <= 0) {
            entries_.erase(index_.at(box));
            index_.erase(box);
        }
    }
}

}  // namespace halvio
