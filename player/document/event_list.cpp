/*
 * Keeps a page's rows and the objects they own. Each list takes a number when constructed, and
 * AddRow passes it to text objects.
 */
#include "player/document/event_list.h"

#include <atomic>
#include <cassert>

#include "player/document/text_object.h"

namespace halvio {

namespace {

// The first number is 1, and the atomic increment keeps numbers distinct across threads.
std::uint64_t NextPageId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

CEventList::CEventList() : pageId_(NextPageId()) {}

CDrawObject* CEventList::object(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(index)].object.get();
}

CEventList::Row& CEventList::AddRow(std::unique_ptr<CDrawObject> object, std::string time, bool enabled,
                                    std::string number, std::string event, std::string description) {
    assert(object);
    Row& r = rows_.emplace_back();
    r.number = std::move(number);
    r.time = std::move(time);
    r.event = std::move(event);
    r.description = std::move(description);
    r.enabled = enabled;
    r.object = std::move(object);
    // Read through r.object because the parameter was moved from. The cast relies on
    // ObjectKind::Text being used by CTextObject alone.
    if (r.object->kind() == ObjectKind::Text) static_cast<CTextObject&>(*r.object).SetPage(pageId_);
    return r;
}

}  // namespace halvio
