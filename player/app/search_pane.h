#pragma once

// The search and bookmarks pane, docked beside the lecture panel: on its first tab a box that
// searches as the student types and the list of hits (page, time, the words around the hit with
// the hit in bold); on its second the lecture's bookmarks, whose names can be edited in place.
// Only widgets: CSearchFeature fills it and acts on what is chosen.

#include <QDockWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

namespace halvio {

class CThumbnailStrip;

class CSearchPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CSearchPane(QWidget* parent = nullptr);

    QLineEdit* queryBox() const { return query_; }
    QListWidget* hitList() const { return hits_; }
    QListWidget* bookmarkList() const { return bookmarks_; }
    QLabel* statusLabel() const { return status_; }
    QTabWidget* tabs() const { return tabs_; }
    CThumbnailStrip* thumbnailStrip() const { return thumbnails_; }

    // A hit's line: rich text of the page, the time and the context with the hit in bold.
    static QString HitLine(int page, const QString& time, const QString& context, qsizetype hitStart,
                           qsizetype hitLength);

    // Shows the search tab with the box focused and its text selected.
    void FocusQuery();
    void ShowBookmarks();

signals:
    // Enter or a double click on a hit (its row in the list).
    void hitActivated(int row);
    // A click on a bookmark, or Enter on it.
    void bookmarkActivated(int row);
    // The student renamed a bookmark in the list, or deleted it (Delete).
    void bookmarkRenamed(int row, const QString& name);
    void bookmarkDeleted(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* tabs_;
    QLineEdit* query_;
    QLabel* status_;
    QListWidget* hits_;
    QListWidget* bookmarks_;
    CThumbnailStrip* thumbnails_;
};

}  // namespace halvio
