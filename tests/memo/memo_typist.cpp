// memo_typist FOLDER DELAY_MS: a scripted editor for the keeping tests. A memo view beside the
// lecture "L" keeps its notes in FOLDER (keeping DELAY_MS after a change) while keys are typed into
// it, one every 10 ms: TypistText(n) after n keys. After each key it prints "typed n". It runs until
// it is killed.
#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

#include "memo_typist.h"
#include "platform/ui/ui.h"
#include "player/memo/lecture_notes.h"
#include "player/memo/qv_memo_rich_view.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    halvio::UiScript unattended;
    halvio::CQVMemoRichView view;
    view.resize(500, 300);
    view.show();
    halvio::CLectureNotes notes(&view, QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toInt());
    notes.SetLecture(QStringLiteral("L"));
    int typed = 0;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const QChar c = halvio::test::TypistKey(typed);
        if (c == '\n')
            QTest::keyClick(view.editor(), Qt::Key_Return);
        else
            QTest::keyClick(view.editor(), c.toLatin1());
        ++typed;
        std::printf("typed %d\n", typed);
        std::fflush(stdout);
    });
    keys.start(10);
    return QApplication::exec();
}
