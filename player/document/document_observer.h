#pragma once

// How the document tells the windows about itself without knowing them: the main frame gives the
// page count to the page selector, the views repaint. Called on the thread that changes the
// document (the UI thread).

namespace halvio {

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // OpenPages has begun with this many pages (numbered from 1), before any page is read.
    virtual void PageCountChanged(int pageCount) = 0;
    // The document was emptied (ClearPages); views should update.
    virtual void DocumentCleared() = 0;
};

}  // namespace halvio
