/*
 * Shows the lecture's pages as small pictures that are drawn only when the view asks for them.
 * Painting calls the model's data(), which answers with a cached picture or a grey placeholder and
 * puts the missing page in a queue. The strip's timer then draws a few queued pages per turn of
 * the event loop, and each finished page triggers a repaint of its item. The timer stops when a
 * turn draws nothing and is started again by the next painting that leaves pages waiting.
 */
#include "player/app/thumbnail_strip.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "player/document/draw_context.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/text_picture_budget.h"

namespace halvio {

namespace {

// What one turn of the event loop may spend on drawing pages, so that scrolling keeps its frames.
constexpr int kPagesPerTurn = 2;
// The time given to text pictures for one page; with two pages a turn, that allots 16 ms.
constexpr qint64 kTextMsPerPage = 8;

}  // namespace

CThumbnailModel::CThumbnailModel(QObject* parent) : QAbstractListModel(parent) {
    // The cache counts bytes, so DrawPending must give each picture its size as cost; over the
    // limit, the pictures used longest ago are dropped.
    cache_.setMaxCost(kCacheBytes);
}

// Cached pictures and queue entries are known by page number alone, so they must be emptied when
// the document changes.
void CThumbnailModel::SetDocument(const CHalvioPlayerDoc* doc, int pageWidth, int pageHeight) {
    beginResetModel();
    doc_ = doc;
    // At least 1, as both the height below and the zoom in Draw divide by the width.
    pageWidth_ = std::max(1, pageWidth);
    pageHeight_ = std::max(1, pageHeight);
    // The height keeps the page's proportions, so a 1024 by 768 page gets three quarters of
    // kWidth. The limits keep very flat or very tall pages usable.
    size_ = QSize(kWidth, std::clamp(kWidth * pageHeight_ / pageWidth_, 16, 2 * kWidth));
    placeholder_ = QPixmap(size_);
    placeholder_.fill(QColor(235, 235, 235));
    cache_.clear();
    pending_.clear();
    queued_.clear();
    endResetModel();
}

// A null document makes rowCount 0, so nothing can be asked of the old one any more.
void CThumbnailModel::Clear() { SetDocument(nullptr, 1, 1); }

int CThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !doc_ ? 0 : doc_->eventListCount();
}

QVariant CThumbnailModel::data(const QModelIndex& index, int role) const {
    const int page = index.row();
    if (!doc_ || page < 0 || page >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::number(page + 1);
        case Qt::DecorationRole:
            if (const QPixmap* p = cache_.object(page)) return *p;
            // Asked for only while in view: drawn at the next turn of the event loop.
            if (!queued_.contains(page)) {
                // queued_ holds the same pages as pending_, so a page painted several times while
                // it waits is queued once.
                queued_.insert(page);
                pending_.push_back(page);
            }
            return placeholder_;
        case Qt::SizeHintRole:
            return QSize(size_.width() + 8, size_.height() + 24);
        default:
            return {};
    }
}

QPixmap CThumbnailModel::Draw(int page) const {
    const CEventList* table = doc_->eventList(page);
    // One zoom serves both directions: a page 1000 units wide on a 200 pixel thumbnail is drawn at
    // 0.2.
    const float zoom = float(size_.width()) / float(pageWidth_);
    QImage image(size_, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (table) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        DrawContext dc{&painter, 1, zoom, zoom, std::nullopt};
        for (const CEventList::Row& row : table->rows()) {
            if (!row.enabled) continue;
            const ObjectKind kind = row.object->kind();
            // Those play in windows of their own.
            if (kind == ObjectKind::Web || kind == ObjectKind::Gif) continue;
            row.object->Draw(dc, 1);
        }
    }
    // A second painter can open on the image only because the first has ended with its block. A
    // page without an event list is still shown, white with this frame.
    QPainter frame(&image);
    frame.setPen(QColor(160, 160, 160));
    frame.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return QPixmap::fromImage(std::move(image));
}

// Returns how many pages were really drawn; those dropped or already cached are skipped without
// counting. Zero tells the strip's timer to stop.
int CThumbnailModel::DrawPending(int maxPages) {
    int done = 0;
    while (done < maxPages && !pending_.empty() && doc_) {
        const int page = pending_.front();
        pending_.pop_front();
        queued_.remove(page);
        if (page >= rowCount() || cache_.contains(page)) continue;
        bool deferred = false;
        QPixmap picture;
        {
            CTextPictureBudget::Pass pass(CTextPictureBudget::Instance(), kTextMsPerPage);
            picture = Draw(page);
            deferred = pass.deferred();
        }
        ++done;
        ++drawn_;
        // Worked out before the picture is moved away in the next line. A 160 by 120 picture costs
        // 76,800 bytes.
        const qint64 bytes = qint64(picture.width()) * picture.height() * 4;
        cache_.insert(page, new QPixmap(std::move(picture)), bytes);
        // A page whose text boxes did not all fit the turn is drawn again, once more of them have
        // their pictures.
        if (deferred) cache_.remove(page);
        const QModelIndex i = index(page);
        emit dataChanged(i, i, {Qt::DecorationRole});
    }
    return done;
}

CThumbnailStrip::CThumbnailStrip(QWidget* parent) : QListView(parent), model_(new CThumbnailModel(this)) {
    setObjectName("thumbnails");
    setModel(model_);
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Every item the same size: the view lays out 10,000 pages without asking each.
    setUniformItemSizes(true);
    setIconSize(model_->thumbnailSize());
    setSpacing(4);
    // The thumbnail's height depends on the lecture's page shape, so the icon size is taken again
    // after each reset.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { setIconSize(model_->thumbnailSize()); });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { emit pageChosen(i.row()); });
    drawTimer_ = new QTimer(this);
    // An interval of 0 fires once the waiting events are handled, so scrolling and input come
    // between the turns.
    drawTimer_->setInterval(0);
    connect(drawTimer_, &QTimer::timeout, this, [this] {
        if (model_->DrawPending(kPagesPerTurn) == 0) drawTimer_->stop();
    });
}

void CThumbnailStrip::paintEvent(QPaintEvent* e) {
    // Must come first: this is what calls data() and fills the queue checked below.
    QListView::paintEvent(e);
    // Painting asked for the pages in view that are not drawn yet.
    if (model_->hasPending() && !drawTimer_->isActive()) drawTimer_->start();
}

}  // namespace halvio
