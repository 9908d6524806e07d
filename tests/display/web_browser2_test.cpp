#include "player/display/web_browser2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWindow>

#include <memory>

#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// Generous: the first browser of the program starts the web engine.
constexpr auto kLoadTimeout = 60s;

bool LoadAndWait(QWebEngineView* view, const std::function<void()>& start) {
    auto finished = std::make_shared<int>(0);
    auto ok = std::make_shared<bool>(false);
    auto c = QObject::connect(view, &QWebEngineView::loadFinished, [finished, ok](bool success) {
        ++*finished;
        *ok = success;
    });
    start();
    const bool done = WaitUntil([&] { return *finished > 0; }, kLoadTimeout);
    QObject::disconnect(c);
    return done && *ok;
}

// Runs a script in the page's main world and waits for its value.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
    struct State {
        bool done = false;
        QVariant value;
    };
    auto state = std::make_shared<State>();
    page->runJavaScript(script, [state](const QVariant& v) {
        state->value = v;
        state->done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return state->done; }, 20s)) << script.toStdString();
    return state->value;
}

class WebBrowser2Test : public ::testing::Test {
protected:
    QString WritePage(const QString& name, const QByteArray& html) {
        const QString path = dir_.filePath(name);
        test::WriteFile(path, html);
        return path;
    }
    QTemporaryDir dir_;
};

// A script in the page's head runs before the page has loaded; the external object must already
// be there for it.
TEST_F(WebBrowser2Test, ScriptInPageHeadReadsTheExternalProperty) {
    const QString path = WritePage("page.html",
                                   "<html><head><script>document.title = 'got:' + window.external.apwlwq;"
                                   "</script></head><body>x</body></html>");
    CWebBrowser2 browser;
    browser.resize(300, 200);
    browser.show();
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(path); }));
    EXPECT_EQ(browser.title(), "got:Lnwvac");
    EXPECT_EQ(browser.url(), QUrl::fromLocalFile(path));
}

// The lecture folder is the current folder while a lecture is open: relative names are shown
// from there, not taken as URLs.
TEST_F(WebBrowser2Test, RelativePathIsTakenFromTheCurrentFolder) {
    const QString path = WritePage("rel.html", "<html><head><title>relative</title></head></html>");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    CWebBrowser2 browser;
    const bool loaded = LoadAndWait(&browser, [&] { browser.Navigate("rel.html"); });
    QDir::setCurrent(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(browser.url(), QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
    EXPECT_EQ(browser.title(), "relative");
}

TEST_F(WebBrowser2Test, ExternalNamesMatchByTheirFirstThreeBytes) {
    const QString path = WritePage("names.html", "<html><body>names</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(path); }));

    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"window.external.apwlwq", "Lnwvac"},
        {"window.external.apXYZ", "Lnwvac"},
        {"window.external.ap", "Lnwvac"},
        {"window.external['\\uFF41\\uFF50wlwq']", "Lnwvac"},  // full-width letters count as ASCII
        {"window.external['a\\u0170']", "Lnwvac"},            // only the low byte of the 2nd unit
        {"window.external.apwlwq === 'Lnwvac'", "true"},      // a plain text, not an object
        {"window.external.xyz", "undefined"},
        {"window.external.xyz + 1", "NaN"},
        {"window.external.a", "undefined"},
        {"window.external.Apwlwq", "undefined"},
        {"window.external.pa", "undefined"},
        {"window.external['']", "undefined"},
        {"'apwlwq' in window.external", "true"},
        {"'xyz' in window.external", "false"},
        // A page cannot replace the object or its property.
        {"(function(){ try { window.external = {}; } catch (e) {} return window.external.apq; })()",
         "Lnwvac"},
        {"(function(){ window.external.apwlwq = 'x'; return window.external.apwlwq; })()", "Lnwvac"},
    };
    for (const Case& c : cases) {
        const QVariant v = RunScript(browser.page(), QStringLiteral("String(%1)").arg(c.expression));
        EXPECT_EQ(v.toString(), QString::fromLatin1(c.expected)) << c.expression;
    }
}

// Pages call helpers of their own on the object; every call succeeds, gives undefined, and the
// script goes on.
TEST_F(WebBrowser2Test, EveryCallOnTheExternalObjectSucceedsAndGivesNothing) {
    const QString path = WritePage("calls.html",
                                   "<html><head><script>"
                                   "var r = window.external.AddFavorite('a.html', 'lecture');"
                                   "window.external.Notify();"
                                   "document.title = 'ran:' + r;"
                                   "</script></head><body>calls</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(path); }));
    EXPECT_EQ(browser.title(), "ran:undefined");

    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"typeof window.external.Notify", "function"},
        {"window.external.Notify(1, 'x', {})", "undefined"},
        {"window.external['xyz'].call(null)", "undefined"},
        {"window.external.toString()", "undefined"},
        {"new window.external.Thing() instanceof Object", "true"},
        // Not a thenable: a promise resolved with the object settles.
        {"typeof window.external.then", "undefined"},
    };
    for (const Case& c : cases) {
        const QVariant v = RunScript(browser.page(), QStringLiteral("String(%1)").arg(c.expression));
        EXPECT_EQ(v.toString(), QString::fromLatin1(c.expected)) << c.expression;
    }
    RunScript(browser.page(),
              "Promise.resolve(window.external).then(function () { document.title = 'settled'; }); 0");
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "settled"; }, 10s));
}

TEST_F(WebBrowser2Test, FramesOfThePageSeeTheExternalObjectToo) {
    WritePage("inner.html",
              "<html><body><script>parent.document.title = 'inner:' + window.external.apwlwq;"
              "</script></body></html>");
    const QString outer =
        WritePage("outer.html", "<html><body><iframe src='inner.html'></iframe></body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(outer); }));
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "inner:Lnwvac"; }, 10s))
        << browser.title().toStdString();
}

// A right click inside the page: a plain view opens the engine's menu; the browser opens none.
TEST_F(WebBrowser2Test, RightClickShowsNoContextMenu) {
    const QString path = WritePage("menu.html",
                                   "<html><body style='margin:0'><div style='width:400px;"
                                   "height:300px'>text to click</div></body></html>");
    auto menuShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible()) return true;
        return false;
    };
    auto rightClick = [](QWebEngineView* view) {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPointF local(100, 80);
        const QPointF global = target->mapToGlobal(local.toPoint());
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };

    {
        QWebEngineView plain;
        plain.resize(400, 300);
        plain.show();
        ASSERT_TRUE(LoadAndWait(&plain, [&] { plain.load(QUrl::fromLocalFile(path)); }));
        rightClick(&plain);
        ASSERT_TRUE(WaitUntil(menuShown, 10s)) << "the way of clicking does not reach the page";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w)) w->close();
    }

    CWebBrowser2 browser;
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(path); }));
    // The page itself still hears the click: the event reaches it and only the menu is left out.
    RunScript(browser.page(),
              "document.title = 'none'; document.addEventListener('contextmenu', "
              "function () { document.title = 'heard'; }); 0");
    rightClick(&browser);
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "heard"; }, 10s));
    WaitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(menuShown());
}

}  // namespace
}  // namespace halvio
