/*
 * Runs the lecture panel: a picture or video area on top, four lines of lecture details below it,
 * and a contents tree whose double-clicked entry is reported as a page. OpenVideo creates the
 * player on first need and picks one of three ways to start a clip; timer2_ polls a stream until
 * it opens, and timer1_ posts positions and notices the end. playing_, videoShown_, videoFile_ and
 * videoOpened_ carry the state between these steps, and paintEvent reads the first two to decide
 * whether the picture is drawn. Layout is recomputed by LayoutControls after every resize or tab
 * change. The host is optional and is checked before each use.
 */
#include "player/panels/lecture_info_dlg.h"

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"
#include "player/media/media_player2.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "player/image/image.h"

#include <algorithm>

namespace halvio {

// Wraps the panel's image so that loading a new one first releases the old. Width and height mean
// something only while loaded() is true, which PictureRect checks first.
struct CLectureInfoDlg::Picture {
    CImage image;
    void Load(const QString& path) {
        image.Free();
        image.ImageLoad(path);
    }
    void Free() { image.Free(); }
    bool loaded() const { return image.IsLoaded(); }
    int width() const { return image.Width(); }
    int height() const { return image.Height(); }
    void Paint(QPainter& painter, const QRect& r) {
        image.PaintImage(r.x(), r.y(), r.width(), r.height(), &painter, 1);
    }
};

namespace {

// These captions serve twice: alone they are the empty state of a label, and SetLectureInfo puts
// them before each value.
const QString kSubject = QStringLiteral("과목명 :");
const QString kCourse = QStringLiteral("강좌명 :");
const QString kInstructor = QStringLiteral("강사명 :");
const QString kDate = QStringLiteral("저작일 :");
const QString kGroupCaption = QStringLiteral("강의정보");
const QString kDefaultPicture = QStringLiteral("player.jpg");
const QString kStreamFailed = QStringLiteral("스트리밍 파일 열기 실패");
constexpr int kPageRole = Qt::UserRole;
constexpr int kStreamPollMs = 300;
constexpr int kMaxReopens = 5;

// The form's size, 153 x 136 dialog units of its font.
QSize FormSize(const QFont& font) {
    const QFontMetrics fm(font);
    // The mean width of the 52 letters, rounded: a total of 312 gives 312 / 26 = 12, then (12 + 1)
    // / 2 = 6. A dialog unit is a quarter of this across and an eighth of the font height down, so
    // with a height of 12 the form is 153 * 6 / 4 = 229 by 136 * 12 / 8 = 204.
    const int baseX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    const int baseY = fm.height();
    return QSize(153 * baseX / 4, 136 * baseY / 8);
}

// The contents tab's image: a small page with lines of text.
QIcon ContentsIcon() {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(2, 0, 11, 14);
    p.setPen(QColor(0, 0, 160));
    for (int y = 3; y <= 11; y += 3) p.drawLine(5, y, 10, y);
    return QIcon(pixmap);
}

bool IsSwallowedKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
}

// Adds the entries depth first, in their given order; a null parent puts them at the top level of
// the tree. The page number travels with each item under kPageRole, where FindPage and
// GoToSelectedEntry read it back.
void AddEntries(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<ContentsEntry>& entries) {
    for (const ContentsEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, Cp949ToQString(entry.text));
        item->setData(0, kPageRole, entry.page);
        // Expansion is kept by the tree, so it can be set only because the constructor above has
        // already put the item into one.
        item->setExpanded(true);
        AddEntries(item, tree, entry.children);
    }
}

// Tests an item before its children, so when a chapter and its first section share a page, the
// chapter is returned.
QTreeWidgetItem* FindPage(QTreeWidgetItem* item, int page) {
    if (item->data(0, kPageRole).toInt() == page) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindPage(item->child(i), page)) return found;
    return nullptr;
}

}  // namespace

// Qt::Widget makes the dialog an ordinary child that can sit inside another window instead of
// opening as its own. initialised_ is set after the last control exists, because LayoutControls
// touches all of them and returns early until then.
CLectureInfoDlg::CLectureInfoDlg(QWidget* parent)
    : QDialog(parent, Qt::Widget), picture_(std::make_unique<Picture>()) {
    setFont(QFont(QStringLiteral("굴림"), 9));
    setAutoFillBackground(true);

    videoArea_ = new QWidget(this);
    videoArea_->hide();
    auto* videoLayout = new QVBoxLayout(videoArea_);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    timer1_ = new QTimer(this);
    connect(timer1_, &QTimer::timeout, this, &CLectureInfoDlg::OnPositionTick);
    timer2_ = new QTimer(this);
    connect(timer2_, &QTimer::timeout, this, &CLectureInfoDlg::OnStreamPoll);

    group_ = new QGroupBox(kGroupCaption, this);
    auto makeLabel = [this](const QString& text, const char* name) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(false);
        return label;
    };
    subject_ = makeLabel(kSubject, "subject");
    course_ = makeLabel(kCourse, "course");
    instructor_ = makeLabel(kInstructor, "instructor");
    date_ = makeLabel(kDate, "date");

    tabs_ = new QTabWidget(this);
    tabs_->setTabPosition(QTabWidget::South);
    tabs_->setIconSize(QSize(16, 15));
    tabs_->addTab(new QWidget(tabs_), ContentsIcon(), QStringLiteral("목차"));
    connect(tabs_, &QTabWidget::currentChanged, this, &CLectureInfoDlg::OnTabChanged);

    // The tree lies on the tab's page area as a sibling of the tab control, above it.
    tree_ = new QTreeWidget(this);
    tree_->setAccessibleName(QStringLiteral("강의목차"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setStyleSheet(QStringLiteral("QTreeView::item { height: 18px; }"));
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Mouse events of an item view arrive at its viewport, so the filter has to sit there and not
    // on the tree.
    tree_->viewport()->installEventFilter(this);
    tree_->raise();

    resize(FormSize(font()));
    initialised_ = true;
    LayoutControls();
}

// Stops both timers before the members they work on go away. The destructor is defined in this
// file because Picture is complete only here.
CLectureInfoDlg::~CLectureInfoDlg() {
    timer1_->stop();
    timer2_->stop();
}

void CLectureInfoDlg::SetProgramFolder(const QString& folder) {
    programFolder_ = folder;
    // A picture already chosen, even one whose file was missing, is not replaced by the default.
    if (picturePath_.isEmpty() && !programFolder_.isEmpty()) {
        LoadPicture(ProgramDataFolder(programFolder_, kDefaultPicture), kDefaultPicture);
        update();
    }
}

void CLectureInfoDlg::SetLectureFolder(const QString& folder) { lectureFolder_ = folder; }

void CLectureInfoDlg::SetLectureInfo(const QString& subject, const QString& course, const QString& instructor,
                                     const QDateTime& authored) {
    subject_->setText(kSubject + QLatin1Char(' ') + subject);
    course_->setText(kCourse + QLatin1Char(' ') + course);
    instructor_->setText(kInstructor + QLatin1Char(' ') + instructor);
    // The authoring time is shown as a local date, so it can differ by a day from the stored one
    // near midnight. Month and day are padded: 7 March 2024 reads 2024-03-07.
    const QDate d = authored.toLocalTime().date();
    date_->setText(QStringLiteral("%1 %2-%3-%4")
                       .arg(kDate)
                       .arg(d.year())
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0')));
}

void CLectureInfoDlg::ResetLectureInfo() {
    group_->setTitle(kGroupCaption);
    subject_->setText(kSubject);
    course_->setText(kCourse);
    instructor_->setText(kInstructor);
    date_->setText(kDate);
}

void CLectureInfoDlg::FillContents(const std::vector<ContentsEntry>& entries) {
    // Painting is held back while the tree is emptied and refilled, then done at once by repaint,
    // so the half-filled states are not shown.
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    AddEntries(nullptr, tree_, entries);
    tree_->setUpdatesEnabled(true);
    tree_->viewport()->repaint();
}

void CLectureInfoDlg::ClearContents() { tree_->clear(); }

// Makes the first entry for the page current, and leaves the selection alone when no entry has
// that page. It does not emit ContentsPageChosen; that follows from a double click, so following
// the lecture here does not send it back to a page.
void CLectureInfoDlg::SelectContentsEntry(int page) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem* item = FindPage(tree_->topLevelItem(i), page)) {
            tree_->setCurrentItem(item);
            return;
        }
    }
}

bool CLectureInfoDlg::HasPanelImage() const { return picture_->loaded(); }

// An empty name brings back the default picture. The lecture folder is read at this moment, so
// SetLectureFolder has to come first. lecturePictureName_ also tells PictureRect whether to keep
// the picture's shape.
void CLectureInfoDlg::SetPanelImage(const QString& name) {
    picture_->Free();
    lecturePictureName_ = name;
    if (!name.isEmpty()) {
        LoadPicture(lectureFolder_, name);
    } else if (!programFolder_.isEmpty()) {
        LoadPicture(ProgramDataFolder(programFolder_, kDefaultPicture), kDefaultPicture);
    } else {
        picturePath_.clear();
    }
    update();
}

void CLectureInfoDlg::LoadPicture(const QString& folder, const QString& name) {
    // The path is kept even when the file is missing, so that it is not looked for at every paint.
    const QString found = ResolveInFolder(folder, name);
    // A non-empty picturePath_ means "already tried", not "loaded"; picture_->loaded() answers the
    // latter.
    picturePath_ = found.isEmpty() ? PathInFolder(folder, name) : found;
    picture_->Free();
    if (!found.isEmpty()) picture_->Load(found);
}

QRect CLectureInfoDlg::PictureRect() const {
    if (!picture_->loaded() || picture_->width() <= 0 || picture_->height() <= 0) return QRect();
    const int pw = videoArea_->width();
    const int ph = videoArea_->height();
    // The default picture is stretched over the whole area; 10 is the area's top as LayoutControls
    // places it.
    if (lecturePictureName_.isEmpty()) return QRect(0, 10, pw, ph);
    // The lecture's picture keeps its shape, centred in the area.
    const float sx = static_cast<float>(pw) / static_cast<float>(picture_->width());
    const float sy = static_cast<float>(ph) / static_cast<float>(picture_->height());
    // The smaller scale fits both ways. In an area of 200 x 150 a picture of 400 x 200 has scales
    // 0.5 and 0.75, so it is drawn 200 x 100 at x 0, y 25 + 10 = 35.
    const float s = sx > sy ? sy : sx;
    const int dw = static_cast<int>(s * static_cast<float>(picture_->width()));
    const int dh = static_cast<int>(s * static_cast<float>(picture_->height()));
    return QRect((pw - dw) / 2, (ph - dh) / 2 + 10, dw, dh);
}

void CLectureInfoDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // While a stream is still opening, playing_ is set but videoShown_ is not, so the picture
    // stays until there is video to show.
    if (playing_ && (!initialised_ || videoShown_)) return;
    if (picturePath_.isEmpty() && lecturePictureName_.isEmpty() && !programFolder_.isEmpty())
        LoadPicture(ProgramDataFolder(programFolder_, kDefaultPicture), kDefaultPicture);
    const QRect target = PictureRect();
    if (target.isEmpty()) return;
    QPainter painter(this);
    picture_->Paint(painter, target);
}

void CLectureInfoDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CLectureInfoDlg::LayoutControls() {
    if (!initialised_) return;
    const int cw = width();
    const int ch = height();
    const int w = cw - 10;
    const int v = static_cast<int>(w * 0.8);  // the video area's height for the panel's width
    // In a panel of 210 x 400, w is 200 and v and m are both 160: the video area is 150 high, the
    // group starts at 170, the tabs at 290 with height 105, and the tree at 305 with height 65. In
    // a panel too short for v, m shrinks to ch - 5 and moves the group and labels up, while tabs
    // and tree keep to v.
    const int m = std::min(ch - 5, v);
    auto place = [](QWidget* widget, int x, int y, int width, int height) {
        // A small panel makes some of these sizes negative; they become 0.
        widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    };
    place(tabs_, 0, v + 130, cw - 5, ch - 135 - v);
    place(videoArea_, 0, 10, cw - 5, m - 10);
    place(group_, 0, m + 10, cw - 5, 105);
    place(subject_, 10, m + 30, cw - 20, v - m + 20);
    place(course_, 10, m + 50, cw - 20, v - m + 20);
    place(instructor_, 10, m + 70, cw - 20, v - m + 20);
    place(date_, 10, m + 90, cw - 20, v - m + 20);
    place(tree_, 5, v + 145, cw - 15, ch - 175 - v);

    if (currentTab_ == 0) {
        for (QWidget* widget :
             {static_cast<QWidget*>(group_), static_cast<QWidget*>(subject_), static_cast<QWidget*>(course_),
              static_cast<QWidget*>(instructor_), static_cast<QWidget*>(date_), static_cast<QWidget*>(tree_)})
            widget->show();
        videoArea_->setVisible(videoShown_);
    }
    update();
}

void CLectureInfoDlg::OnTabChanged(int index) {
    currentTab_ = index;
    LayoutControls();
}

void CLectureInfoDlg::GoToSelectedEntry() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    // Entries count pages from 1 and the signal from 0: entry page 5 is sent as 4. Page 0 is also
    // sent as 0.
    emit ContentsPageChosen(std::max(0, item->data(0, kPageRole).toInt() - 1));
}

// --- the video part -----------------------------------------------------------------------------

CMediaPlayer2* CLectureInfoDlg::Player() {
    if (player_) return player_;
    player_ = new CMediaPlayer2(videoArea_);
    videoArea_->layout()->addWidget(player_);
    // The control plays a file as soon as it is given one, until a close turns that off.
    player_->SetAutoStart(true);
    player_->SetPlaybackRate(videoRate_);
    connect(player_, &CMediaPlayer2::SizeKnown, this, [this] {
        // The fit happens once per request, so a later size report does not undo a width the user
        // has since dragged.
        if (!fitWhenOpened_) return;
        fitWhenOpened_ = false;
        FitBarToVideo();
    });
    connect(player_, &CMediaPlayer2::Opened, this,
            [this] { emit VideoOpened(videoFile_, GetVideoSize(), player_->GetDuration()); });
    connect(player_, &CMediaPlayer2::FrameShown, this, [this] { emit VideoFrameShown(videoFile_); });
    return player_;
}

// Creates the player ahead of time even for an empty path. A preload is skipped while a clip is
// set, so it cannot disturb that clip.
void CLectureInfoDlg::PrepareVideo(const QString& path) {
    CMediaPlayer2* player = Player();
    if (!path.isEmpty() && videoFile_.isEmpty()) player->Preload(path);
}

// The rate is remembered, so one set before the player exists is applied when Player creates it.
void CLectureInfoDlg::SetVideoRate(double rate) {
    videoRate_ = rate;
    if (player_) player_->SetPlaybackRate(rate);
}

// A new period takes effect at the next StartTimer1; a timer already running keeps its old one.
void CLectureInfoDlg::SetVideoNotify(unsigned message, unsigned periodMs, bool postPositions,
                                     QObject* target) {
    notifyMessage_ = message;
    tickPeriod_ = periodMs;
    postPositions_ = postPositions;
    notifyTarget_ = target;
}

void CLectureInfoDlg::LoadVideoFile(bool resetReopenCount) {
    CMediaPlayer2* player = Player();
    // playing_ still describes the previous clip here, which is why OpenVideo sets it after this
    // call. If one was playing, it is stopped and the new one started explicitly; otherwise the
    // file name alone starts playback through auto-start.
    if (playing_) {
        player->Stop();
        player->SetFileName(videoFile_);
        player->Play();
    } else {
        if (resetReopenCount) reopenCount_ = 0;
        player->SetFileName(videoFile_);
    }
}

void CLectureInfoDlg::FitBarToVideo() {
    QWidget* main = host_ ? host_->MainWindow() : nullptr;
    const QSize size = GetVideoSize();
    // The main window's painting is off while the bar changes size, so the move to the new layout
    // shows as one step.
    if (main) main->setUpdatesEnabled(false);
    if (host_) host_->FitVideoSize(size.width(), size.height());
    if (main) {
        main->setUpdatesEnabled(true);
        main->update();
    }
}

void CLectureInfoDlg::ShowVideoArea() {
    if (currentTab_ == 0) videoArea_->setVisible(videoShown_);
}

void CLectureInfoDlg::StartTimer1() { timer1_->start(static_cast<int>(tickPeriod_)); }

void CLectureInfoDlg::OpenVideo(const QString& path) {
    // Asking again for the clip already open changes nothing, so playback goes on; paths are
    // compared without regard to case.
    if (path.compare(videoFile_, Qt::CaseInsensitive) == 0 && !videoFile_.isEmpty()) return;
    videoFile_ = path;
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    CMediaPlayer2* player = Player();
    fitWhenOpened_ = false;
    // Every clip opened here is meant to play: a close turns auto-start off, and a stream (which
    // only sets the file name) would otherwise stay black after any earlier close.
    player->SetAutoStart(true);
    // A stream stays hidden until OnStreamPoll finds it open, which is also when its position
    // timer starts.
    if (extension.compare(QLatin1String("asx"), Qt::CaseInsensitive) == 0) {
        player->SetShowControls(true);
        player->SetEnableContextMenu(true);
        LoadVideoFile(true);
        playing_ = true;
        timer2_->start(kStreamPollMs);
    } else if (host_ && host_->LectureMediaMode() == 1 &&
               host_->LectureMediaLocation().compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) {
        player->SetShowControls(true);
        player->SetEnableContextMenu(true);
        LoadVideoFile(true);
        playing_ = true;
        // The player opens the file in the background: the bar takes the clip's size once it is
        // known.
        if (GetVideoSize().isEmpty())
            fitWhenOpened_ = true;
        else
            FitBarToVideo();
        StartTimer1();
        videoShown_ = true;
        ShowVideoArea();
    } else {
        // Here the clip plays without controls or context menu, the bar keeps its size, and
        // timer1_ is not started.
        player->SetShowControls(false);
        player->SetEnableContextMenu(false);
        LoadVideoFile(false);
        playing_ = true;
        videoShown_ = true;
        ShowVideoArea();
    }
    videoOpened_ = true;
}

// Returns 1 after pausing and 0 when nothing was playing. player_ needs no check, since playing_
// becomes true only after the player has been created.
int CLectureInfoDlg::PauseVideo() {
    if (!playing_) return 0;
    player_->Pause();
    playing_ = false;
    timer1_->stop();
    return 1;
}

// Returns 2 once playing, or 0 when no clip has been opened yet. It starts timer1_ for any kind of
// clip, so positions are posted from here on.
int CLectureInfoDlg::ResumeVideo() {
    if (!videoOpened_) return 0;
    player_->Play();
    playing_ = true;
    StartTimer1();
    return 2;
}

int CLectureInfoDlg::StopVideo() {
    if (playing_) {
        player_->Stop();
        playing_ = false;
        timer1_->stop();
    }
    return 1;
}

// A playing clip is paused for the jump and resumed after it; playing_ is cleared in between so
// that the state matches the player.
void CLectureInfoDlg::SeekVideo(double t) {
    if (!player_) return;
    const bool wasPlaying = playing_;
    if (wasPlaying) {
        player_->Pause();
        playing_ = false;
    }
    // The position is cut to whole seconds before comparing: at 12.7 a seek to 12 is skipped,
    // while one to 12.5 is carried out.
    if (static_cast<double>(static_cast<long long>(player_->GetCurrentPosition())) != t)
        player_->SetCurrentPosition(t);
    if (wasPlaying) ResumeVideo();
}

void CLectureInfoDlg::SetVideoPosition(double seconds) {
    if (player_) player_->SetCurrentPosition(seconds);
}

double CLectureInfoDlg::GetVideoPositionMs() const {
    return player_ ? player_->GetCurrentPosition() * 1000.0 : 0.0;
}

double CLectureInfoDlg::GetVideoDurationMs() const { return player_ ? player_->GetDuration() * 1000.0 : 0.0; }

QSize CLectureInfoDlg::GetVideoSize() const {
    if (!videoOpened_ || !player_) return QSize(0, 0);
    const QSize size(static_cast<int>(player_->GetImageSourceWidth()),
                     static_cast<int>(player_->GetImageSourceHeight()));
    // A negative width or height from the player is reported as 0 x 0, which callers take as "not
    // known yet".
    return size.isValid() ? size : QSize(0, 0);
}

// Ends the clip but keeps the player for the next one. Clearing videoFile_ lets the same path be
// opened again, since OpenVideo ignores a path equal to it. Auto-start goes off here and OpenVideo
// turns it back on.
void CLectureInfoDlg::CloseVideo() {
    StopVideo();
    timer2_->stop();
    videoFile_.clear();
    videoShown_ = false;
    fitWhenOpened_ = false;
    if (player_) {
        player_->SetFileName(QString());
        player_->SetAutoStart(false);
        player_->SetEnableContextMenu(false);
    }
    videoArea_->hide();
    update();
}

// Posts the position and duration in whole milliseconds, fractions cut off; nothing goes out
// unless posting was asked for and a player exists.
void CLectureInfoDlg::PostPosition() {
    if (!postPositions_ || !player_) return;
    PostWindowMessage(notifyTarget_, notifyMessage_, static_cast<WPARAM>(GetVideoPositionMs()),
                      static_cast<LPARAM>(GetVideoDurationMs()));
}

void CLectureInfoDlg::OnPositionTick() {
    // When playback has stopped without the timer, one last position is posted and the timer ends
    // itself.
    if (!playing_) {
        PostPosition();
        timer1_->stop();
        return;
    }
    // Until the player has opened the file it knows neither its length nor its position: a tick
    // then would read 0 = 0 and end the video before it began.
    if (player_ && player_->GetOpenState() != CMediaPlayer2::kOpenStateOpen) return;
    // A stream of unknown length reports 0 for both while it starts; that is no end.
    if (player_ && player_->GetDuration() > 0 && player_->GetDuration() == player_->GetCurrentPosition()) {
        timer1_->stop();
        videoShown_ = false;
        videoFile_.clear();
        CloseVideo();
        update();
    }
    PostPosition();
}

// Looks at the stream every kStreamPollMs until it is open or given up. Any state other than open
// or closed leaves the timer running and just reports the state.
void CLectureInfoDlg::OnStreamPoll() {
    const long state = player_ ? player_->GetOpenState() : CMediaPlayer2::kOpenStateClosed;
    if (state == CMediaPlayer2::kOpenStateOpen) {
        timer2_->stop();
        // The bar is fitted only at the lecture's start, so a stream opened further on leaves the
        // bar's size alone.
        if (host_ && host_->LecturePositionSeconds() == 0) {
            // Over a network the picture size may come after the stream is open.
            if (GetVideoSize().isEmpty())
                fitWhenOpened_ = true;
            else
                FitBarToVideo();
        }
        videoShown_ = true;
        ShowVideoArea();
        StartTimer1();
    } else if (state == CMediaPlayer2::kOpenStateClosed) {
        timer2_->stop();
        ++reopenCount_;
        // Counting before the test allows five reopenings: counts 1 to 5 set the file name again,
        // and the sixth closed state gives up.
        if (reopenCount_ <= kMaxReopens) {
            Player()->SetFileName(videoFile_);
            playing_ = true;
            timer2_->start(kStreamPollMs);
        } else {
            // Sent before the message box, which holds this method until it is dismissed; the
            // return below keeps it from being sent twice. timer2_ is already stopped, so no
            // further poll runs meanwhile.
            emit StreamPolled(state, reopenCount_);
            MessageBox(kStreamFailed);
            videoShown_ = false;
            videoFile_.clear();
            CloseVideo();
            update();
            // The lecture is stopped last, when the panel no longer holds a clip.
            if (host_) host_->StopLecture();
            return;
        }
    }
    emit StreamPolled(state, reopenCount_);
}

// The event is passed on in every case; the filter just queues the jump, so the tree's own
// handling still takes place.
bool CLectureInfoDlg::eventFilter(QObject* watched, QEvent* event) {
    // Acted on once the tree has handled the double click, which makes the entry under the mouse
    // current; a double click elsewhere in the tree goes to the current entry.
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonDblClick)
        QMetaObject::invokeMethod(this, &CLectureInfoDlg::GoToSelectedEntry, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

bool CLectureInfoDlg::event(QEvent* event) {
    // Claimed before the frame's shortcuts see them, as the panel gets them first.
    if (event->type() == QEvent::ShortcutOverride && IsSwallowedKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then swallows.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

// QDialog would close on Escape and press a default button on Enter, which must not happen to a
// panel embedded in the frame. Other keys go on to QDialog.
void CLectureInfoDlg::keyPressEvent(QKeyEvent* event) {
    if (IsSwallowedKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace halvio
