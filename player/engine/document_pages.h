/*
 * Answers the engine's questions about pages and rows straight from the document it refers to,
 * which must outlive it; no copy is kept, so the answers follow pages being loaded or cleared.
 */
#pragma once

// The engine's view of the open document's pages.

#include "player/document/halvio_player_doc.h"
#include "player/engine/engine_interfaces.h"

namespace halvio {

class CDocumentPages : public IEngineDocument {
public:
    explicit CDocumentPages(const CHalvioPlayerDoc& doc) : doc_(doc) {}

    int PageCount() const override { return doc_.eventListCount(); }
    int RowCount(int page) const override {
        const CEventList* list = doc_.eventList(page);
        return list ? list->rowCount() : 0;
    }
    // The page and row must exist: RowCount alone tests for a missing event list.
    const std::string& RowTime(int page, int row) const override {
        return doc_.eventList(page)->row(row).time;
    }
    bool RowEnabled(int page, int row) const override { return doc_.eventList(page)->row(row).enabled; }
    ObjectKind RowKind(int page, int row) const override {
        return doc_.eventList(page)->row(row).object->kind();
    }

private:
    const CHalvioPlayerDoc& doc_;
};

}  // namespace halvio
