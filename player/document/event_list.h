#pragma once

// CEventList: one page's event table. Each row is a timed event with four display texts (CP949
// bytes as stored), an enabled flag and the page object it shows, which the table owns. Row 0 of a
// page is the page's own record (kind 6) and never fires. Rows are in authoring order, which is
// also the drawing order and the firing order. Every row has an object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/document/draw_object.h"

namespace halvio {

class CEventList {
public:
    struct Row {
        std::string number;       // "번호", for display only
        std::string time;         // "시간": HH:MM:SS.t, compared as bytes with the play clock text
        std::string event;        // "이벤트", for display only
        std::string description;  // "설명", for display only
        bool enabled = true;      // only enabled rows are drawn, clicked or fired
        std::unique_ptr<CDrawObject> object;  // never null
    };

    CEventList();
    CEventList(const CEventList&) = delete;
    CEventList& operator=(const CEventList&) = delete;
    CEventList(CEventList&&) = default;
    CEventList& operator=(CEventList&&) = default;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    Row& row(int index) { return rows_[static_cast<std::size_t>(index)]; }
    const std::vector<Row>& rows() const { return rows_; }

    // The object of row index, or null when there is no such row.
    CDrawObject* object(int index) const;

    // Appends a row; the object must not be null. A text box joins this page (CTextObject::SetPage).
    Row& AddRow(std::unique_ptr<CDrawObject> object, std::string time, bool enabled = true,
                std::string number = {}, std::string event = {}, std::string description = {});
    void Reserve(std::size_t rows) { rows_.reserve(rows); }
    // Destroys every row with its object.
    void Clear() { rows_.clear(); }

    // The page version of the file the rows were read from (0 when none was read).
    double pageVersion() const { return pageVersion_; }
    void SetPageVersion(double version) { pageVersion_ = version; }

    // Tells this table's page from every other in the process (a moved table keeps it).
    std::uint64_t pageId() const { return pageId_; }

private:
    std::uint64_t pageId_;
    std::vector<Row> rows_;
    double pageVersion_ = 0;
};

}  // namespace halvio
