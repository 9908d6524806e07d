#include "player/display/web_browser2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWindow>

#include <memory>

#include "platform/shell.h"
#include "player/display/lecture_scheme.h"
#include "player/display/web_profiles.h"
#include "test_http_server.h"
#include "test_support.h"

namespace halvio {

// What reached the desktop's opener: QDesktopServices hands a scheme with a handler to it.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Grows in order of arrival. A test that provokes an entry on purpose has to clear it before
    // expecting the list to stay empty.
    std::vector<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it must stay a slot
    // taking one QUrl, and the string "Open" given to setUrlHandler must change with it.
    void Open(const QUrl& url) { urls.push_back(url); }
};

namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// The pages' schemes are known to the web engine only if registered before the application.
const test::BeforeApplication registerSchemes(&CWebProfiles::RegisterSchemes);

// Generous: the first browser of the program starts the web engine.
constexpr auto kLoadTimeout = 60s;

// Returns true only for a load that finished and succeeded. A failed load and a wait that ran out
// both give false, so a caller expecting false cannot tell the two apart.
bool LoadAndWait(QWebEngineView* view, const std::function<void()>& start) {
    auto finished = std::make_shared<int>(0);
    auto ok = std::make_shared<bool>(false);
    auto c = QObject::connect(view, &QWebEngineView::loadFinished, [finished, ok](bool success) {
        ++*finished;
        *ok = success;
    });
    // Started only after the handler is connected, so a load that finishes at once is still
    // counted.
    start();
    const bool done = WaitUntil([&] { return *finished > 0; }, kLoadTimeout);
    // The same view is often passed in again; without this, handlers of earlier calls would pile
    // up on it.
    QObject::disconnect(c);
    return done && *ok;
}

// Runs a script in the page's main world and waits for its value.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
    struct State {
        bool done = false;
        QVariant value;
    };
    // The callback owns a share of the state, so an answer that comes after the wait has given up
    // still writes to living memory and not to a dead stack frame.
    auto state = std::make_shared<State>();
    page->runJavaScript(script, [state](const QVariant& v) {
        state->value = v;
        state->done = true;
    });
    // ASSERT_TRUE returns without a value and cannot be used in a function that returns one. After
    // a timeout the caller therefore gets an invalid QVariant, whose text is empty.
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
    CWebProfiles web_;
    QTemporaryDir dir_;
};

// A script in the page's head runs before the page has loaded; the external object must already
// be there for it.
TEST_F(WebBrowser2Test, ScriptInPageHeadReadsTheExternalProperty) {
    // The title is the script's only report. If the object came after the page had loaded, the
    // head script would already have run and the title would not read "got:Lnwvac".
    const QString path = WritePage("page.html",
                                   "<html><head><script>document.title = 'got:' + window.external.apwlwq;"
                                   "</script></head><body>x</body></html>");
    CWebBrowser2 browser;
    browser.resize(300, 200);
    browser.show();
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(dir_.path(), path); }));
    EXPECT_EQ(browser.title(), "got:Lnwvac");
    EXPECT_EQ(browser.url().scheme(), kLectureScheme);
    EXPECT_EQ(browser.url().path(), "/page.html");
}

// The lecture folder is the current folder while a lecture is open: relative names are shown
// from there, not taken as URLs. Without a lecture folder the page's own folder is its lecture.
TEST_F(WebBrowser2Test, RelativePathIsTakenFromTheCurrentFolder) {
    WritePage("sub/rel.html", "<html><head><title>relative</title></head></html>");
    // The current folder belongs to the whole process. It is put back before the load's result is
    // asserted, because a failing ASSERT_TRUE leaves the test at once and would leave the later
    // tests in this folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    CWebBrowser2 browser;
    const bool loaded = LoadAndWait(&browser, [&] { browser.Navigate(QString(), "sub/rel.html"); });
    QDir::setCurrent(previous);
    ASSERT_TRUE(loaded);
    // With no lecture folder given, "sub" becomes the root, so the path is "/rel.html" and not
    // "/sub/rel.html".
    EXPECT_EQ(browser.url().path(), "/rel.html");
    EXPECT_EQ(browser.title(), "relative");
}

// The expected values follow from the bytes of a name in little-endian UTF-16, where "ap" begins
// 61 00 70. The high byte of the second unit is the fourth byte and does not count: U+0170 is 70
// 01, so 'a' followed by it matches. "Apwlwq" begins with 41 and "a" has no second unit, so both
// give undefined.
TEST_F(WebBrowser2Test, ExternalNamesMatchByTheirFirstThreeBytes) {
    const QString path = WritePage("names.html", "<html><body>names</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(dir_.path(), path); }));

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
        // String() turns undefined, NaN and booleans into text on the page's side, so one
        // comparison serves all cases. An undefined value returned directly would arrive as an
        // empty text.
        const QVariant v = RunScript(browser.page(), QStringLiteral("String(%1)").arg(c.expression));
        EXPECT_EQ(v.toString(), QString::fromLatin1(c.expected)) << c.expression;
    }
}

// Pages call helpers of their own on the object; every call succeeds, gives undefined, and the
// script goes on.
TEST_F(WebBrowser2Test, EveryCallOnTheExternalObjectSucceedsAndGivesNothing) {
    // The title is set after both calls. Had either thrown, the script would have stopped there
    // and "ran:undefined" would never appear.
    const QString path = WritePage("calls.html",
                                   "<html><head><script>"
                                   "var r = window.external.AddFavorite('a.html', 'lecture');"
                                   "window.external.Notify();"
                                   "document.title = 'ran:' + r;"
                                   "</script></head><body>calls</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(dir_.path(), path); }));
    EXPECT_EQ(browser.title(), "ran:undefined");

    struct Case {
        const char* expression;
        const char* expected;
    };
    // An unknown name has to be callable here, yet print as "undefined" and give NaN when 1 is
    // added in the test of the names above. A function whose conversion to a primitive gives
    // undefined meets both. The name "then" is the exception and has to be really undefined.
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
    // A promise resolved with an object calls the object's "then" if that is a function, and waits
    // for it to answer. A callable that does nothing would leave the promise pending and the title
    // unchanged. The closing 0 makes the script's own value a plain number.
    RunScript(browser.page(),
              "Promise.resolve(window.external).then(function () { document.title = 'settled'; }); 0");
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "settled"; }, 10s));
}

// The inner page reports by writing its parent's title, which a browser permits only between pages
// of one origin. The title is therefore evidence that the frame has the object and also that it
// was served from the same lecture address.
TEST_F(WebBrowser2Test, FramesOfThePageSeeTheExternalObjectToo) {
    WritePage("inner.html",
              "<html><body><script>parent.document.title = 'inner:' + window.external.apwlwq;"
              "</script></body></html>");
    const QString outer =
        WritePage("outer.html", "<html><body><iframe src='inner.html'></iframe></body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(dir_.path(), outer); }));
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "inner:Lnwvac"; }, 10s))
        << browser.title().toStdString();
}

// A right click inside the page: a plain view opens the engine's menu; the browser opens none.
TEST_F(WebBrowser2Test, RightClickShowsNoContextMenu) {
    const QString path = WritePage("menu.html",
                                   "<html><body style='margin:0'><div style='width:400px;"
                                   "height:300px'>text to click</div></body></html>");
    // The engine's menu is a popup window of its own and not a child of the view, so it is looked
    // for among the top-level widgets.
    auto menuShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible()) return true;
        return false;
    };
    auto rightClick = [](QWebEngineView* view) {
        // The view passes its input to an inner widget, its focus proxy. Events sent to the view
        // itself would not reach the page.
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
        // The control: if this click opened no menu here either, its absence in the browser below
        // would prove nothing.
        QWebEngineView plain;
        plain.resize(400, 300);
        plain.show();
        ASSERT_TRUE(LoadAndWait(&plain, [&] { plain.load(QUrl::fromLocalFile(path)); }));
        rightClick(&plain);
        ASSERT_TRUE(WaitUntil(menuShown, 10s)) << "the way of clicking does not reach the page";
        // Menus left open would be found by menuShown() at the end and fail the test for the wrong
        // reason.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w)) w->close();
    }

    CWebBrowser2 browser;
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(dir_.path(), path); }));
    // The page itself still hears the click: the event reaches it and only the menu is left out.
    RunScript(browser.page(),
              "document.title = 'none'; document.addEventListener('contextmenu', "
              "function () { document.title = 'heard'; }); 0");
    rightClick(&browser);
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "heard"; }, 10s));
    // A condition that is never true makes this a pause in which events are still delivered. The
    // page hears of the click before a menu would appear, so a menu gets half a second to show up.
    WaitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(menuShown());
}

// --- Lecture pages stay inside their lecture ------------------------------------------------------

// A page of a lecture and a file beside the lecture that it must not read.
class LecturePageTest : public ::testing::Test {
protected:
    // The lecture is a subfolder of the temporary folder and secret.txt lies beside it, so one
    // step up from the lecture's root would reach the secret.
    void SetUp() override {
        lecture_ = dir_.filePath("lecture");
        test::WriteFile(lecture_ + "/Notes/Inside.txt", "inside text");
        test::WriteFile(lecture_ + "/자료/메모.txt", "memo text");
        test::WriteFile(dir_.filePath("secret.txt"), "secret text");
        // Web addresses meant for the system browser end here, so no test opens a real one. The
        // hook keeps a pointer to this fixture.
        SetShellOpenHook([this](const QUrl& url) {
            shellOpened_.push_back(url);
            return true;
        });
        // While a handler is set, QDesktopServices::openUrl calls it for that scheme in place of
        // starting a program.
        for (const char* scheme : kForeignSchemes) QDesktopServices::setUrlHandler(scheme, &desktop_, "Open");
    }
    // Both registrations outlive the test unless removed, and both refer to members of this
    // fixture.
    void TearDown() override {
        SetShellOpenHook(nullptr);
        for (const char* scheme : kForeignSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    // Writes below the lecture folder and not the temporary root. An existing page of that name is
    // replaced, which the loops over links rely on.
    QString WritePage(const QString& name, const QByteArray& html) {
        const QString path = lecture_ + "/" + name;
        test::WriteFile(path, html);
        return path;
    }

    // Reads url from the page with a synchronous XMLHttpRequest and with fetch(): "status:text"
    // or "error" for each.
    static std::pair<QString, QString> Read(QWebEnginePage* page, const QString& url) {
        // The address goes into a JavaScript literal unescaped, so it may not hold a single quote,
        // and a backslash must arrive doubled to be read as one.
        const QString quoted = "'" + url + "'";
        const QString xhr = RunScript(page, QString("(function () { var x = new XMLHttpRequest();"
                                                    " try { x.open('GET', %1, false); x.send();"
                                                    " return x.status + ':' + x.responseText; }"
                                                    " catch (e) { return 'error'; } })()")
                                                .arg(quoted))
                                .toString();
        // runJavaScript does not wait for a promise, so the result is parked in a page variable.
        // It is reset first, or the answer of the previous call would be taken for this one.
        RunScript(page, QString("window.fetched = undefined; fetch(%1).then(function (r) { return r.text()"
                                ".then(function (t) { window.fetched = r.status + ':' + t; }); },"
                                " function () { window.fetched = 'error'; }); 0")
                            .arg(quoted));
        QString fetched;
        WaitUntil(
            [&] {
                // Undefined is mapped to an empty text that means "not yet". A finished answer is
                // never empty, since even an empty body gives "200:". If nothing arrives in time,
                // the second value returned stays empty.
                const QVariant v = RunScript(page, "window.fetched === undefined ? '' : window.fetched");
                fetched = v.toString();
                return !fetched.isEmpty();
            },
            20s);
        return {xhr, fetched};
    }

    // Left-clicks the view at a point of the page.
    static void Click(QWebEngineView* view, QPoint at) {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }

    // A page of one link filling it.
    static QByteArray LinkPage(const QString& href, const QString& target = QString()) {
        // The link covers 400 by 300 pixels from the corner, so a click at (100, 100) hits it
        // without asking the page for its position. The href goes between double quotes and may
        // not contain one.
        const QString targetAttribute = target.isEmpty() ? QString() : " target='" + target + "'";
        return QString(
                   "<html><head><title>links</title></head><body style='margin:0'>"
                   "<a href=\"%1\"%2 style='display:block;width:400px;height:300px'>link</a>"
                   "</body></html>")
            .arg(href, targetAttribute)
            .toUtf8();
    }

    static constexpr const char* kForeignSchemes[] = {"mailto", "smb", "file", "halvio-test-opener", "ftp"};
    CWebProfiles web_;
    QTemporaryDir dir_;
    QString lecture_;
    DesktopRecorder desktop_;
    std::vector<QUrl> shellOpened_;
};

// The page reads its own lecture, case as written on another file system, and not one file by a
// file:// URL, neither beside the lecture nor in it. The engine's default would let it: a plain
// view on a local page reads the file beside it.
TEST_F(LecturePageTest, FileReadsFailAndTheLectureIsReadThroughItsScheme) {
    const QString secret = QUrl::fromLocalFile(dir_.filePath("secret.txt")).toString();
    {
        const QString path = WritePage("plain.html", "<html><body>plain</body></html>");
        QWebEngineView plain;
        ASSERT_TRUE(LoadAndWait(&plain, [&] { plain.load(QUrl::fromLocalFile(path)); }));
        ASSERT_TRUE(Read(plain.page(), secret).first.endsWith(":secret text"))
            << "the default is not what we think";
    }

    const QString path = WritePage("page.html", "<html><body>page</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));

    struct Case {
        QString url;
        const char* xhr;    // expected of XMLHttpRequest
        const char* fetch;  // expected of fetch()
    };
    // Addresses resolve against the page at the lecture's root. "../secret.txt" and its "%2e%2e"
    // form are shortened by the engine to "/secret.txt", which the lecture does not have, while
    // "..%2F" is no dot segment and stays as written for the scheme to refuse. A null fetch leaves
    // that result unchecked, apart from the search for the secret's text.
    const Case cases[] = {
        {"Notes/Inside.txt", "200:inside text", nullptr},  // this engine's fetch() takes no custom scheme
        {"notes/INSIDE.TXT", "200:inside text", nullptr},
        {"Notes\\\\Inside.txt", "200:inside text", nullptr},  // one '\\' as old pages write it
        {"자료/메모.txt", "200:memo text", nullptr},
        {"../secret.txt", "error", "error"},
        {"%2e%2e/secret.txt", "error", "error"},
        {"Notes/..%2F..%2Fsecret.txt", "error", "error"},
        {secret, "error", "error"},
        {QUrl::fromLocalFile(lecture_ + "/Notes/Inside.txt").toString(), "error", "error"},
        {"file:///etc/passwd", "error", "error"},
    };
    for (const Case& c : cases) {
        const auto [xhr, fetched] = Read(browser.page(), c.url);
        EXPECT_EQ(xhr, c.xhr) << c.url.toStdString();
        if (c.fetch) {
            EXPECT_EQ(fetched, c.fetch) << c.url.toStdString();
        }
        EXPECT_FALSE(fetched.contains("secret")) << c.url.toStdString();
    }
}

// Every scheme but the lecture's and the web's is refused, by a click as by a script, and none is
// handed to the desktop. A plain view hands the same click to the desktop's opener.
TEST_F(LecturePageTest, ForeignSchemesAreRefusedAndNeverHandedToTheDesktop) {
    {
        const QString path = WritePage("plain.html", LinkPage("mailto:someone@example.org"));
        QWebEngineView plain;
        plain.resize(400, 300);
        plain.show();
        ASSERT_TRUE(LoadAndWait(&plain, [&] { plain.load(QUrl::fromLocalFile(path)); }));
        Click(&plain, {100, 100});
        ASSERT_TRUE(WaitUntil([&] { return !desktop_.urls.empty(); }, 20s)) << "the click does not reach";
        // Drops the entry of the plain view, so that the empty list expected at the end speaks for
        // the browser alone.
        desktop_.urls.clear();
    }

    const char* const links[] = {
        "mailto:someone@example.org", "smb://server/share/file.txt",
        "halvio-test-opener:run?x=1", "ftp://example.org/file.txt",
        "file:///etc/passwd",         "javascript:void(document.title='script ran')",
    };
    CWebBrowser2 browser;
    browser.resize(400, 300);
    browser.show();
    // The marker page: its title tells that a navigation started after the click has arrived.
    WritePage("next.html", "<html><head><title>next</title></head></html>");
    for (const char* href : links) {
        SCOPED_TRACE(href);
        const QString path = WritePage("link.html", LinkPage(href));
        ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));
        const QUrl page = browser.url();
        Click(&browser, {100, 100});
        // A navigation the page may make, after the click: once it has arrived the click has been
        // dealt with.
        RunScript(browser.page(), "setTimeout(function () { location.href = 'next.html'; }, 300); 0");
        ASSERT_TRUE(WaitUntil([&] { return browser.title() == "next"; }, 20s))
            << browser.title().toStdString();
        EXPECT_EQ(browser.url().scheme(), kLectureScheme);

        // The same link followed by the page's script.
        ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));
        // Loaded afresh above because the browser now shows next.html. Here the script itself asks
        // for the address, with no click involved.
        RunScript(browser.page(), QString("location.href = %1; 0").arg("\"" + QString(href) + "\""));
        RunScript(browser.page(), "setTimeout(function () { location.href = 'next.html'; }, 300); 0");
        ASSERT_TRUE(WaitUntil([&] { return browser.title() == "next"; }, 20s))
            << browser.title().toStdString();
        EXPECT_EQ(page.scheme(), kLectureScheme);
    }
    // Checked once, after all links have gone both ways. The front() in the message is evaluated
    // only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(desktop_.urls.empty()) << desktop_.urls.front().toString().toStdString();
    EXPECT_TRUE(shellOpened_.empty()) << shellOpened_.front().toString().toStdString();
}

// A new window to a web address goes to the system browser; one of another scheme goes nowhere;
// one to a page of the lecture opens in place.
TEST_F(LecturePageTest, NewWindowsToTheWebGoToTheSystemBrowser) {
    CWebBrowser2 browser;
    browser.resize(400, 300);
    browser.show();
    struct Case {
        QByteArray page;
        const char* opened;  // by ShellOpen; null: nothing
    };
    const Case cases[] = {
        {LinkPage("https://www.example.org/a?b=1", "_blank"), "https://www.example.org/a?b=1"},
        {LinkPage("http://example.org/", "another"), "http://example.org/"},
        {"<html><body style='margin:0' onclick=\"window.open('https://example.org/opened')\">"
         "<div style='width:400px;height:300px'>x</div></body></html>",
         "https://example.org/opened"},
        {LinkPage("mailto:someone@example.org", "_blank"), nullptr},
        {LinkPage("smb://server/share", "_blank"), nullptr},
        {LinkPage("file:///etc/passwd", "_blank"), nullptr},
    };
    WritePage("next.html", "<html><head><title>next</title></head></html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        shellOpened_.clear();
        const QString path = WritePage("window.html", c.page);
        ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));
        Click(&browser, {100, 100});
        // An expected address can be waited for. Where none is expected, the arrival of next.html
        // marks the moment by which the click has been dealt with.
        if (c.opened) {
            ASSERT_TRUE(WaitUntil([&] { return !shellOpened_.empty(); }, 20s));
            EXPECT_EQ(shellOpened_.front().toString(), c.opened);
        } else {
            RunScript(browser.page(), "setTimeout(function () { location.href = 'next.html'; }, 300); 0");
            ASSERT_TRUE(WaitUntil([&] { return browser.title() == "next"; }, 20s));
        }
        // One click may open one window at most. The page itself must still be in the lecture
        // afterwards.
        EXPECT_LE(shellOpened_.size(), 1u);
        EXPECT_EQ(browser.url().scheme(), kLectureScheme);
    }
    EXPECT_TRUE(desktop_.urls.empty());

    // Without a click a script opens nothing.
    const QString still = WritePage("still.html", LinkPage("#"));
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, still); }));
    shellOpened_.clear();
    // One window is asked for at once and one after 10 ms, both without a click before them. The
    // move to next.html at 300 ms comes last, so both requests lie behind it when its title
    // appears.
    RunScript(browser.page(),
              "window.open('https://example.org/unasked');"
              "setTimeout(function () { window.open('https://example.org/later'); }, 10);"
              "setTimeout(function () { location.href = 'next.html'; }, 300); 0");
    ASSERT_TRUE(WaitUntil([&] { return browser.title() == "next"; }, 20s));
    EXPECT_TRUE(shellOpened_.empty());

    const QString path = WritePage("window.html", LinkPage("next.html", "_blank"));
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));
    shellOpened_.clear();
    // The target asks for a new window, but next.html belongs to the lecture, so it has to show up
    // in this same browser and the shell hears nothing.
    Click(&browser, {100, 100});
    EXPECT_TRUE(WaitUntil([&] { return browser.title() == "next"; }, 20s));
    EXPECT_TRUE(shellOpened_.empty());
}

// A web page the lecture linked to cannot read the lecture, even knowing its address.
TEST_F(LecturePageTest, OtherOriginsCannotReadTheLecture) {
    const QString path = WritePage("page.html", "<html><body>page</body></html>");
    CWebBrowser2 browser;
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.Navigate(lecture_, path); }));
    const QString inside = browser.url().resolved(QUrl("Notes/Inside.txt")).toString();
    // Shows that the address is valid from inside the lecture. Otherwise the errors expected
    // further down could come from a wrong address.
    ASSERT_EQ(Read(browser.page(), inside).first, "200:inside text");

    test::TestHttpServer server;
    ASSERT_TRUE(server.listening());
    server.ServeBytes("/remote.html", "<html><body>remote</body></html>", "text/html", {});
    ASSERT_TRUE(LoadAndWait(&browser, [&] { browser.load(server.url("/remote.html")); }));
    ASSERT_EQ(browser.url().scheme(), "http");
    const auto [xhr, fetched] = Read(browser.page(), inside);
    EXPECT_EQ(xhr, "error");
    EXPECT_EQ(fetched, "error");
    // Nor by sending the page there.
    EXPECT_FALSE(
        LoadAndWait(&browser, [&] { RunScript(browser.page(), "location.href = '" + inside + "'; 0"); }));
    EXPECT_FALSE(RunScript(browser.page(), "document.body ? document.body.innerText : ''")
                     .toString()
                     .contains("inside text"));
}

TEST(LectureScheme, NavigationsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"halvio-lecture://0123abcd/page.html", true},
        {"https://example.org/", true},
        {"http://example.org/a", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"about:config", false},
        {"file:///etc/passwd", false},
        {"mailto:a@example.org", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"smb://server/share", false},
        {"halvio-flash://player/host.html", false},
        {"ftp://example.org/", false},
        {"http:///nohost", false},
        {"view-source:https://example.org/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LectureNavigationAllowed(QUrl(c.url)), c.allowed) << c.url;
}

// The host names the folder by its token and the path is looked up below it.
// "/pages/index.html?x=1#top" finds Pages/Index.HTML: letter case, query and fragment play no
// part, and the answer carries the name as it is on disk.
TEST(LectureScheme, RequestsResolveOnlyInsideTheirFolder) {
    QTemporaryDir dir;
    const QString lecture = dir.filePath("lecture");
    test::WriteFile(lecture + "/Pages/Index.HTML", "<html></html>");
    test::WriteFile(dir.filePath("secret.txt"), "secret");
    // This link lies inside the lecture but leads to a file outside it, so the file it ends at
    // must decide and not the place of the name.
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), lecture + "/out.txt"));
    const QHash<QString, QString> folders{{"t0k3n", lecture}};
    struct Case {
        const char* url;
        const char* file;  // relative to the lecture; null: refused
        const char* type;
    };
    const Case cases[] = {
        {"halvio-lecture://t0k3n/Pages/Index.HTML", "Pages/Index.HTML", "text/html"},
        {"halvio-lecture://t0k3n/pages/index.html?x=1#top", "Pages/Index.HTML", "text/html"},
        {"halvio-lecture://t0k3n/Pages/%2e%2e/%2e%2e/secret.txt", nullptr, nullptr},
        {"halvio-lecture://t0k3n/Pages%2F..%2F..%2Fsecret.txt", nullptr, nullptr},
        {"halvio-lecture://t0k3n/..%5Csecret.txt", nullptr, nullptr},
        {"halvio-lecture://t0k3n/out.txt", nullptr, nullptr},
        {"halvio-lecture://t0k3n/Pages", nullptr, nullptr},
        {"halvio-lecture://t0k3n/", nullptr, nullptr},
        {"halvio-lecture://other/Pages/Index.HTML", nullptr, nullptr},
        {"halvio-flash://t0k3n/Pages/Index.HTML", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<SchemeTarget> target = ResolveLectureRequest(QUrl(c.url), folders);
        if (!c.file) {
            EXPECT_FALSE(target.has_value()) << c.url;
            continue;
        }
        ASSERT_TRUE(target.has_value()) << c.url;
        // Compared in canonical form, since the temporary folder may itself be reached through a
        // symbolic link.
        EXPECT_EQ(target->file, QFileInfo(lecture + "/" + c.file).canonicalFilePath()) << c.url;
        EXPECT_EQ(target->contentType, c.type) << c.url;
    }
}

// Browsers of one lecture share its token (one origin); the last one lets it go.
TEST_F(WebBrowser2Test, ALectureFolderIsReachableWhileABrowserShowsIt) {
    const QString page = WritePage("a.html", "<html></html>");
    auto first = std::make_unique<CWebBrowser2>();
    auto second = std::make_unique<CWebBrowser2>();
    const QUrl a = first->Navigate(dir_.path(), page);
    const QUrl b = second->Navigate(dir_.path(), page);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.host(), b.host());
    EXPECT_TRUE(second->Navigate(dir_.path(), dir_.filePath("../outside.html")).isEmpty());
    EXPECT_TRUE(second->Navigate(dir_.filePath("sub"), page).isEmpty());
    first.reset();
    EXPECT_TRUE(web_.lectureSchemes()->folders().contains(a.host()));
    second.reset();
    EXPECT_FALSE(web_.lectureSchemes()->folders().contains(a.host()));
}

}  // namespace
}  // namespace halvio

#include "web_browser2_test.moc"
