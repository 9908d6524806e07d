#include "player/display/web_browser2.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "player/display/lecture_scheme.h"
#include "player/display/web_profiles.h"

namespace halvio {

namespace {

// Names are compared by the first three bytes of their UTF-16 (little-endian) form only: the whole
// first unit and the low byte of the second must be those of "apwlwq", so every "ap..." name
// answers. Full-width letters count as their ASCII forms. Any such name reads "Lnwvac"; writes are
// ignored.
//
// Every call on the object succeeds and gives undefined, whatever the name: pages written for the
// player call helpers on it that it does not have. So any other name reads as a function that does
// nothing; as a value (text, number) it still reads as undefined, as an unknown property does.
// "then" stays unknown, or a promise resolved with the object would wait on it for ever.
const char kExternalScript[] = R"JS(
(function () {
    'use strict';
    function unit(name, i) {
        var c = i < name.length ? name.charCodeAt(i) : 0;
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        return c;
    }
    function known(name) {
        return typeof name === 'string' && unit(name, 0) === 0x61 && (unit(name, 1) & 0xFF) === 0x70;
    }
    function nothing() { return undefined; }
    Object.defineProperty(nothing, Symbol.toPrimitive, { value: function () { return undefined; } });
    Object.freeze(nothing);
    var external = new Proxy({}, {
        get: function (target, name) {
            if (typeof name !== 'string') return Reflect.get(target, name);
            if (known(name)) return 'Lnwvac';
            return name === 'then' ? undefined : nothing;
        },
        has: function (target, name) { return known(name); },
        set: function () { return true; },
        defineProperty: function () { return true; },
        deleteProperty: function () { return true; }
    });
    try {
        Object.defineProperty(window, 'external',
                              { value: external, writable: false, enumerable: true, configurable: false });
    } catch (e) {
    }
})();
)JS";

}  // namespace

CWebBrowser2::CWebBrowser2(QWidget* parent) : QWebEngineView(parent) {
    CWebProfiles* web = CWebProfiles::Instance();
    // Any other profile would let the page read local files.
    if (!web) qFatal("CWebBrowser2: no CWebProfiles exists");
    // Before anything asks for page(): the view would make one on the default profile.
    setPage(new LecturePage(web->LectureProfile(), this));
    // Hosted pages never get the engine's menu (back, reload, inspect...).
    setContextMenuPolicy(Qt::NoContextMenu);

    QWebEngineScript script;
    script.setName(QStringLiteral("halvio-external"));
    script.setSourceCode(QString::fromLatin1(kExternalScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page()->scripts().insert(script);

    connect(page(), &QWebEnginePage::windowCloseRequested, this, &CWebBrowser2::CloseRequested);
}

CWebBrowser2::~CWebBrowser2() {
    if (CWebProfiles* web = CWebProfiles::Instance(); web && !token_.isEmpty())
        web->lectureSchemes()->Release(token_);
}

QUrl CWebBrowser2::Navigate(const QString& lectureFolder, const QString& path) {
    if (path.isEmpty()) return QUrl();
    const QString file = QFileInfo(path).absoluteFilePath();
    // Without a lecture the page may still read its own folder.
    const QString folder = QFileInfo(lectureFolder.isEmpty() ? QFileInfo(file).absolutePath() : lectureFolder)
                               .absoluteFilePath();
    const QString relative = QDir(folder).relativeFilePath(file);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")))
        return QUrl();
    CWebProfiles* web = CWebProfiles::Instance();
    if (!web) return QUrl();
    const QString previous = token_;
    token_ = web->lectureSchemes()->Acquire(folder);
    if (!previous.isEmpty()) web->lectureSchemes()->Release(previous);
    const QUrl url = LectureUrl(token_, relative.split(QLatin1Char('/')));
    load(url);
    return url;
}

}  // namespace halvio
