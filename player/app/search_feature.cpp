/*
 * Ties the search pane to the open lecture: the index, the hit list, the mark on the page and the
 * bookmarks. Opening a lecture starts an index build and loads its bookmarks; when the index
 * arrives, the text already in the box is searched again. A chosen hit runs through JumpToHit,
 * which seeks, traces and then marks. Hits refer to entries of index_, and list rows are used
 * directly as positions in hits_ and bookmarks_, so each list and its vector must be refilled
 * together. Closing the lecture empties all of this state.
 */
#include "player/app/search_feature.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

#include "platform/codepage.h"
#include "player/app/command_ids.h"
#include "player/app/lecture_controller.h"
#include "player/app/main_frame.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/resume_store.h"
#include "player/app/search_pane.h"
#include "player/app/thumbnail_strip.h"
#include "player/app/trace.h"
#include "player/display/qv_display_form_view.h"
#include "player/document/play_clock.h"

namespace halvio {

namespace {

// Characters each side of a hit in the list.
constexpr int kContextChars = 24;

// The contents entry a page belongs to: the last one, depth first, that leads to it or to a page
// before it.
const ContentsEntry* ChapterOf(const std::vector<ContentsEntry>& entries, int page,
                               const ContentsEntry* best) {
    // best is passed down into the children and handed back, so one running candidate serves the
    // whole tree. On equal pages the later entry wins: with a chapter at 1, one at 5, its child
    // also at 5 and one at 9, page 7 gives the child. Null comes back when every entry starts
    // after the page.
    for (const ContentsEntry& e : entries) {
        if (e.page <= page && (!best || e.page >= best->page)) best = &e;
        best = ChapterOf(e.children, page, best);
    }
    return best;
}

}  // namespace

// The frame drawn round a hit on the page: it lies over the view and lets every click through.
class CSearchFeature::Marker : public QWidget {
public:
    explicit Marker(QWidget* parent) : QWidget(parent) {
        // The press must reach the viewport below, where the event filter takes it as the sign to
        // remove the mark.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the page shows through the fill, whose alpha is 60 of
        // 255.
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("searchHitMarker");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 220, 0, 60));
        p.setPen(QPen(QColor(255, 140, 0), 2));
        // Drawn one pixel in, so that the pen, two pixels wide and centred on the outline, is not
        // cut off at the widget's edge.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

CSearchFeature::CSearchFeature(CMainFrame* frame, CLectureController* controller, CQVDisplayFormView* view,
                               Trace* trace, const QString& bookmarkStore)
    : frame_(frame), controller_(controller), view_(view), trace_(trace), store_(bookmarkStore) {
    pane_ = new CSearchPane(frame_);
    frame_->addDockWidget(Qt::RightDockWidgetArea, pane_);
    // Below the lecture panel, in the same column.
    if (QDockWidget* panel = frame_->panelBar()) frame_->splitDockWidget(panel, pane_, Qt::Vertical);
    pane_->hide();
    CreateActions();

    connect(pane_->queryBox(), &QLineEdit::textChanged, this, &CSearchFeature::Search);
    connect(pane_, &CSearchPane::hitActivated, this, &CSearchFeature::JumpToHit);
    connect(pane_, &CSearchPane::bookmarkActivated, this, &CSearchFeature::GoToBookmark);
    connect(pane_, &CSearchPane::bookmarkRenamed, this, [this](int row, const QString& name) {
        // Any change to an item can arrive here, so an unchanged name is dropped before it reaches
        // the store. The list is not refilled: this runs inside its own itemChanged signal, and
        // clearing it would delete the item still being handled.
        if (row < 0 || row >= int(bookmarks_.size()) || bookmarks_[size_t(row)].name == name) return;
        store_.Rename(lectureKey_, row, name);
        bookmarks_ = store_.List(lectureKey_);
    });
    connect(pane_->thumbnailStrip(), &CThumbnailStrip::pageChosen, this, [this](int page) {
        if (controller_->IsLectureOpen()) controller_->GoToPage(page);
    });
    connect(pane_, &CSearchPane::bookmarkDeleted, this, [this](int row) {
        store_.Remove(lectureKey_, row);
        bookmarks_ = store_.List(lectureKey_);
        FillBookmarks();
    });

    // These hooks capture a bare this, unlike the event listener below, so the destructor has to
    // replace them with empty ones.
    controller_->SetLectureHooks({[this](bool opened, const QString& path) { LectureOpened(opened, path); },
                                  [this] { LectureClosing(); }});
    // The controller keeps its listeners for its whole life, which may be longer than this one's.
    controller_->AddEventListener(
        [self = QPointer<CSearchFeature>(this)](const QString& event, const QJsonObject& fields) {
            if (self) self->OnEvent(event, fields);
        });
    if (view_) {
        // The marker is placed in viewport coordinates, so it must be placed again on every scroll
        // or resize; the filter also sees the clicks that remove it.
        view_->viewport()->installEventFilter(this);
        for (QScrollBar* bar : {view_->horizontalScrollBar(), view_->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, &CSearchFeature::PlaceMarker);
    }
    ShowHits(0);
}

CSearchFeature::~CSearchFeature() {
    // The build's callback uses this, so the builder is stopped before any member goes away.
    builder_.Stop();
    controller_->SetLectureHooks({});
}

void CSearchFeature::CreateActions() {
    // The command id is kept both as the action's data and, in decimal, as its object name. The
    // part of the text after the tab is what a menu shows in its shortcut column; the working keys
    // are those set by setShortcuts.
    auto make = [this](int id, const QString& text, const QString& tip, QList<QKeySequence> keys) {
        auto* a = new QAction(text, frame_);
        a->setData(id);
        a->setObjectName(QString::number(id));
        a->setStatusTip(tip);
        a->setShortcuts(keys);
        frame_->addAction(a);  // the keys work wherever the focus is in the window
        return a;
    };
    find_ = make(kIdFind, QStringLiteral("찾기(&F)...\tCtrl+F"),
                 QStringLiteral("강의의 모든 글에서 찾습니다"), {QKeySequence(Qt::CTRL | Qt::Key_F)});
    next_ = make(kIdFindNext, QStringLiteral("다음 찾기\tF3"), QStringLiteral("다음 찾은 곳으로 갑니다"),
                 {QKeySequence(Qt::Key_F3)});
    previous_ = make(kIdFindPrevious, QStringLiteral("이전 찾기\tShift+F3"),
                     QStringLiteral("이전 찾은 곳으로 갑니다"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    bookmark_ = make(kIdBookmark, QStringLiteral("책갈피 추가(&B)\tCtrl+B"),
                     QStringLiteral("지금 이곳을 책갈피로 남깁니다"), {QKeySequence(Qt::CTRL | Qt::Key_B)});
    connect(find_, &QAction::triggered, pane_, &CSearchPane::FocusQuery);
    connect(next_, &QAction::triggered, this, [this] { StepHit(1); });
    connect(previous_, &QAction::triggered, this, [this] { StepHit(-1); });
    connect(bookmark_, &QAction::triggered, this, &CSearchFeature::AddBookmark);
    // The view menu is found by the start of its title, and only the first match gets the actions.
    // If none matches, the keys still work, since the frame already holds the actions.
    for (QAction* menu : frame_->menuBar()->actions()) {
        if (!menu->menu() || !menu->text().startsWith(QStringLiteral("보기"))) continue;
        menu->menu()->addSeparator();
        menu->menu()->addActions({find_, next_, previous_, bookmark_});
        // Refreshed whenever the menu opens, so it shows the controller's state at that moment.
        connect(menu->menu(), &QMenu::aboutToShow, this, &CSearchFeature::UpdateActions);
        break;
    }
    UpdateActions();
}

// A disabled action ignores its key as well, so F3 does nothing while there are no hits. Finding
// stays enabled even without a lecture; the status line then tells the student to open one.
void CSearchFeature::UpdateActions() {
    const bool open = controller_->IsLectureOpen();
    next_->setEnabled(!hits_.empty());
    previous_->setEnabled(!hits_.empty());
    bookmark_->setEnabled(open && !lectureKey_.isEmpty());
}

void CSearchFeature::TraceEvent(const QString& event, const QJsonObject& fields) const {
    if (trace_) trace_->Write(event, fields);
}

// --- the index -----------------------------------------------------------------------------------

void CSearchFeature::LectureOpened(bool opened, const QString& path) {
    // A failed opening changes nothing here.
    if (!opened) return;
    // Copied here, read there: the document stays the UI thread's.
    builder_.Start(CLectureIndex::Collect(controller_->document(), controller_->contents()),
                   controller_->session().lectureFolder(), this,
                   [this](std::shared_ptr<const CLectureIndex> index, qint64) {
                       // Text typed while the index was being built found nothing, so it is
                       // searched now. Search also replaces hits_, whose entries must belong to
                       // the new index, before indexReady goes out.
                       index_ = std::move(index);
                       Search(pane_->queryBox()->text());
                       emit indexReady();
                   });
    const LectureState& state = controller_->session().state();
    // The thumbnail model gets a pointer to the controller's document, which is why LectureClosing
    // clears the model.
    pane_->thumbnailStrip()->thumbnails()->SetDocument(&controller_->document(), state.pageWidth,
                                                       state.pageHeight);
    lectureKey_ = CResumeStore::LectureKey(path);
    bookmarks_ = store_.List(lectureKey_);
    FillBookmarks();
    ShowHits(0);
    UpdateActions();
}

void CSearchFeature::LectureClosing() {
    // A build still under way belongs to the lecture being closed, so it is stopped before index_
    // is dropped.
    builder_.Stop();
    pane_->thumbnailStrip()->thumbnails()->Clear();
    index_.reset();
    hits_.clear();
    currentHit_ = -1;
    lectureKey_.clear();
    bookmarks_.clear();
    ClearMark();
    FillBookmarks();
    ShowHits(0);
    UpdateActions();
}

// --- searching -----------------------------------------------------------------------------------

void CSearchFeature::Search(const QString& query) {
    QElapsedTimer clock;
    clock.start();
    // The old hits go first, whatever the query: an empty box or a missing index leaves an empty
    // list, and F3 starts afresh after each change of the text.
    hits_.clear();
    currentHit_ = -1;
    const CSearchQuery q(query);
    if (index_ && !q.isEmpty()) hits_ = index_->Find(q);
    // Read before the list is filled, so the time shown and traced is that of the search alone.
    const qint64 ms = clock.elapsed();
    ShowHits(ms);
    if (index_ && !q.isEmpty())
        TraceEvent("search", {{"query", query}, {"hits", int(hits_.size())}, {"ms", ms}});
    UpdateActions();
}

void CSearchFeature::ShowHits(qint64 ms) {
    QListWidget* list = pane_->hitList();
    // Updates are held back while the list is rebuilt, so it is painted once and not for each row.
    list->setUpdatesEnabled(false);
    list->clear();
    if (index_) {
        for (const CLectureIndex::Hit& hit : hits_) {
            const CLectureIndex::Place& p = index_->place(hit.entry);
            // Context sets this to where the hit begins inside the returned excerpt; HitLine needs
            // it to put the right characters in bold.
            qsizetype at = 0;
            const QString context = index_->Context(hit, kContextChars, &at);
            const QString time = CPlaybackToolBar::ClockText(p.timeMs / 1000);
            auto* item =
                new QListWidgetItem(CSearchPane::HitLine(p.page + 1, time, context, at, hit.length), list);
            item->setToolTip(index_->text(hit.entry).left(500).toString());
        }
    }
    list->setUpdatesEnabled(true);
    QString status;
    if (!controller_->IsLectureOpen())
        status = QStringLiteral("강의를 열면 찾을 수 있습니다");
    else if (!index_)
        status = QStringLiteral("찾아보기를 준비하고 있습니다...");
    else if (!pane_->queryBox()->text().trimmed().isEmpty())
        status = hits_.size() >= size_t(CLectureIndex::kMaxHits)
                     ? QStringLiteral("%1곳 넘게 찾았습니다 (%2 ms)").arg(hits_.size()).arg(ms)
                     : QStringLiteral("%1곳 찾았습니다").arg(hits_.size());
    pane_->statusLabel()->setText(status);
}

// While the lecture plays, the engine's position counts; when it is stopped or paused, the
// slider's does, so a bookmark made then carries the time the slider shows.
int CSearchFeature::CurrentPosition() const {
    const auto& f = controller_->engine().flags();
    const bool stands = !f.playing || f.paused;
    return stands ? frame_->playbackToolBar()->SliderPosition() : controller_->engine().position();
}

void CSearchFeature::SeekTo(int ms, int page) {
    // The time comes first and the page is checked afterwards: when the seek already lands on the
    // wanted page, GoToPage is not called and the exact time stands.
    if (controller_->engine().TrackReady()) controller_->SeekTo(ms);
    // A row before its page's start time (or a lecture without a track) shows its page all the same.
    if (controller_->engine().currentPage() != page) controller_->GoToPage(page);
}

void CSearchFeature::JumpToHit(int row) {
    if (!index_ || row < 0 || row >= int(hits_.size())) return;
    currentHit_ = row;
    pane_->hitList()->setCurrentRow(row);
    const CLectureIndex::Place& p = index_->place(hits_[size_t(row)].entry);
    // The old mark goes even if the new hit has an empty rectangle and gets none. The new one is
    // set only after the seek, because OnEvent removes a mark whose page is not the current one.
    ClearMark();
    SeekTo(p.timeMs, p.page);
    TraceEvent("searchJump", {{"page", p.page + 1}, {"row", p.row}, {"position", CurrentPosition()}});
    if (!p.rect.isEmpty()) Mark(p.page, p.rect);
}

void CSearchFeature::StepHit(int step) {
    if (hits_.empty()) return;
    const int n = int(hits_.size());
    // With no hit chosen yet, the start is picked so that F3 gives the first hit and Shift+F3 the
    // last. With 5 hits, forward is -1 + 1 = 0; backward is 0 - 1 = -1, which the second modulo
    // turns into 4. The added n is needed because % keeps the sign in C++.
    const int from = currentHit_ < 0 ? (step > 0 ? -1 : 0) : currentHit_;
    JumpToHit(((from + step) % n + n) % n);
}

// --- the mark on the page ------------------------------------------------------------------------

void CSearchFeature::Mark(int page, const QRect& rect) {
    // Recorded before the check for a view, so markedRect() and markedPage() answer even when
    // there is nothing to draw on.
    marked_ = true;
    markedPage_ = page;
    markedRect_ = rect;
    if (!view_) return;
    // Made on first use as a child of the viewport, then reused. The QPointer turns null if the
    // viewport deletes it, and the next mark makes another.
    if (!marker_) marker_ = new Marker(view_->viewport());
    PlaceMarker();
    // Scrolled into view when it lies outside.
    const float zx = view_->model().zoomX();
    const float zy = view_->model().zoomY();
    // Page units times zoom give positions on the scaled page; the visible part is the viewport's
    // size moved by the scroll values, so both are in the same coordinates.
    const QRect onView(int(rect.left() * zx), int(rect.top() * zy), int(rect.width() * zx),
                       int(rect.height() * zy));
    QScrollBar* h = view_->horizontalScrollBar();
    QScrollBar* v = view_->verticalScrollBar();
    const QRect visible(QPoint(h->value(), v->value()), view_->viewport()->size());
    if (!visible.contains(onView)) {
        // Leaves 20 pixels before the hit: at zoom 1.5 a hit at 200 lies at 300, and the bar goes
        // to 280. A changed bar calls PlaceMarker through its signal, so the marker follows.
        h->setValue(std::max(0, onView.left() - 20));
        v->setValue(std::max(0, onView.top() - 20));
    }
    marker_->show();
    marker_->raise();
}

void CSearchFeature::PlaceMarker() {
    if (!marker_ || !marked_) return;
    const float zx = view_->model().zoomX();
    const float zy = view_->model().zoomY();
    const QPoint scroll(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
    // From page units to viewport pixels, with 3 pixels of room on each side. At zoom 2 and scroll
    // 50, a hit at 100 that is 40 wide gives x = 200 - 50 - 3 = 147 and width 80 + 6 = 86.
    const QRect r(int(markedRect_.left() * zx) - scroll.x() - 3, int(markedRect_.top() * zy) - scroll.y() - 3,
                  int(markedRect_.width() * zx) + 6, int(markedRect_.height() * zy) + 6);
    marker_->setGeometry(r);
}

void CSearchFeature::ClearMark() {
    marked_ = false;
    markedPage_ = -1;
    if (marker_) marker_->hide();
}

bool CSearchFeature::eventFilter(QObject* watched, QEvent* e) {
    if (view_ && watched == view_->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) ClearMark();
        if (e->type() == QEvent::Resize) PlaceMarker();
    }
    // The event is only watched, so the view still gets its click or resize.
    return QObject::eventFilter(watched, e);
}

void CSearchFeature::OnEvent(const QString& event, const QJsonObject&) {
    // Any page change takes the mark away, whoever made it.
    if (marked_ && controller_->engine().currentPage() != markedPage_) ClearMark();
    // The mark has survived the check above, so it is fitted again to the present zoom and scroll.
    if (event == QLatin1String("page") && marked_) PlaceMarker();
}

// --- bookmarks -----------------------------------------------------------------------------------

QString CSearchFeature::PageTitle(int page) const {
    // Page numbers in the contents are 1-based, while pages here count from 0, hence the added 1.
    // A missing chapter or an empty title falls back to the page number.
    const ContentsEntry* chapter = ChapterOf(controller_->contents(), page + 1, nullptr);
    if (chapter && !chapter->text.empty()) return Cp949ToQString(chapter->text).simplified();
    return QStringLiteral("%1 페이지").arg(page + 1);
}

void CSearchFeature::AddBookmark() {
    if (!controller_->IsLectureOpen() || lectureKey_.isEmpty()) return;
    const int position = CurrentPosition();
    // The engine's page can be negative; the bookmark then takes the first page.
    const int page = std::max(0, controller_->engine().currentPage());
    const QString name = PageTitle(page) + QLatin1Char(' ') + CPlaybackToolBar::ClockText(position / 1000);
    const int row = store_.Add(lectureKey_, {name, position, page});
    // A negative row means nothing was added, so the list and the trace stay as they are.
    if (row < 0) return;
    bookmarks_ = store_.List(lectureKey_);
    TraceEvent("bookmark", {{"position", position}, {"page", page + 1}});
    FillBookmarks();
    pane_->ShowBookmarks();
    QListWidget* list = pane_->bookmarkList();
    list->setCurrentRow(row);
    list->setFocus(Qt::ShortcutFocusReason);
    // The name is a suggestion, so its editor opens at once; finishing it sends the new text
    // through bookmarkRenamed to the store. This must follow FillBookmarks, which replaces all the
    // items.
    list->editItem(list->item(row));
}

void CSearchFeature::FillBookmarks() {
    QListWidget* list = pane_->bookmarkList();
    // Filling the list and setting flags would otherwise send itemChanged and be taken for renames
    // by the student.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const Bookmark& b : bookmarks_) {
        auto* item = new QListWidgetItem(b.name, list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(QStringLiteral("%1 페이지, %2")
                             .arg(b.page + 1)
                             .arg(CPlaybackToolBar::ClockText(b.positionMs / 1000)));
    }
}

void CSearchFeature::GoToBookmark(int row) {
    if (row < 0 || row >= int(bookmarks_.size()) || !controller_->IsLectureOpen()) return;
    const Bookmark b = bookmarks_[size_t(row)];
    ClearMark();
    // The stored page is held within the document: page 12 in a lecture of 10 pages becomes 9, the
    // last one counted from 0. The inner max keeps the limit at 0 for a document without pages.
    SeekTo(b.positionMs, std::min(b.page, std::max(0, controller_->document().pageCount() - 1)));
}

}  // namespace halvio
