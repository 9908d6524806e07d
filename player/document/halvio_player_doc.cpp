/*
 * Builds and holds the per-page state of a lecture. OpenPages drops the old pages, then for each
 * page reads a table, resolves its pictures and measures it, sharing one FolderLookup across all
 * these steps. Tables and sizes are pushed together, so one index serves both lists. Calling
 * eventList or pageSize with an index outside them gives null.
 */
#include "player/document/halvio_player_doc.h"

#include <QImageReader>

#include <algorithm>

#include "platform/codepage.h"
#include "player/document/image_object.h"
#include "player/document/page_reader.h"

namespace halvio {

QString CHalvioPlayerDoc::title() const { return title_.isEmpty() ? QStringLiteral("제목없음") : title_; }

CEventList* CHalvioPlayerDoc::eventList(int index) const {
    if (index < 0 || index >= eventListCount()) return nullptr;
    return eventLists_[static_cast<std::size_t>(index)].get();
}

const CHalvioPlayerDoc::PageSizeRecord* CHalvioPlayerDoc::pageSize(int index) const {
    if (index < 0 || index >= static_cast<int>(pageSizes_.size())) return nullptr;
    return &pageSizes_[static_cast<std::size_t>(index)];
}

QString CHalvioPlayerDoc::PageFileName(int page) { return QStringLiteral("page%1.qvo").arg(page); }

CHalvioPlayerDoc::PageSizeRecord CHalvioPlayerDoc::MeasurePage(const CEventList& table, int pageWidth,
                                                               int pageHeight, const QString& folder) {
    FolderLookup lookup(folder);
    return MeasurePage(table, pageWidth, pageHeight, lookup);
}

CHalvioPlayerDoc::PageSizeRecord CHalvioPlayerDoc::MeasurePage(const CEventList& table, int pageWidth,
                                                               int pageHeight, FolderLookup& folder) {
    PageSizeRecord size{pageWidth, pageHeight};
    const auto& rows = table.rows();
    // Rows are searched in table order, and the search stops at the first background, even if its
    // file turns out to be missing or unreadable.
    const auto back = std::find_if(rows.begin(), rows.end(), [](const CEventList::Row& r) {
        return r.object->kind() == ObjectKind::BackImage;
    });
    if (back == rows.end()) return size;
    const QString path = folder.Resolve(Cp949ToQString(back->object->record().fileName));
    if (path.isEmpty()) return size;
    // The header is enough for the size; the picture itself is decoded when drawn.
    const QSize pixels = QImageReader(path).size();
    if (pixels.isValid()) {
        // Each axis is raised on its own: an 800 x 600 page with a 1024 x 500 picture becomes 1024
        // x 600.
        size.width = std::max(size.width, pixels.width());
        size.height = std::max(size.height, pixels.height());
    }
    return size;
}

void CHalvioPlayerDoc::OpenPages(const QString& folder, int pageCount, const LectureState& lecture,
                                 MessageSink* messages) {
    eventLists_.clear();
    pageSizes_.clear();
    pageFiles_.clear();
    // Clamped before the casts to size_t below, where -1 would turn into an enormous reserve.
    pageCount = std::max(pageCount, 0);
    lectureFolder_ = folder;
    pageCount_ = pageCount;
    // Without a slash lastIndexOf gives -1 and the whole name is kept. "a/b" gives "b"; "a/b/"
    // gives an empty title, which title() replaces.
    title_ = folder.mid(folder.lastIndexOf('/') + 1);
    // The observer hears the count while the lists are still empty, so eventList and pageSize
    // return null if it asks during this call.
    if (observer_) observer_->PageCountChanged(pageCount);

    const LoadContext ctx{lecture.version, folder, messages, childWindows_};
    FolderLookup lookup(folder);
    eventLists_.reserve(static_cast<std::size_t>(pageCount));
    pageSizes_.reserve(static_cast<std::size_t>(pageCount));
    for (int page = 1; page <= pageCount; ++page) {
        auto table = std::make_unique<CEventList>();
        const QString name = PageFileName(page);
        QString path = lookup.Resolve(name);
        const bool found = !path.isEmpty();
        if (!found) path = folder + '/' + name;
        CPageReader reader(path, *table);
        // A page that fails still gets its table and size below, which keeps index = page - 1.
        // Only pageFiles_ skips it, so positions there need not match page indexes.
        if (reader.Load(ctx) && found) pageFiles_.push_back(path);
        // The reader only keeps the names; they are found here, in the listings of this lecture.
        for (const CEventList::Row& row : table->rows())
            if (auto* picture = dynamic_cast<CImageObject*>(row.object.get())) picture->LoadPicture(lookup);
        // Measured before the table is moved into the list, since the move leaves the local
        // pointer null.
        pageSizes_.push_back(MeasurePage(*table, lecture.pageWidth, lecture.pageHeight, lookup));
        eventLists_.push_back(std::move(table));
    }
}

void CHalvioPlayerDoc::ClearPages() {
    pageCount_ = 0;
    lectureFolder_.clear();
    eventLists_.clear();
    pageSizes_.clear();
    pageFiles_.clear();
    title_.clear();
    // Told last, when the pages are already gone. The observer and the window factory stay set for
    // the next OpenPages.
    if (observer_) observer_->DocumentCleared();
}

}  // namespace halvio
