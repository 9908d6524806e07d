/*
 * Builds the dock widget with its three tabs and turns clicks, edits and keys in them into signals
 * that carry a list row. Nothing is searched or stored here; the receiver of the signals fills the
 * lists through the accessors. Hits are stored as small pieces of HTML made by HitLine and drawn
 * by a delegate that understands them, so the two belong together. Keys pass through one event
 * filter, which lets the student reach the hits without leaving the query box.
 */
#include "player/app/search_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "player/app/thumbnail_strip.h"

namespace halvio {

namespace {

// Draws an item's text as rich text, for the hit in bold.
class RichTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        QTextDocument doc;
        doc.setDefaultFont(o.font);
        doc.setDocumentMargin(2);
        doc.setHtml(o.text);
        // The text is emptied so that the style draws only the row's background, selection and
        // focus; the document is then drawn on top. Left in, the raw markup would appear
        // underneath.
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        painter->save();
        painter->translate(o.rect.topLeft());
        // The painter's origin has just moved to the row's corner, so the clip is moved back to
        // start at 0,0. It keeps a long line from running out of its row.
        painter->setClipRect(o.rect.translated(-o.rect.topLeft()));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = o.palette;
        // The document does not know about selection, so its default text colour is switched here;
        // the grey of page and time is set in the markup and stays.
        if (o.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, o.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Makes room for the document's margins: with a font 16 pixels high, a row is at least 22.
        return {size.width(), std::max(size.height(), option.fontMetrics.height() + 6)};
    }
};

}  // namespace

CSearchPane::CSearchPane(QWidget* parent) : QDockWidget(QStringLiteral("찾기"), parent) {
    setObjectName("searchPane");
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // The order in which the tabs are added matters: FocusQuery and ShowBookmarks select them by
    // the numbers 0 and 1.
    tabs_ = new QTabWidget(this);
    tabs_->setTabPosition(QTabWidget::South);

    auto* search = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(search);
    layout->setContentsMargins(2, 2, 2, 2);
    query_ = new QLineEdit(search);
    query_->setObjectName("searchQuery");
    query_->setPlaceholderText(QStringLiteral("찾을 말 (ㄱㅎㅅ처럼 첫소리만도 됩니다)"));
    query_->setClearButtonEnabled(true);
    query_->installEventFilter(this);
    status_ = new QLabel(search);
    status_->setObjectName("searchStatus");
    hits_ = new QListWidget(search);
    hits_->setObjectName("searchHits");
    hits_->setItemDelegate(new RichTextDelegate(hits_));
    // The view measures one item and uses its size for all, which suits rows of a single line and
    // keeps long lists quick.
    hits_->setUniformItemSizes(true);
    hits_->installEventFilter(this);
    layout->addWidget(query_);
    layout->addWidget(status_);
    layout->addWidget(hits_, 1);
    tabs_->addTab(search, QStringLiteral("찾기"));

    bookmarks_ = new QListWidget(tabs_);
    bookmarks_->setObjectName("bookmarks");
    bookmarks_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    bookmarks_->installEventFilter(this);
    tabs_->addTab(bookmarks_, QStringLiteral("책갈피"));
    thumbnails_ = new CThumbnailStrip(tabs_);
    tabs_->addTab(thumbnails_, QStringLiteral("페이지"));
    setWidget(tabs_);

    connect(hits_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit hitActivated(hits_->row(item)); });
    connect(bookmarks_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit bookmarkActivated(bookmarks_->row(item)); });
    // itemChanged is also sent for changes made by code, so whoever fills this list must block its
    // signals meanwhile. The name goes out trimmed, and a blank one is not sent.
    connect(bookmarks_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!item->text().trimmed().isEmpty())
            emit bookmarkRenamed(bookmarks_->row(item), item->text().trimmed());
    });
}

QString CSearchPane::HitLine(int page, const QString& time, const QString& context, qsizetype hitStart,
                             qsizetype hitLength) {
    // The four texts go in with a single arg call, so a "%3" inside the lecture's own words is not
    // taken for a placeholder. Each piece is cut first and escaped afterwards, as escaping changes
    // lengths: "see abc here" with start 4 and length 3 gives "see ", a bold "abc" and " here".
    return QStringLiteral("<span style='color:gray'>p.%1 %2</span>&nbsp; %3<b>%4</b>%5")
        .arg(page)
        .arg(time, context.left(hitStart).toHtmlEscaped(), context.mid(hitStart, hitLength).toHtmlEscaped(),
             context.mid(hitStart + hitLength).toHtmlEscaped());
}

void CSearchPane::FocusQuery() {
    show();
    raise();
    tabs_->setCurrentIndex(0);
    query_->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, typing replaces it at once.
    query_->selectAll();
}

void CSearchPane::ShowBookmarks() {
    show();
    raise();
    tabs_->setCurrentIndex(1);
}

// True means the key is used up here and its widget never sees it; everything else goes on to the
// base class.
bool CSearchPane::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDockWidget::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == query_) {
        if (enter && hits_->count() > 0) {
            // The hit chosen in the list, or the first.
            emit hitActivated(std::max(0, hits_->currentRow()));
            return true;
        }
        if (key->key() == Qt::Key_Down && hits_->count() > 0) {
            hits_->setFocus();
            // A row already chosen is kept, so Down returns to the hit last visited.
            if (hits_->currentRow() < 0) hits_->setCurrentRow(0);
            return true;
        }
    }
    if (watched == bookmarks_) {  // an open editor takes the keys itself
        // Both keys need a current row, so an empty list sends no signal with row -1.
        if (key->key() == Qt::Key_Delete && bookmarks_->currentRow() >= 0) {
            emit bookmarkDeleted(bookmarks_->currentRow());
            return true;
        }
        if (enter && bookmarks_->currentRow() >= 0) {
            emit bookmarkActivated(bookmarks_->currentRow());
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, e);
}

}  // namespace halvio
