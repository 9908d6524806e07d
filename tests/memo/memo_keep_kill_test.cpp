// Nothing typed is lost: the scripted editor is killed at random moments while it types, and each
// time the kept copy is a whole memo that holds everything typed more than the keeping delay (and
// a second for the writing on a busy machine) before the kill.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <csignal>
#include <random>
#include <vector>

#include "memo_typist.h"
#include "player/richtext/rtf_reader.h"
#include "test_support.h"

namespace halvio {
namespace {

constexpr int kDelayMs = 300;
constexpr int kSlackMs = 1000;

TEST(MemoKeeping, KilledWhileTypingTheKeptCopyIsWholeAndRecent) {
    std::mt19937 rng(20270104);
    std::uniform_int_distribution<int> after(50, 1500);
    int withCopy = 0;
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(test::BuiltProgram("memo_typist"), {dir.path(), QString::number(kDelayMs)});
        ASSERT_TRUE(p.waitForStarted(30000));
        // When each count of keys was seen: the key was typed before.
        std::vector<qint64> seenAt;
        QElapsedTimer clock;
        const int killAfter = after(rng);
        bool started = false;
        QByteArray pending;
        while (!started || clock.elapsed() < killAfter) {
            if (!p.waitForReadyRead(30000)) break;
            pending += p.readAllStandardOutput();
            if (!started) {
                clock.start();
                started = true;
            }
            while (pending.contains('\n')) {
                const qsizetype end = pending.indexOf('\n');
                if (pending.startsWith("typed ")) seenAt.push_back(clock.elapsed());
                pending.remove(0, end + 1);
            }
        }
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(30000));
        const qint64 killedAt = clock.elapsed();
        ASSERT_FALSE(seenAt.empty());

        int mustHave = 0;
        for (qint64 t : seenAt)
            if (t < killedAt - kDelayMs - kSlackMs) ++mustHave;
        const QString path = dir.filePath("L.rtf");
        if (!QFile::exists(path)) {
            EXPECT_EQ(mustHave, 0) << "nothing kept after " << killedAt << " ms";
            continue;
        }
        ++withCopy;
        QTextDocument doc;
        ASSERT_TRUE(ReadRtf(test::ReadFile(path), doc)) << "not a whole memo";
        const QString kept = doc.toPlainText();
        EXPECT_TRUE(test::TypistText(int(kept.size())) == kept)
            << "not what was typed: " << kept.toStdString();
        EXPECT_GE(kept.size(), mustHave) << "older than the keeping delay at " << killedAt << " ms";
        EXPECT_LE(kept.size(), int(seenAt.size()) + 50);
    }
    EXPECT_GT(withCopy, 50) << "most runs type for longer than the delay";
}

}  // namespace
}  // namespace halvio
