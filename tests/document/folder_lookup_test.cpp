/*
 * Asks one FolderLookup and the platform's ResolveInFolder for the same names over a small folder
 * tree and expects equal answers. The names vary case, separators, dot segments and absolute
 * forms, and the list runs twice through the same lookup object.
 */
#include "player/document/folder_lookup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/paths.h"
#include "test_support.h"

namespace halvio {
namespace {

// The cached lookup answers exactly as the platform's lookup does.
TEST(FolderLookup, AnswersAsResolveInFolder) {
    QTemporaryDir dir;
    const QString root = dir.filePath("lecture");
    for (const char* file : {"page1.qvo", "PAGE2.QVO", "Images/Back.JPG", "images2/a.png", "그림/사진.jpg"})
        test::WriteFile(root + "/" + file, "x");
    // This file lies beside the lecture folder and does exist, so an empty answer for it means
    // that the name was refused, not that nothing was found.
    test::WriteFile(dir.filePath("outside.txt"), "x");
    FolderLookup lookup(root);
    const char* names[] = {"page1.qvo",
                           "PAGE1.QVO",
                           "page2.qvo",
                           "page3.qvo",
                           "images\\back.jpg",
                           "IMAGES/BACK.JPG",
                           "images\\\\back.jpg",
                           ".\\images\\back.jpg",
                           "images\\missing.jpg",
                           "IMAGES2\\A.PNG",
                           "그림\\사진.jpg",
                           "..\\outside.txt",
                           "images\\..\\page1.qvo",
                           "/etc/passwd",
                           "C:\\page1.qvo",
                           "",
                           ".",
                           "images"};
    for (int round = 0; round < 2; ++round) {  // the second round answers from the cache
        for (const char* name : names) {
            const QString n = QString::fromUtf8(name);
            EXPECT_EQ(lookup.Resolve(n), ResolveInFolder(root, n)) << name;
        }
    }
    // Two answers are spelled out, since the comparison above would also pass if both lookups were
    // wrong in the same way.
    EXPECT_EQ(lookup.Resolve("PAGE2.qvo"), root + "/PAGE2.QVO");
    EXPECT_EQ(lookup.Resolve("..\\outside.txt"), "");
}

}  // namespace
}  // namespace halvio
