#pragma once

// Finding things in the open lecture: the word index, built on its own thread when a lecture
// opens; the search pane (Ctrl+F, 찾기 in the 보기 menu) that searches as the student types, seeks
// to a hit's row (Enter, a double click, F3 and Shift+F3) and marks the hit on its page until the
// next click or page change; and the bookmarks (Ctrl+B), kept per lecture in the bookmark store,
// listed in the pane's second tab, a click seeking there; and the pages drawn small on its third,
// a click going to the page's start. UI thread only.
//
// Trace events: search {query, hits, ms}, searchJump {page, row, position}, bookmark {position,
// page}; pages are 1-based.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

#include "player/app/bookmark_store.h"
#include "player/search/index_builder.h"
#include "player/search/lecture_index.h"

class QAction;
class QJsonObject;

namespace halvio {

class CLectureController;
class CMainFrame;
class CQVDisplayFormView;
class CSearchPane;
class Trace;

class CSearchFeature : public QObject {
    Q_OBJECT
public:
    // None of the pointers is owned; all outlive the feature. trace may be null. The pane becomes
    // the frame's dock widget; the actions become the frame's and join its 보기 menu.
    CSearchFeature(CMainFrame* frame, CLectureController* controller, CQVDisplayFormView* view, Trace* trace,
                   const QString& bookmarkStore = CBookmarkStore::DefaultFilePath());
    ~CSearchFeature() override;

    CSearchPane* pane() const { return pane_; }
    QAction* findAction() const { return find_; }
    QAction* bookmarkAction() const { return bookmark_; }

    // The open lecture's index; null before it is built.
    const std::shared_ptr<const CLectureIndex>& index() const { return index_; }
    const std::vector<CLectureIndex::Hit>& hits() const { return hits_; }
    // What the pane's box holds is searched; the list shows the hits.
    void Search(const QString& query);
    // Seeks to the row of the hit at row of the list and marks it on its page.
    void JumpToHit(int row);
    // The next (step 1) or previous (-1) hit after the one chosen last, round the list.
    void StepHit(int step);

    // Marks the moment the lecture stands at, named after its page's contents title and the time,
    // and starts editing the name in the list.
    void AddBookmark();
    void GoToBookmark(int row);
    const std::vector<Bookmark>& bookmarks() const { return bookmarks_; }

    // The hit marked on the page (page units), and its page; empty when none is.
    QRect markedRect() const { return marked_ ? markedRect_ : QRect(); }
    int markedPage() const { return marked_ ? markedPage_ : -1; }

signals:
    void indexReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Marker;

    void CreateActions();
    void LectureOpened(bool opened, const QString& path);
    void LectureClosing();
    void OnEvent(const QString& event, const QJsonObject& fields);
    void ShowHits(qint64 ms);
    void FillBookmarks();
    void SeekTo(int ms, int page);
    QString PageTitle(int page) const;
    int CurrentPosition() const;
    void Mark(int page, const QRect& rect);
    void ClearMark();
    void PlaceMarker();
    void UpdateActions();
    void TraceEvent(const QString& event, const QJsonObject& fields) const;

    CMainFrame* frame_;
    CLectureController* controller_;
    CQVDisplayFormView* view_;
    Trace* trace_;
    CSearchPane* pane_;
    QAction* find_ = nullptr;
    QAction* next_ = nullptr;
    QAction* previous_ = nullptr;
    QAction* bookmark_ = nullptr;

    CIndexBuilder builder_;
    std::shared_ptr<const CLectureIndex> index_;
    std::vector<CLectureIndex::Hit> hits_;
    int currentHit_ = -1;

    CBookmarkStore store_;
    QString lectureKey_;
    std::vector<Bookmark> bookmarks_;

    bool marked_ = false;
    int markedPage_ = -1;
    QRect markedRect_;
    QPointer<Marker> marker_;
};

}  // namespace halvio
