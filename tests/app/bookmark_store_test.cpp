/*
 * Checks CBookmarkStore against a real JSON file in a temporary folder. The cases change one
 * store, or plant a file before it is built, and then construct another store on the same path, so
 * what they compare has been through the disk. The index that Add returns is the bookmark's place
 * in its lecture's list, which is kept in order of position, and -1 means that the bookmark was
 * refused.
 */
#include "player/app/bookmark_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

class BookmarkStoreTest : public ::testing::Test {
protected:
    // Nothing creates the "state" folder beforehand, so the first test also needs the store to
    // make it when it writes.
    QString Path() const { return dir_.filePath("state/bookmarks.json"); }
    QTemporaryDir dir_;
};

TEST_F(BookmarkStoreTest, KeepsEachLecturesBookmarksInOrderAcrossInstances) {
    {
        CBookmarkStore store(Path());
        EXPECT_EQ(store.Add("a", {"둘째", 20000, 2}), 0);
        EXPECT_EQ(store.Add("a", {"첫째", 5000, 0}), 0);
        // An equal position goes behind the one already there, hence index 1. The list is now
        // 5000, 5000, 20000, so Rename at 2 reaches the 20000 entry and Remove at 0 takes the
        // older 5000.
        EXPECT_EQ(store.Add("a", {"같은 때, 나중", 5000, 0}), 1);
        EXPECT_EQ(store.Add("b", {"다른 강의", 1000, 0}), 0);
        EXPECT_TRUE(store.Rename("a", 2, "이름 바꿈"));
        EXPECT_TRUE(store.Remove("a", 0));
        EXPECT_FALSE(store.Remove("a", 5));
        EXPECT_EQ(store.Add("", {"열쇠 없음", 0, 0}), -1);
        EXPECT_TRUE(store.written());
    }
    // Written at every change: a fresh store reads all of it.
    const CBookmarkStore again(Path());
    EXPECT_EQ(again.List("a"), (std::vector<Bookmark>{{"같은 때, 나중", 5000, 0}, {"이름 바꿈", 20000, 2}}));
    EXPECT_EQ(again.List("b"), (std::vector<Bookmark>{{"다른 강의", 1000, 0}}));
    EXPECT_TRUE(again.List("c").empty());
}

TEST_F(BookmarkStoreTest, AnUnreadableFileIsEmptyAndAnOverlongNameIsCut) {
    // The text ends before its outer array and object are closed, so it does not parse as JSON at
    // all.
    test::WriteFile(Path(),
                    "{\"version\": 1, \"lectures\": [{\"key\": \"a\", \"bookmarks\": [{\"name\": 3}]}");
    CBookmarkStore store(Path());
    EXPECT_TRUE(store.List("a").empty());
    store.Add("a", {QString(5000, QChar(u'가')), 1, 0});
    EXPECT_EQ(CBookmarkStore(Path()).List("a")[0].name.size(), CBookmarkStore::kMaxNameChars);
}

TEST_F(BookmarkStoreTest, HoldsALecturesBookmarksToItsLimit) {
    // A store written elsewhere with more than a lecture may hold.
    QJsonArray many;
    for (int i = 0; i < CBookmarkStore::kMaxBookmarks + 200; ++i)
        many.append(QJsonObject{{"name", "b"}, {"position", i}, {"page", 0}});
    test::WriteFile(
        Path(),
        QJsonDocument(QJsonObject{{"version", 1},
                                  {"lectures", QJsonArray{QJsonObject{{"key", "a"}, {"bookmarks", many}}}}})
            .toJson());
    CBookmarkStore store(Path());
    EXPECT_EQ(store.List("a").size(), size_t(CBookmarkStore::kMaxBookmarks));
    // The limit counts per lecture: "a" is full and refuses, while "b" still accepts.
    EXPECT_EQ(store.Add("a", {"하나 더", 1, 0}), -1);
    EXPECT_GE(store.Add("b", {"다른 강의", 1, 0}), 0);
    EXPECT_EQ(CBookmarkStore(Path()).List("a").size(), size_t(CBookmarkStore::kMaxBookmarks));
}

TEST_F(BookmarkStoreTest, ALinkInTheStoresPlaceIsReplacedNotWrittenThrough) {
    const QString target = dir_.filePath("elsewhere.txt");
    test::WriteFile(target, "남의 파일");
    // QFile::link creates no folders, so the link's parent has to exist first.
    QDir().mkpath(dir_.filePath("state"));
    ASSERT_TRUE(QFile::link(target, Path()));
    CBookmarkStore store(Path());
    ASSERT_GE(store.Add("a", {"책갈피", 1000, 0}), 0);
    EXPECT_EQ(test::ReadFile(target), QByteArray("남의 파일"));
    EXPECT_FALSE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(CBookmarkStore(Path()).List("a").size(), 1u);
}

}  // namespace
}  // namespace halvio
