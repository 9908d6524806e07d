#pragma once

// CTextPictureBudget: the memory text boxes keep their pictures in, held within one budget for the
// process (256 MiB unless the setting display/textBudgetMiB says otherwise). A box reports what it
// holds after rendering; when that passes the budget, the pictures of other pages go first, the
// least recently drawn first, and they are rendered again when their page shows. Boxes of one
// page are drawn together, so they never push each other out: when a page's own pictures pass the
// budget, the largest of them are kept at a lower resolution, each with an equal share of what the
// smaller ones leave, and drawn scaled up. Used on the thread that draws (the UI thread).
//
// Time is held within a budget too: a drawing pass (one paint of the view, one thumbnail) renders
// pictures while it has time left, and a box met after that draws nothing in that pass: its
// picture is made by a later one, which the drawer asks for when the pass was cut short. Text
// limits (text_limits.h) bound what one box can cost, so that a pass ends within its time and
// one box's rendering past it (the first box of a pass always renders, so that a page comes
// whole in the end).

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdint>
#include <list>
#include <unordered_map>

namespace halvio {

class CTextObject;

class CTextPictureBudget {
public:
    static constexpr qint64 kDefaultBytes = qint64(256) << 20;
    // What one paint of the view spends on rendering text boxes: a fifth of a second keeps the
    // window answering while a page of many large boxes appears in steps.
    static constexpr qint64 kPaintMs = 200;

    // The process's budget, read from the settings at first use.
    static CTextPictureBudget& Instance();

    explicit CTextPictureBudget(qint64 bytes);
    CTextPictureBudget(const CTextPictureBudget&) = delete;
    CTextPictureBudget& operator=(const CTextPictureBudget&) = delete;

    qint64 budget() const { return budget_; }
    // A new budget applies from the next picture a box holds. At least one byte.
    void SetBudget(qint64 bytes);
    // What the boxes hold now, in bytes of picture.
    qint64 heldBytes() const { return held_; }

    // The box, on page (0: none), now holds bytes (0: nothing). Makes room as above; the box may
    // be told to reduce its picture, itself included.
    void Hold(CTextObject& box, std::uint64_t page, qint64 bytes);
    // The box would hold bytes, more than now, for a copy it can do without: true, and accounted,
    // when that fits once other pages have made room; false leaves the box as it was.
    bool Keep(CTextObject& box, qint64 bytes);
    // The box was drawn: its page's pictures are the last to go.
    void Touch(const CTextObject& box);
    // The box holds nothing any more (or is destroyed).
    void Release(const CTextObject& box);
    // The box moved to another page.
    void Regroup(const CTextObject& box, std::uint64_t page);

    // A drawing pass, for as long as it exists: boxes render while ms have not passed since it
    // began. Passes do not nest.
    class Pass {
    public:
        Pass(CTextPictureBudget& budget, qint64 ms);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        // Whether a box was left without its picture for want of time: draw again later.
        bool deferred() const { return budget_.deferred_; }

    private:
        CTextPictureBudget& budget_;
    };
    // Whether a box may render its picture now: always outside a pass, and for the first box of a
    // pass. A refusal is noted as the pass's deferral.
    bool MayRender();

private:
    struct Entry {
        CTextObject* box;
        std::uint64_t page;
        qint64 bytes;
    };
    using Entries = std::list<Entry>;  // least recently drawn first

    // Drops other pages' pictures until held_ + more fits, or none is left.
    void EvictOtherPages(std::uint64_t page, qint64 more);
    // Reduces the largest pictures of page until they fit the budget together.
    void ShareAmong(std::uint64_t page);

    qint64 budget_;
    qint64 held_ = 0;
    qint64 passMs_ = -1;  // -1: no pass
    QElapsedTimer passClock_;
    bool deferred_ = false;
    bool renderedInPass_ = false;
    Entries entries_;
    std::unordered_map<const CTextObject*, Entries::iterator> index_;
};

}  // namespace halvio
