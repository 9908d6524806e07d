#include "player/app/resume_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <csignal>

#include "app_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

class ResumeStoreTest : public ::testing::Test {
protected:
    QString Store() const { return dir_.filePath("state/resume.json"); }
    QString Archive(const QString& name, const QByteArray& bytes) const {
        const QString path = dir_.filePath(name);
        test::WriteFile(path, bytes);
        return path;
    }
    static QByteArray Bytes(qint64 size, char fill) { return QByteArray(size, fill); }

    QTemporaryDir dir_;
};

TEST_F(ResumeStoreTest, IdentityFollowsTheContentsNotTheName) {
    constexpr qint64 kMiB = 1 << 20;
    const QByteArray big = Bytes(3 * kMiB, 'a');
    const QString key = CResumeStore::LectureKey(Archive("lecture.KOB", big));
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(CResumeStore::LectureKey(Archive("renamed copy.kob", big)), key);

    // A change in the first or the last MiB, or in the size, is another lecture; the middle is not
    // read, which keeps opening a large archive cheap.
    QByteArray head = big, tail = big, middle = big;
    head[10] = 'b';
    tail[big.size() - 10] = 'b';
    middle[big.size() / 2] = 'b';
    EXPECT_NE(CResumeStore::LectureKey(Archive("head.KOB", head)), key);
    EXPECT_NE(CResumeStore::LectureKey(Archive("tail.KOB", tail)), key);
    EXPECT_NE(CResumeStore::LectureKey(Archive("longer.KOB", big + 'a')), key);
    EXPECT_EQ(CResumeStore::LectureKey(Archive("middle.KOB", middle)), key);

    // Small archives: the whole file counts.
    EXPECT_NE(CResumeStore::LectureKey(Archive("s1.KOB", "abc")),
              CResumeStore::LectureKey(Archive("s2.KOB", "abd")));
    EXPECT_TRUE(CResumeStore::LectureKey(dir_.filePath("missing.KOB")).isEmpty());
    EXPECT_TRUE(CResumeStore::LectureKey(dir_.path()).isEmpty());
}

TEST_F(ResumeStoreTest, PointsSurviveANewStoreAndTheOldestGoBeyondTheBound) {
    // A store that an earlier run left with more lectures than the bound, written at once rather
    // than by a write per lecture (which costs minutes under the sanitizers' slow unwinding).
    QJsonArray lectures;
    for (int i = 0; i < CResumeStore::kMaxLectures + 20; ++i)
        lectures.append(QJsonObject{
            {"key", QString("k%1").arg(i)}, {"position", i * 1000}, {"page", i % 7}, {"length", 900000}});
    QDir().mkpath(QFileInfo(Store()).absolutePath());
    test::WriteFile(Store(), QJsonDocument(QJsonObject{{"version", 1}, {"lectures", lectures}}).toJson());
    {
        CResumeStore store(Store());
        // Reading keeps the most recent ones.
        EXPECT_EQ(store.size(), CResumeStore::kMaxLectures);
        EXPECT_FALSE(store.Find("k19"));
        ASSERT_TRUE(store.Find("k20"));
        // Seen again: the oldest becomes the most recent, so the next new one pushes out k21.
        ASSERT_TRUE(store.Remember("k20", {42000, 3, 900000}));
        EXPECT_EQ(store.size(), CResumeStore::kMaxLectures);
        ASSERT_TRUE(store.Remember("fresh", {1, 0, 0}));
        EXPECT_EQ(store.size(), CResumeStore::kMaxLectures);
    }
    CResumeStore store(Store());
    EXPECT_EQ(store.size(), CResumeStore::kMaxLectures);
    ASSERT_TRUE(store.Find("k20"));
    EXPECT_EQ(store.Find("k20")->positionMs, 42000);
    EXPECT_EQ(store.Find("k20")->page, 3);
    EXPECT_FALSE(store.Find("k0"));
    EXPECT_FALSE(store.Find("k21"));
    EXPECT_TRUE(store.Find("fresh"));
    ASSERT_TRUE(store.Find("k22"));
    EXPECT_EQ(store.Find("k22")->positionMs, 22000);
    EXPECT_EQ(store.Find("k22")->page, 1);
    EXPECT_EQ(store.Find("k22")->lengthMs, 900000);

    ASSERT_TRUE(store.Forget("k22"));
    EXPECT_FALSE(CResumeStore(Store()).Find("k22"));
}

TEST_F(ResumeStoreTest, AFileThatIsNotAStoreCountsAsEmptyAndIsReplaced) {
    const QByteArray cases[] = {
        "",
        "{",
        "[1,2,3]",
        "{\"version\":2,\"lectures\":[]}",
        "\xff\xfe garbage",
        R"({"version":1,"lectures":[{"key":"","position":5},{"key":"x","position":-4},{"key":"y"}]})",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        QDir().mkpath(QFileInfo(Store()).absolutePath());
        test::WriteFile(Store(), bytes);
        CResumeStore store(Store());
        EXPECT_EQ(store.size(), 0);
        ASSERT_TRUE(store.Remember("k", {1000, 0, 0}));
        EXPECT_EQ(CResumeStore(Store()).Find("k")->positionMs, 1000);
    }
}

// The store is replaced whole or not at all: a write that fails half-way (here: the file size
// limit) leaves the previous store as it was, and no stray file beside it.
TEST_F(ResumeStoreTest, AFailedWriteLeavesThePreviousStore) {
    CResumeStore store(Store());
    ASSERT_TRUE(store.Remember("first", {7000, 1, 60000}));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The store grows until a write no longer fits under the limit.
    QByteArray before;
    int failedAt = -1;
    for (int i = 0; i < 200 && failedAt < 0; ++i) {
        before = test::ReadFile(Store());
        if (!store.Remember(QString("more-%1").arg(i), {i, 0, 0})) failedAt = i;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_GT(failedAt, 0);
    EXPECT_EQ(test::ReadFile(Store()), before);
    EXPECT_EQ(QDir(QFileInfo(Store()).absolutePath()).entryList(QDir::Files), QStringList{"resume.json"});
    const CResumeStore reread(Store());
    ASSERT_TRUE(reread.Find("first"));
    EXPECT_EQ(reread.Find("first")->positionMs, 7000);
    EXPECT_TRUE(reread.Find(QString("more-%1").arg(failedAt - 1)));
    EXPECT_FALSE(reread.Find(QString("more-%1").arg(failedAt)));
}

// A store that is a link to a file elsewhere: the write puts a store of its own in the link's place
// and leaves the target as it was.
TEST_F(ResumeStoreTest, AWriteReplacesALinkAndLeavesItsTargetAlone) {
    CResumeStore seed(dir_.filePath("elsewhere/resume.json"));
    ASSERT_TRUE(seed.Remember("theirs", {1000, 0, 5000}));
    const QByteArray theirs = test::ReadFile(seed.filePath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Store()).absolutePath()));
    ASSERT_TRUE(QFile::link(seed.filePath(), Store()));

    CResumeStore store(Store());
    ASSERT_TRUE(store.Find("theirs"));  // read through the link
    ASSERT_TRUE(store.Remember("mine", {2000, 1, 5000}));
    EXPECT_EQ(test::ReadFile(seed.filePath()), theirs);
    EXPECT_FALSE(QFileInfo(Store()).isSymLink());
    EXPECT_TRUE(QFileInfo(Store()).isFile());
    const CResumeStore reread(Store());
    ASSERT_TRUE(reread.Find("mine"));
    EXPECT_EQ(reread.Find("mine")->positionMs, 2000);
    EXPECT_TRUE(reread.Find("theirs"));
}

TEST_F(ResumeStoreTest, TheDefaultStoreLivesInTheStateFolder) {
    test::ScopedEnv state("XDG_STATE_HOME", dir_.filePath("xdg-state"));
    EXPECT_EQ(CResumeStore::DefaultFilePath(), dir_.filePath("xdg-state/HalvioPlayer/resume.json"));
    EXPECT_TRUE(QFileInfo(dir_.filePath("xdg-state/HalvioPlayer")).isDir());
}

}  // namespace
}  // namespace halvio
