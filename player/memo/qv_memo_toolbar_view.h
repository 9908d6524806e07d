#pragma once

// The strip of controls above the memo text: new, open and save; cut, copy, paste, undo and print;
// the font name and size boxes; bold, italic and underline; the three alignments; the colour box
// and the close button. Each action becomes a call of the memo view, and the format the view
// reports at the caret shows here. Controls are named by their ids ("1004" is the font-name box).
// UI thread only.

#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "platform/messages.h"
#include "player/memo/memo_format.h"

class QComboBox;
class QLabel;
class QShortcut;
class QTimer;

namespace halvio {

class CColorComboBox;
class CHoverButton;
class CQVMemoRichView;

class CQVMemoToolbarView : public QWidget, public WindowMessageReceiver {
    Q_OBJECT
public:
    static constexpr int kCloseId = 1001;
    static constexpr int kIconId = 1003;
    static constexpr int kFontNameId = 1004;
    static constexpr int kFontSizeId = 1005;
    static constexpr int kBoldId = 1008;
    static constexpr int kItalicId = 1009;
    static constexpr int kUnderlineId = 1010;
    static constexpr int kColorId = 1012;
    static constexpr int kLeftId = 1014;
    static constexpr int kCenterId = 1015;
    static constexpr int kRightId = 1016;
    static constexpr int kCutId = 1017;
    static constexpr int kCopyId = 1018;
    static constexpr int kPasteId = 1019;
    static constexpr int kUndoId = 1020;
    static constexpr int kPrintId = 1021;
    static constexpr int kNewId = 1022;
    static constexpr int kOpenId = 1023;
    static constexpr int kSaveId = 1024;
    // Inserts the lecture's moment at the caret; placed after the colour box.
    static constexpr int kStampId = 1025;
    // Timer 4 after a font-name choice, timer 5 after a font-size choice: the box settles its
    // edit text before the tool bar reads it.
    static constexpr int kChoiceDelayMs = 50;

    // The ApplyToolbarFormat kinds.
    enum FormatKind {
        kBold = 1,
        kItalic = 2,
        kUnderline = 3,
        kFace = 4,
        kSize = 5,
        kColor = 6,
        kAlignment = 7
    };

    explicit CQVMemoToolbarView(QWidget* parent = nullptr);
    ~CQVMemoToolbarView() override;

    // The memo view the tool bar drives; calls are skipped while there is none. The view's
    // caret reports come back through UpdateFromFormat.
    void SetMemoView(CQVMemoRichView* view);
    // The frame's memo command (it hides the memo rows).
    void SetCloseCommand(std::function<void()> command) { closeCommand_ = std::move(command); }

    void UpdateFromFormat(const MemoCharFormat& cf, const MemoParaFormat& pf);
    // "굴림", 10, black, left, no bold, italic or underline, every edit button enabled.
    void ResetToolbar();
    void ApplyToolbarFormat(int kind);
    // 0 everything, 1 the alignments, 2/3/4 bold/italic/underline, 6 the edit buttons, 7 print.
    void RefreshButtonStates(int which);
    // Places the controls for a client width; what does not fit is hidden.
    void LayOut(int width);

    CHoverButton* button(int id) const;
    QComboBox* fontNameBox() const { return fontName_; }
    QComboBox* fontSizeBox() const { return fontSize_; }
    CColorComboBox* colorBox() const { return color_; }
    QLabel* memoIcon() const { return icon_; }
    QTimer* fontNameTimer() const { return fontNameTimer_; }
    QTimer* fontSizeTimer() const { return fontSizeTimer_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    bool underline() const { return underline_; }
    int alignment() const { return alignment_; }

    // The timer handlers, public so that tests need not wait for the timers.
    void OnFontNameTimer();
    void OnFontSizeTimer();

    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

    // The keys that stand for buttons while the memo's editor has the focus, with what they do
    // (listed in the shortcut list).
    struct MemoKey {
        int button;
        QKeySequence keys;
        QString text;
    };
    static const std::vector<MemoKey>& MemoKeys();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CHoverButton* AddButton(int id, int bitmapId, const QString& tip);
    void OnClicked(int id);
    void SyncToggle(CHoverButton* button, bool pressed);
    void SyncEnabled(CHoverButton* button, bool enabled);

    QPointer<CQVMemoRichView> view_;
    std::function<void()> closeCommand_;
    QLabel* icon_ = nullptr;
    QComboBox* fontName_ = nullptr;
    QComboBox* fontSize_ = nullptr;
    CColorComboBox* color_ = nullptr;
    QTimer* fontNameTimer_ = nullptr;
    QTimer* fontSizeTimer_ = nullptr;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    int alignment_ = 0;  // 0 left, 1 centre, 2 right
    bool cutEnabled_ = true;
    bool copyEnabled_ = true;
    bool pasteEnabled_ = true;
    bool undoEnabled_ = true;
    bool printEnabled_ = true;
    std::vector<QPointer<QShortcut>> keys_;  // on the editor, which owns them
};

}  // namespace halvio
