/*
 * Checks which text of an HTML page counts as visible, how its bytes are decoded, and what is left
 * of broken markup.
 */
#include "player/search/html_text.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace halvio {
namespace {

TEST(HtmlText, KeepsWhatThePageShows) {
    const QByteArray page =
        "<html><head><title>숨은 제목</title><style>p { color: red }</style>"
        "<script>var 광합성 = 1;</script></head>"
        "<body><!-- 주석 --><p>빛&nbsp;에너지&amp;<b>광합성</b></p>&#54620;&#xAE00;<br>끝</body></html>";
    // Tags separate words, even the inline b tag after the ampersand, and several in a row leave
    // one space.
    EXPECT_EQ(VisibleTextOfHtml(page), QStringLiteral("빛 에너지& 광합성 한글 끝"));
}

TEST(HtmlText, ReadsTheDeclaredOrLikelyCharset) {
    const std::string cp949 = Utf8ToCp949("<p>엽록체</p>");
    const QByteArray declared = "<meta charset=\"euc-kr\">" + QByteArray::fromStdString(cp949);
    EXPECT_EQ(VisibleTextOfHtml(declared), QStringLiteral("엽록체"));
    // Undeclared bytes that are not UTF-8 are the authoring tool's CP949.
    EXPECT_EQ(VisibleTextOfHtml(QByteArray::fromStdString(cp949)), QStringLiteral("엽록체"));
    EXPECT_EQ(VisibleTextOfHtml("<p>엽록체</p>"), QStringLiteral("엽록체"));
}

TEST(HtmlText, SurvivesBrokenMarkup) {
    EXPECT_EQ(VisibleTextOfHtml("앞 <b 끝나지 않은"), QStringLiteral("앞"));
    EXPECT_EQ(VisibleTextOfHtml("<script>끝나지 않은 스크립트"), QString());
    // A number beyond the last Unicode character, 1114111, is dropped, while an unknown name stays
    // as written.
    EXPECT_EQ(VisibleTextOfHtml("&#99999999; &bogus; 뒤"), QStringLiteral("&bogus; 뒤"));
}

}  // namespace
}  // namespace halvio
