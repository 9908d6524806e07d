#include "platform/ui/qt_korean.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>

namespace halvio {
namespace {

// A label is English when it holds a Latin word and no Hangul: "찾을 위치(&L):" and "예(&Y)"
// are Korean, "Look in:" and "&Yes" are not. Names of formats stay as they are.
bool IsEnglish(const QString& text) {
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    bare.remove(QRegularExpression(QStringLiteral("\\bHTML\\b")));
    return !bare.contains(hangul) && bare.contains(latin);
}

QStringList EnglishTexts(const QWidget& widget) {
    QStringList english;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (IsEnglish(label->text())) english << label->text();
    }
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        if (IsEnglish(button->text())) english << button->text();
    }
    return english;
}

class QtKoreanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InstallQtKoreanTexts(*qApp)) << "qt6-translations-l10n missing"; }
    // Other suites in this program expect Qt's own texts.
    void TearDown() override {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST_F(QtKoreanTest, StandardDialogsAndButtonsSpeakKorean) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("알림"), QStringLiteral("저장할까요?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    box.show();
    EXPECT_EQ(EnglishTexts(box), QStringList());
    EXPECT_NE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));

    // Qt's own file dialog, the one shown when the desktop offers none.
    QFileDialog files(nullptr, QStringLiteral("열기"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.show();
    EXPECT_EQ(EnglishTexts(files), QStringList());

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    colours.show();
    EXPECT_EQ(EnglishTexts(colours), QStringList());
}

TEST_F(QtKoreanTest, WithoutTheCataloguesQtSpeaksEnglish) {
    // Shows that the check above can fail: the same box with the catalogues taken away.
    TearDown();
    QMessageBox box(QMessageBox::Question, QStringLiteral("알림"), QStringLiteral("저장할까요?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    EXPECT_FALSE(EnglishTexts(box).isEmpty());
}

}  // namespace
}  // namespace halvio
