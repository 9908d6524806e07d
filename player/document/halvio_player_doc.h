#pragma once

// CHalvioPlayerDoc: the open lecture's pages. Per page (index = page number - 1) one event table
// and one page size record, in page order; the lecture folder and the page count. Everything is
// built by OpenPages when a lecture opens and destroyed by ClearPages when it closes. Knows no
// widgets: the page selector and the views hear of changes through a DocumentObserver.
//
// Reading never deletes files. The player deletes the page files after OpenPages (pageFiles()
// lists the ones that were read).

#include <QString>

#include <memory>
#include <vector>

#include "platform/message_sink.h"
#include "platform/paths.h"
#include "player/document/document_observer.h"
#include "player/document/event_list.h"
#include "player/document/lecture_state.h"

namespace halvio {

class CHalvioPlayerDoc {
public:
    // The scroll size of a page at 100 %, in page units.
    struct PageSizeRecord {
        int width = 0;
        int height = 0;
        friend bool operator==(const PageSizeRecord&, const PageSizeRecord&) = default;
    };

    CHalvioPlayerDoc() = default;
    CHalvioPlayerDoc(const CHalvioPlayerDoc&) = delete;
    CHalvioPlayerDoc& operator=(const CHalvioPlayerDoc&) = delete;

    // Not owned; may be null.
    void SetObserver(DocumentObserver* observer) { observer_ = observer; }
    // Makes the child windows of the objects OpenPages reads (null: none). Not owned.
    void SetChildWindowFactory(IChildWindowFactory* factory) { childWindows_ = factory; }

    // Reads page1.qvo ... page<pageCount>.qvo of the folder (names looked up without regard to
    // case) into one event table each, with the lecture's version for the object records, finds
    // the pictures the pages name, and makes each page's size record. The folder is listed once
    // for all of it. A page file that is missing or malformed leaves its table
    // empty or partly filled; its message goes to messages (null: message boxes). Pages already
    // held are dropped first. A negative pageCount counts as 0.
    void OpenPages(const QString& folder, int pageCount, const LectureState& lecture,
                   MessageSink* messages = nullptr);
    // Empties the document: no pages, no folder, the title "제목없음"; tells the observer.
    void ClearPages();
    // Closing the document clears its pages.
    void OnCloseDocument() { ClearPages(); }

    int pageCount() const { return pageCount_; }
    const QString& lectureFolder() const { return lectureFolder_; }
    // The lecture folder's last component; "제목없음" when there is none.
    QString title() const;

    // Page index (0-based) -> its table or size record; null beyond the lists.
    CEventList* eventList(int index) const;
    const PageSizeRecord* pageSize(int index) const;
    int eventListCount() const { return static_cast<int>(eventLists_.size()); }

    // The page files that were found and read, in page order.
    const std::vector<QString>& pageFiles() const { return pageFiles_; }

    // "page<n>.qvo": no leading zeros.
    static QString PageFileName(int page);
    // The lecture's page size, raised to the pixel size of the first background picture of the
    // table where that is larger (read from the picture file's header; later ones do not count).
    static PageSizeRecord MeasurePage(const CEventList& table, int pageWidth, int pageHeight,
                                      const QString& folder);
    static PageSizeRecord MeasurePage(const CEventList& table, int pageWidth, int pageHeight,
                                      FolderLookup& folder);

private:
    std::vector<PageSizeRecord> pageSizes_;
    std::vector<std::unique_ptr<CEventList>> eventLists_;
    int pageCount_ = 0;
    QString lectureFolder_;
    QString title_;
    std::vector<QString> pageFiles_;
    DocumentObserver* observer_ = nullptr;
    IChildWindowFactory* childWindows_ = nullptr;
};

}  // namespace halvio
