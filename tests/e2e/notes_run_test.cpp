// Notes across runs of the real player, driven through the X server's test extension as a student
// at the keyboard would: a note and a time stamp typed while the lecture plays are kept, survive a
// player killed outright, and come back when the lecture opens again.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QThread>

#include <dlfcn.h>
#include <csignal>

#include "player/richtext/rtf_reader.h"
#include "player_run.h"

namespace halvio::e2e {
namespace {

// The few calls of libX11 and libXtst the test needs, looked up at run time: the test display's
// server carries the XTEST extension, and the libraries come with the web engine.
class FakeKeyboard {
public:
    FakeKeyboard() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        keysym_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11_, "XStringToKeysym"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        root_ = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11_, "XDefaultRootWindow"));
        tree_ = reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, unsigned long*,
                                         unsigned long**, unsigned*)>(dlsym(x11_, "XQueryTree"));
        atom_ = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(x11_, "XInternAtom"));
        property_ =
            reinterpret_cast<int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                     unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**)>(
                dlsym(x11_, "XGetWindowProperty"));
        free_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFree"));
        focus_ = reinterpret_cast<int (*)(void*, unsigned long, int, unsigned long)>(
            dlsym(x11_, "XSetInputFocus"));
        key_ =
            reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        auto* onError = reinterpret_cast<void* (*)(int (*)(void*, void*))>(dlsym(x11_, "XSetErrorHandler"));
        // Windows that are not shown refuse the focus: that is no reason to end the test.
        if (onError) onError([](void*, void*) { return 0; });
        if (open_ && key_ && focus_ && tree_ && atom_ && property_ && onError) display_ = open_(nullptr);
    }
    ~FakeKeyboard() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool usable() const { return display_ != nullptr; }

    // Gives the keyboard to the program's shown top-level window (the one of process pid that
    // takes the focus; its others are not shown).
    bool FocusWindowOf(qint64 pid) {
        unsigned long rootBack = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!tree_(display_, root_(display_), &rootBack, &parent, &children, &count)) return false;
        const unsigned long pidAtom = atom_(display_, "_NET_WM_PID", 0);
        bool found = false;
        for (unsigned i = 0; i < count; ++i) {
            unsigned long type = 0, items = 0, after = 0;
            int format = 0;
            unsigned char* data = nullptr;
            if (property_(display_, children[i], pidAtom, 0, 1, 0, 6 /* XA_CARDINAL */, &type, &format,
                          &items, &after, &data) == 0 &&
                data) {
                if (items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid) {
                    focus_(display_, children[i], 2 /* RevertToParent */, 0 /* CurrentTime */);
                    sync_(display_, 0);
                    found = true;
                }
                free_(data);
            }
        }
        if (children) free_(children);
        return found;
    }
    // A key by its X name ("a", "space", "T"), with Ctrl held when ctrl.
    void Press(const char* name, bool ctrl = false) {
        const unsigned control = keycode_(display_, keysym_("Control_L"));
        const unsigned code = keycode_(display_, keysym_(name));
        if (ctrl) key_(display_, control, 1, 0);
        key_(display_, code, 1, 0);
        key_(display_, code, 0, 0);
        if (ctrl) key_(display_, control, 0, 0);
        flush_(display_);
        QThread::msleep(30);
    }
    void Type(const QString& text) {
        for (QChar c : text) Press(c == ' ' ? "space" : QByteArray(1, char(c.toLatin1())).constData());
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    unsigned long (*keysym_)(const char*) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*flush_)(void*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    unsigned long (*root_)(void*) = nullptr;
    int (*tree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    unsigned long (*atom_)(void*, const char*, int) = nullptr;
    int (*property_)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                     int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*free_)(void*) = nullptr;
    int (*focus_)(void*, unsigned long, int, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
};

TEST_F(PlayerRun, NotesTypedDuringALectureSurviveAKillAndComeBackWithIt) {
    FakeKeyboard keys;
    if (!keys.usable()) GTEST_SKIP() << "no X display with the XTEST extension";
    const QJsonObject lecture{{"folder", "노트 강의"},
                              {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:01.0")}),
                                                   Page("00:00:30.0", {Rect("00:00:30.5")})}}};
    const QString archive = Build("notes.KOB", lecture, 40'500);
    const QString trace = root + "/typed.jsonl";
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.start(test::BuiltProgram("HalvioPlayer"), {"--trace", trace, archive});
    ASSERT_TRUE(p.waitForStarted(30000));
    const auto waitFor = [&](const QString& name, int after = 0) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120'000) {
            const auto events = Only(ReadEvents(trace), name);
            if (int(events.size()) > after) return events.back();
            QThread::msleep(20);
        }
        ADD_FAILURE() << "no " << name.toStdString();
        return Event{};
    };
    waitFor("position");
    ASSERT_TRUE(keys.FocusWindowOf(p.processId()));
    // The window's shortcuts answer once it knows it is active, which the server tells it on its
    // own time: the trace has no line for it.
    QThread::msleep(1000);
    keys.Press("m", true);  // the memo shows, its editor takes the keys
    QThread::msleep(300);
    keys.Type("first note ");
    // The track ends at 0:40.5 and the lecture stands there: the stamp's moment is known.
    waitFor("end");
    const int keptBefore = int(Only(ReadEvents(trace), "notesKept").size());
    keys.Press("t", true);
    const Event stamp = waitFor("stamp");
    EXPECT_GE(stamp.f["position"].toInt(), 40'000);
    EXPECT_LT(stamp.f["position"].toInt(), 41'000);
    EXPECT_EQ(stamp.f["page"].toInt(), 2);
    const Event kept = waitFor("notesKept", keptBefore);
    EXPECT_GT(kept.f["bytes"].toInt(), 0);
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(30000));

    QStringList files;
    for (QDirIterator it(root + "/data", {"*.rtf"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::ReadFile(files[0]), doc));
    EXPECT_EQ(doc.toPlainText().trimmed(), QString::fromUtf8("first note [0:40 · 2쪽]"));

    // Started again with the lecture, the memo shows its notes without a question.
    const auto events = Run(archive, 4000);
    const auto memo = Only(events, "memo");
    ASSERT_FALSE(memo.empty());
    // Restored as the lecture opened; its notes leave with it when the player closes.
    EXPECT_EQ(memo.front().f["action"].toString(), "restore");
    EXPECT_TRUE(Only(events, "message").empty());
}

}  // namespace
}  // namespace halvio::e2e
