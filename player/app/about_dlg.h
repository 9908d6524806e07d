#pragma once

// The About box: a borderless box on white with the program's bitmap, "Build <n>" and the maker's
// web address. A click on the address opens it in the browser; a click anywhere else closes the
// box.

#include <QDialog>

class QLabel;
class QPushButton;

namespace halvio {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(int build, const QString& webAddress, QWidget* parent = nullptr);

    QLabel* buildText() const { return buildText_; }
    QLabel* linkText() const { return linkText_; }
    QPushButton* okButton() const { return okButton_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString webAddress_;
    QPixmap bitmap_;
    QLabel* buildText_;
    QLabel* linkText_;
    QPushButton* okButton_;
};

}  // namespace halvio
