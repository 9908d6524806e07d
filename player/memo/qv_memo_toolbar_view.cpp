/*
 * Keeps a few format fields and two editable boxes in step with the memo view, in both directions.
 * A click or a memo key enters through OnClicked, a box choice through a short timer and a colour
 * through a window message; format changes then meet in ApplyToolbarFormat, which passes the view
 * one mask and the current values. The view's own reports arrive in UpdateFromFormat, which sets
 * the same fields and boxes without applying anything. RefreshButtonStates copies the fields to
 * the buttons, which are looked up by object name, so they must exist before the first refresh.
 */
#include "player/memo/qv_memo_toolbar_view.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "player/memo/color_combo_box.h"
#include "player/memo/hover_button.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/res/player_resources.h"
#include "player/richtext/korean_fonts.h"

namespace halvio {

namespace {

// The order matters: ResetToolbar picks its default by position, and entry 1 is "10". A size put
// in front of it would change the default.
const char* const kSizes[] = {"8",  "10", "11", "12", "14", "18", "20",
                              "22", "24", "26", "28", "36", "48", "72"};
// The longest face name, in UTF-16 units, that is handed to the memo view; ApplyToolbarFormat cuts
// anything beyond it.
constexpr int kMaxFaceLength = 34;

// One row for each button whose pictures come from MemoButtonStrip: the id becomes the object name
// and the argument of OnClicked, and the tip also serves as the accessible name.
struct ButtonPicture {
    int id;
    int bitmap;
    const char* tip;
};
// The stamp button is not in this table because its strip is drawn in code; the constructor adds
// it separately. The row order sets the order of creation only, as LayOut gives the positions.
const ButtonPicture kButtons[] = {
    {CQVMemoToolbarView::kCloseId, 135, "닫기"},    {CQVMemoToolbarView::kBoldId, 137, "굵게"},
    {CQVMemoToolbarView::kItalicId, 138, "기울임"}, {CQVMemoToolbarView::kUnderlineId, 139, "밑줄"},
    {CQVMemoToolbarView::kLeftId, 141, "왼쪽"},     {CQVMemoToolbarView::kCenterId, 142, "가운데"},
    {CQVMemoToolbarView::kRightId, 143, "오른쪽"},  {CQVMemoToolbarView::kCutId, 147, "잘라내기"},
    {CQVMemoToolbarView::kCopyId, 151, "복사"},     {CQVMemoToolbarView::kPasteId, 148, "붙이기"},
    {CQVMemoToolbarView::kUndoId, 149, "취소"},     {CQVMemoToolbarView::kPrintId, 150, "메모장 프린트"},
    {CQVMemoToolbarView::kNewId, 144, "새파일"},    {CQVMemoToolbarView::kOpenId, 145, "열기"},
    {CQVMemoToolbarView::kSaveId, 146, "저장"},
};

// A text read as a decimal integer the way the C library reads one: leading blanks, a sign, then
// digits up to the first other character; 0 when there are none.
int LeadingInteger(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    // A plus sign is stepped over as well as a minus, but only a minus sets the flag. Only one
    // sign is taken, so "+-5" reads as 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // The test comes after each digit, so the value stops at 10,000,009 at most and fits an
        // int. "99999999" ends as 9999999, while "12pt" stops at the p and gives 12.
        if (value > 1'000'000) break;  // no font is that big; keeps the value in range
    }
    return int(negative ? -value : value);
}

// The stamp button's four frames (normal, hover, pressed, disabled) of 24 x 24: a clock face.
QPixmap StampStrip() {
    QPixmap strip(96, 24);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink[] = {QColor(40, 40, 40), QColor(0, 0, 200), QColor(0, 0, 120), QColor(160, 160, 160)};
    for (int frame = 0; frame < 4; ++frame) {
        // The centre of each 24-pixel cell; the pressed frame moves one pixel right and down so
        // that the face seems to sink. Frame 2 has its centre at x = 2 * 24 + 12 + 1 = 61, and its
        // circle of radius 8 stays inside the cell from 48 to 72.
        const QPointF c(frame * 24 + 12 + (frame == 2 ? 1 : 0), 12 + (frame == 2 ? 1 : 0));
        p.setPen(QPen(ink[frame], 1.6));
        p.setBrush(Qt::white);
        // The filled circle goes first, since its white brush would cover hands drawn before it.
        p.drawEllipse(c, 8, 8);
        p.drawLine(c, c + QPointF(0, -5.5));
        p.drawLine(c, c + QPointF(4, 0));
    }
    return strip;
}

// Joins the installed families with the Korean faces, so the latter can be chosen even where the
// system does not list them. The duplicate check respects letter case, unlike the sort, so two
// names that differ only in case both stay.
QStringList FontFamilies() {
    QStringList families = QFontDatabase::families();
    for (const QString& face : KoreanFontFaces())
        if (!families.contains(face)) families.append(face);
    // A sorted box orders without regard to letter case.
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    families.removeDuplicates();
    return families;
}

}  // namespace

// Builds the controls first, then the timers and filters, and ends with ResetToolbar and LayOut.
// Those two need the boxes and every button in place, because a full refresh uses the buttons
// without a null check.
CQVMemoToolbarView::CQVMemoToolbarView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("131"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    icon_ = new QLabel(this);
    icon_->setObjectName(QString::number(kIconId));
    icon_->setPixmap(MemoIcon());
    icon_->setAccessibleName(QStringLiteral("메모장"));

    fontName_ = new QComboBox(this);
    fontName_->setObjectName(QString::number(kFontNameId));
    fontName_->setEditable(true);
    // Typed text never becomes a list entry, so the positions that ResetToolbar and
    // UpdateFromFormat select by stay valid.
    fontName_->setInsertPolicy(QComboBox::NoInsert);
    fontName_->addItems(FontFamilies());
    fontName_->setMaxVisibleItems(12);
    fontName_->setAccessibleName(QStringLiteral("글꼴"));
    fontName_->setAccessibleDescription(QStringLiteral("글꼴"));

    fontSize_ = new QComboBox(this);
    fontSize_->setObjectName(QString::number(kFontSizeId));
    fontSize_->setEditable(true);
    fontSize_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* size : kSizes) fontSize_->addItem(QString::fromLatin1(size));
    fontSize_->setAccessibleName(QStringLiteral("글자 크기"));
    fontSize_->setAccessibleDescription(QStringLiteral("글자 크기"));

    color_ = new CColorComboBox(this);
    color_->setObjectName(QString::number(kColorId));
    color_->setAccessibleName(QStringLiteral("글자 색"));
    color_->setAccessibleDescription(QStringLiteral("글자 색"));
    // The boxes have no keys of their own: Tab reaches them, as it reaches the memo below.
    for (QComboBox* box : {fontName_, fontSize_, static_cast<QComboBox*>(color_)})
        box->setFocusPolicy(Qt::StrongFocus);

    for (const ButtonPicture& b : kButtons) AddButton(b.id, b.bitmap, QString::fromUtf8(b.tip));
    CHoverButton* stamp = AddButton(kStampId, 0, QStringLiteral("시간 표시 넣기 (Ctrl+T)"));
    stamp->LoadStripBitmap(StampStrip());

    // Only a choice from the list applies a face or a size; typing into the box does not.
    fontNameTimer_ = new QTimer(this);
    fontNameTimer_->setSingleShot(true);
    fontNameTimer_->setInterval(kChoiceDelayMs);
    connect(fontNameTimer_, &QTimer::timeout, this, &CQVMemoToolbarView::OnFontNameTimer);
    fontSizeTimer_ = new QTimer(this);
    fontSizeTimer_->setSingleShot(true);
    fontSizeTimer_->setInterval(kChoiceDelayMs);
    connect(fontSizeTimer_, &QTimer::timeout, this, &CQVMemoToolbarView::OnFontSizeTimer);
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so showing the
    // caret's format does not apply it back to the text. Starting a running timer restarts it:
    // several choices within the delay lead to one call, with the last of them.
    connect(fontName_, qOverload<int>(&QComboBox::activated), fontNameTimer_, qOverload<>(&QTimer::start));
    connect(fontSize_, qOverload<int>(&QComboBox::activated), fontSizeTimer_, qOverload<>(&QTimer::start));
    // An editable box takes Return in its text as a choice of what was typed: it is not one.
    for (QComboBox* box : {fontName_, fontSize_}) {
        // Both the box and its line edit are watched, so Return is caught whichever of them gets
        // it. The drop-down list is a separate widget without this filter, and Return there still
        // picks an entry.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }

    ResetToolbar();
    LayOut(width());
}

CQVMemoToolbarView::~CQVMemoToolbarView() = default;

// Return and Enter are dealt with in two steps. Accepting ShortcutOverride claims the key, so no
// shortcut fires on it and it comes back as a KeyPress; that KeyPress is then swallowed by
// returning true. Other keys pass on to the box unchanged.
bool CQVMemoToolbarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Creates a button whose object name is its id in decimal, which is how button() finds it again. A
// bitmapId of 0 loads no strip and leaves the pictures to the caller, as for the stamp button.
CHoverButton* CQVMemoToolbarView::AddButton(int id, int bitmapId, const QString& tip) {
    auto* b = new CHoverButton(this);
    b->setObjectName(QString::number(id));
    // Without focus of its own, a clicked button leaves the caret and the selection's focus in the
    // editor.
    b->setFocusPolicy(Qt::NoFocus);
    if (bitmapId > 0) b->LoadStripBitmap(MemoButtonStrip(bitmapId));
    b->SetToolTipText(tip, true);
    b->setAccessibleName(tip);
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
    return b;
}

// Finds a direct child by id, or returns null when there is none. The icon and the boxes are named
// the same way, but the type in the search leaves them out.
CHoverButton* CQVMemoToolbarView::button(int id) const {
    return findChild<CHoverButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Detaches the old view before attaching the new one: its observer is cleared, so it no longer
// reports here, and its shortcuts are deleted, so its keys no longer act on the new view. Null
// detaches only.
void CQVMemoToolbarView::SetMemoView(CQVMemoRichView* view) {
    if (view_) view_->SetFormatObserver(nullptr);
    // The editor owns the shortcuts and may have deleted them already; the guarded pointers are
    // then null, and deleting null does nothing.
    for (const QPointer<QShortcut>& key : keys_) delete key.data();
    keys_.clear();
    view_ = view;
    if (!view_) return;
    view_->SetFormatObserver(
        [this](const MemoCharFormat& cf, const MemoParaFormat& pf) { UpdateFromFormat(cf, pf); });
    // The buttons take no focus: while the memo is written in, these keys do what they do. With
    // Shift, so that the lecture's own Ctrl keys stay what they are everywhere.
    for (const MemoKey& key : MemoKeys()) {
        // With this context a shortcut fires only while the editor or a child of it has the focus.
        // The editor is the parent, so the shortcut goes when the editor goes.
        auto* shortcut =
            new QShortcut(key.keys, view_->editor(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id = key.button] { OnClicked(id); });
        keys_.push_back(shortcut);
    }
}

const std::vector<CQVMemoToolbarView::MemoKey>& CQVMemoToolbarView::MemoKeys() {
    static const std::vector<MemoKey> keys = {
        {kSaveId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QStringLiteral("메모 저장")},
        {kOpenId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), QStringLiteral("메모 열기")},
        {kNewId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), QStringLiteral("새 메모")},
        {kPrintId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), QStringLiteral("메모 인쇄")},
        {kBoldId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), QStringLiteral("메모 굵게")},
        {kItalicId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), QStringLiteral("메모 기울임")},
        {kUnderlineId, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), QStringLiteral("메모 밑줄")},
    };
    return keys;
}

// The common end of button clicks and memo keys. For a format button the field changes first, then
// the button, then the text, because ApplyToolbarFormat reads the field and not the button.
void CQVMemoToolbarView::OnClicked(int id) {
    switch (id) {
        case kCloseId:
            if (view_ && closeCommand_) closeCommand_();
            return;
        case kBoldId:
            bold_ = !bold_;
            RefreshButtonStates(2);
            ApplyToolbarFormat(kBold);
            return;
        case kItalicId:
            italic_ = !italic_;
            RefreshButtonStates(3);
            ApplyToolbarFormat(kItalic);
            return;
        case kUnderlineId:
            underline_ = !underline_;
            RefreshButtonStates(4);
            ApplyToolbarFormat(kUnderline);
            return;
        case kLeftId:
        case kCenterId:
        case kRightId:
            // Relies on the three alignment ids being consecutive in the order left, centre,
            // right: 1015 - 1014 = 1, which is centre.
            alignment_ = id - kLeftId;
            RefreshButtonStates(1);
            ApplyToolbarFormat(kAlignment);
            return;
        case kSaveId:
            if (view_) view_->SaveMemo();
            return;
        case kOpenId:
            // A cancelled question, or a save that did not happen, keeps the memo on screen.
            if (view_ && view_->PromptSaveMemo()) view_->OpenMemo();
            return;
        case kNewId:
            if (view_ && view_->PromptSaveMemo()) {
                // The toolbar returns to its defaults only after the new memo is made; when the
                // question is cancelled, neither the memo nor the toolbar changes.
                view_->NewMemo();
                ResetToolbar();
            }
            return;
        case kCutId:
            if (cutEnabled_ && view_) view_->Cut();
            return;
        case kCopyId:
            if (copyEnabled_ && view_) view_->Copy();
            return;
        case kPasteId:
            if (pasteEnabled_ && view_) view_->Paste();
            return;
        case kUndoId:
            if (undoEnabled_ && view_) view_->Undo();
            return;
        case kPrintId:
            if (view_) view_->Print();
            return;
        case kStampId:
            if (view_) {
                view_->InsertStamp();
                // The focus goes back to the editor so that typing can go on after the inserted
                // stamp.
                view_->FocusEditor();
            }
            return;
        default:
            return;
    }
}

void CQVMemoToolbarView::OnFontNameTimer() {
    // Stopping matters when the handler is called directly while the timer still runs: the pending
    // shot is dropped and the face is applied once. OnFontSizeTimer does the same for the size.
    fontNameTimer_->stop();
    ApplyToolbarFormat(kFace);
}

void CQVMemoToolbarView::OnFontSizeTimer() {
    fontSizeTimer_->stop();
    ApplyToolbarFormat(kSize);
}

// Turns one FormatKind into a call of the view. Character kinds set a mask and leave alignment at
// 0; kAlignment sets an alignment and leaves the mask at 0. An unknown kind leaves both at 0. With
// bold on, a click on italic sends both effects but only CFM_ITALIC in the mask.
void CQVMemoToolbarView::ApplyToolbarFormat(int kind) {
    std::uint32_t mask = 0;
    int alignment = 0;
    switch (kind) {
        case kBold:
            mask = CFM_BOLD;
            break;
        case kItalic:
            mask = CFM_ITALIC;
            break;
        case kUnderline:
            mask = CFM_UNDERLINE;
            break;
        case kFace:
            mask = CFM_FACE | CFM_CHARSET;
            break;
        case kSize:
            mask = CFM_SIZE;
            break;
        case kColor:
            mask = CFM_COLOR;
            break;
        case kAlignment:
            alignment = alignment_ == 0 ? PFA_LEFT : alignment_ == 1 ? PFA_CENTER : PFA_RIGHT;
            break;
        default:
            break;
    }
    // All three effects always go along; the mask says which of them applies.
    const std::uint32_t effects =
        (bold_ ? CFE_BOLD : 0) | (italic_ ? CFE_ITALIC : 0) | (underline_ ? CFE_UNDERLINE : 0);
    // The box is editable, so its text need not be a number; text without leading digits gives 0.
    const int size = LeadingInteger(fontSize_->currentText());
    const COLORREF colour = color_->GetChosenColor();
    const QString face = fontName_->currentText().left(kMaxFaceLength);
    if (!view_) return;
    view_->ApplyFormat(mask, effects, size, colour, face, alignment);
    // A choice in a box has taken the focus away from the text, so it is given back here.
    view_->FocusEditor();
}

// Shows the format reported by the view. It changes fields, buttons and box positions only and
// never calls ApplyToolbarFormat, which keeps a report from altering the text.
void CQVMemoToolbarView::UpdateFromFormat(const MemoCharFormat& cf, const MemoParaFormat& pf) {
    // A report without the mask bit counts as not bold, even if the effect bit is set. The next
    // click on the button then turns bold on.
    bold_ = (cf.mask & CFM_BOLD) && (cf.effects & CFE_BOLD);
    RefreshButtonStates(2);
    italic_ = (cf.mask & CFM_ITALIC) && (cf.effects & CFE_ITALIC);
    RefreshButtonStates(3);
    underline_ = (cf.mask & CFM_UNDERLINE) && (cf.effects & CFE_UNDERLINE);
    RefreshButtonStates(4);

    // The stored height is size * 19 twips; 240 twips from another program reads as 12.
    const int size = cf.heightTwips / kMemoTwipsPerPoint;
    // Compares numbers, not text: 266 twips / 19 = 14 selects "14" at position 4. A size that is
    // not in the list, such as 247 / 19 = 13, leaves the box as it was.
    for (int i = 0; i < fontSize_->count(); ++i) {
        if (LeadingInteger(fontSize_->itemText(i)) == size) {
            fontSize_->setCurrentIndex(i);
            break;
        }
    }
    // The position in kColorTable is used directly as the position in the colour box, so both must
    // keep the same order. A colour outside the ten entries leaves the box unchanged.
    for (int i = 0; i < 10; ++i) {
        if (kColorTable[i].color == cf.color) {
            color_->setCurrentIndex(i);
            break;
        }
    }
    const int face = fontName_->findText(cf.face, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unlisted face leaves the earlier choice standing, since position -1 would clear the box.
    if (face >= 0) fontName_->setCurrentIndex(face);

    if (pf.mask & PFM_ALIGNMENT) {
        if (pf.alignment == PFA_LEFT)
            alignment_ = 0;
        else if (pf.alignment == PFA_RIGHT)
            alignment_ = 2;
        else if (pf.alignment == PFA_CENTER)
            alignment_ = 1;
        RefreshButtonStates(1);
    }
}

// Restores the controls only; the memo's text is not touched, as nothing here goes to the view.
void CQVMemoToolbarView::ResetToolbar() {
    // Without "굴림" the last face stays chosen, as walking the list to find it leaves it there.
    const int gulim = fontName_->findText(QStringLiteral("굴림"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (fontName_->count() > 0) fontName_->setCurrentIndex(gulim >= 0 ? gulim : fontName_->count() - 1);
    fontSize_->setCurrentIndex(1);
    color_->setCurrentIndex(0);
    alignment_ = 0;
    bold_ = italic_ = underline_ = false;
    cutEnabled_ = copyEnabled_ = pasteEnabled_ = undoEnabled_ = printEnabled_ = true;
    RefreshButtonStates(0);
}

// Calls the button only when its state differs, so a report that changes nothing leaves it alone.
// A null button is skipped; SyncEnabled follows the same rule.
void CQVMemoToolbarView::SyncToggle(CHoverButton* b, bool pressed) {
    if (b && b->IsPressed() != pressed) b->SetPressed(pressed);
}

void CQVMemoToolbarView::SyncEnabled(CHoverButton* b, bool enabled) {
    if (b && b->IsButtonEnabled() != enabled) b->SetButtonEnabled(enabled);
}

// Copies the fields to the buttons and never the other way. Group 0 sets every state outright,
// whereas groups 2 to 7 go through the Sync helpers and act only on a difference. A number without
// a case, such as 5, does nothing.
void CQVMemoToolbarView::RefreshButtonStates(int which) {
    const auto alignments = [this] {
        button(kLeftId)->SetPressed(alignment_ == 0);
        button(kCenterId)->SetPressed(alignment_ == 1);
        button(kRightId)->SetPressed(alignment_ == 2);
    };
    switch (which) {
        case 0:
            alignments();
            button(kBoldId)->SetPressed(bold_);
            button(kItalicId)->SetPressed(italic_);
            button(kUnderlineId)->SetPressed(underline_);
            button(kCutId)->SetButtonEnabled(cutEnabled_);
            button(kCopyId)->SetButtonEnabled(copyEnabled_);
            button(kPasteId)->SetButtonEnabled(pasteEnabled_);
            button(kUndoId)->SetButtonEnabled(undoEnabled_);
            button(kPrintId)->SetButtonEnabled(printEnabled_);
            button(kSaveId)->SetButtonEnabled(true);
            update();
            break;
        case 1:
            alignments();
            break;
        case 2:
            SyncToggle(button(kBoldId), bold_);
            break;
        case 3:
            SyncToggle(button(kItalicId), italic_);
            break;
        case 4:
            SyncToggle(button(kUnderlineId), underline_);
            break;
        case 6:
            SyncEnabled(button(kCopyId), copyEnabled_);
            SyncEnabled(button(kCutId), cutEnabled_);
            SyncEnabled(button(kPasteId), pasteEnabled_);
            SyncEnabled(button(kUndoId), undoEnabled_);
            break;
        case 7:
            SyncEnabled(button(kPrintId), printEnabled_);
            break;
        default:
            break;
    }
}

// Each control has a fixed place and a width above which it shows, chosen to leave room for the
// close button at the right edge. The right-alignment button ends at 539 + 24 = 563, and 16 more
// gives 579. At w = 500 italic still shows, underline is hidden and the close button starts at
// 484.
void CQVMemoToolbarView::LayOut(int w) {
    const auto place = [](QWidget* control, bool fits, int x, int y, int cw, int ch) {
        if (!control) return;
        if (fits) {
            control->setGeometry(x, y, cw, ch);
            control->show();
        } else {
            control->hide();
        }
    };
    // The closed combo boxes take the row's height; their lists drop below it.
    constexpr int kBoxHeight = 20;
    place(icon_, true, 0, 0, 16, 16);
    place(button(kNewId), w > 121, 25, 0, 24, 24);
    place(button(kOpenId), w > 121, 49, 0, 24, 24);
    place(button(kSaveId), w > 121, 73, 0, 24, 24);
    place(button(kCutId), w > 233, 97, 0, 24, 24);
    place(button(kCopyId), w > 233, 121, 0, 24, 24);
    place(button(kPasteId), w > 233, 145, 0, 24, 24);
    place(button(kUndoId), w > 233, 169, 0, 24, 24);
    place(button(kPrintId), w > 233, 193, 0, 24, 24);
    place(fontName_, w > 384, 217, 2, 150, kBoxHeight);
    place(fontSize_, w > 434, 368, 2, 50, kBoxHeight);
    place(button(kBoldId), w > 459, 419, 0, 24, 24);
    place(button(kItalicId), w > 483, 443, 0, 24, 24);
    place(button(kUnderlineId), w > 507, 467, 0, 24, 24);
    // The three alignments share one limit, so they appear and vanish as a group; the file and
    // edit buttons are grouped likewise.
    place(button(kLeftId), w > 579, 491, 0, 24, 24);
    place(button(kCenterId), w > 579, 515, 0, 24, 24);
    place(button(kRightId), w > 579, 539, 0, 24, 24);
    place(color_, w > 680, 564, 0, 100, 24);
    place(button(kStampId), w > 706, 666, 0, 24, 24);
    // The close button is never hidden; a very narrow strip leaves it where it was.
    if (CHoverButton* close = button(kCloseId); close && w > 40) {
        close->setGeometry(w - 16, 4, 16, 15);
        close->show();
    }
    RefreshButtonStates(0);
}

void CQVMemoToolbarView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut(e->size().width());
}

// A chosen colour arrives as a message whose parameters are not used: ApplyToolbarFormat asks the
// colour box for the colour itself.
LRESULT CQVMemoToolbarView::WindowProc(unsigned message, WPARAM, LPARAM) {
    if (message == WM_COLOR_CHOSEN) ApplyToolbarFormat(kColor);
    return 0;
}

// Window messages are tried first and end here when handled; everything else takes the usual Qt
// path, including the resize events that lead to LayOut.
bool CQVMemoToolbarView::event(QEvent* e) {
    if (DispatchWindowMessage(*this, e)) return true;
    return QWidget::event(e);
}

}  // namespace halvio
