// Notes across runs of the real player, driven through the X server's test extension as a student
// at the keyboard and mouse would: a note and a time stamp typed while the lecture plays are kept,
// survive a player killed outright, and come back when the lecture opens again, where a Ctrl+click
// on the stamp takes the lecture back to its moment.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QThread>

#include <dlfcn.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

#include "player/richtext/rtf_reader.h"
#include "player_run.h"

namespace halvio::e2e {
namespace {

// The few calls of libX11 and libXtst the test needs, looked up at run time: the test display's
// server carries the XTEST extension, and the libraries come with the web engine.
class FakeInput {
public:
    FakeInput() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        keysym_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11_, "XStringToKeysym"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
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
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        auto* onError = reinterpret_cast<void* (*)(int (*)(void*, void*))>(dlsym(x11_, "XSetErrorHandler"));
        // Windows that are not shown refuse the focus: that is no reason to end the test.
        if (onError) onError([](void*, void*) { return 0; });
        if (open_ && key_ && button_ && motion_ && focus_ && tree_ && atom_ && property_ && onError)
            display_ = open_(nullptr);
    }
    ~FakeInput() {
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
    // A key by its X name ("a", "space", "T"), with Ctrl held when ctrl. The server has taken it
    // when this returns; the program reads it in its turn, after what it was sent before.
    void Press(const char* name, bool ctrl = false) {
        const unsigned control = keycode_(display_, keysym_("Control_L"));
        const unsigned code = keycode_(display_, keysym_(name));
        if (ctrl) key_(display_, control, 1, 0);
        key_(display_, code, 1, 0);
        key_(display_, code, 0, 0);
        if (ctrl) key_(display_, control, 0, 0);
        sync_(display_, 0);
    }
    // The left button clicked at x, y of the screen with Ctrl held.
    void CtrlClick(int x, int y) {
        const unsigned control = keycode_(display_, keysym_("Control_L"));
        motion_(display_, -1, x, y, 0);
        key_(display_, control, 1, 0);
        button_(display_, 1, 1, 0);
        button_(display_, 1, 0, 0);
        key_(display_, control, 0, 0);
        sync_(display_, 0);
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
    int (*sync_)(void*, int) = nullptr;
    unsigned long (*root_)(void*) = nullptr;
    int (*tree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    unsigned long (*atom_)(void*, const char*, int) = nullptr;
    int (*property_)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                     int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*free_)(void*) = nullptr;
    int (*focus_)(void*, unsigned long, int, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
};

TEST_F(PlayerRun, NotesTypedDuringALectureSurviveAKillAndComeBackWithIt) {
    FakeInput input;
    if (!input.usable()) GTEST_SKIP() << "no X display with the XTEST extension";
    const QJsonObject lecture{{"folder", "노트 강의"},
                              {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:01.0")}),
                                                   Page("00:00:30.0", {Rect("00:00:30.5")})}}};
    const QString archive = Build("notes.KOB", lecture, 40'500);

    // What is waited for is the player's own report in its trace, within a bound that holds on a
    // busy machine, never a wait of a fixed length.
    using Found = std::function<std::optional<Event>(const std::vector<Event>&)>;
    const auto until = [](const QString& trace, const QString& name, const Found& found) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120'000) {
            if (const std::optional<Event> e = found(Only(ReadEvents(trace), name))) return *e;
            QThread::msleep(20);
        }
        ADD_FAILURE() << "no " << name.toStdString() << " in " << trace.toStdString();
        return Event{};
    };
    // The first event named name after the first `after` of them.
    const auto next = [&until](const QString& trace, const QString& name, int after = 0) {
        return until(trace, name, [after](const std::vector<Event>& named) {
            return int(named.size()) > after ? std::optional<Event>(named[size_t(after)]) : std::nullopt;
        });
    };
    const auto count = [](const QString& trace, const QString& name) {
        return int(Only(ReadEvents(trace), name).size());
    };
    // Gives the player's window the keyboard, waits until the window says it is active (its
    // shortcuts answer only then; it may have been so before) and shows the memo with Ctrl+M:
    // what the memo reported as its editor took the keys.
    const auto showMemo = [&](QProcess& p, const QString& trace) {
        EXPECT_TRUE(input.FocusWindowOf(p.processId()));
        until(trace, "activation", [](const std::vector<Event>& named) {
            return !named.empty() && named.back().f["active"].toBool() ? std::optional<Event>(named.back())
                                                                       : std::nullopt;
        });
        const int before = count(trace, "memoFocus");
        input.Press("m", true);
        const Event shown = next(trace, "memoFocus", before);
        EXPECT_TRUE(shown.f["focus"].toBool()) << "the memo's editor did not take the keys";
        return shown;
    };

    int stampedAt = 0;
    {
        const QString trace = root + "/typed.jsonl";
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p.start(test::BuiltProgram("HalvioPlayer"), {"--trace", trace, archive});
        ASSERT_TRUE(p.waitForStarted(30000));
        next(trace, "position");
        showMemo(p, trace);
        input.Type("first note ");
        // The track ends at 0:40.5 and the lecture stands there: the stamp's moment is known.
        next(trace, "end");
        const int keptBefore = count(trace, "notesKept");
        input.Press("t", true);
        const Event stamp = next(trace, "stamp");
        stampedAt = stamp.f["position"].toInt();
        EXPECT_GE(stampedAt, 40'000);
        EXPECT_LT(stampedAt, 41'000);
        EXPECT_EQ(stamp.f["page"].toInt(), 2);
        const Event kept = next(trace, "notesKept", keptBefore);
        EXPECT_GT(kept.f["bytes"].toInt(), 0);
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(30000));
    }

    QStringList files;
    for (QDirIterator it(root + "/data", {"*.rtf"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::ReadFile(files[0]), doc));
    EXPECT_EQ(doc.toPlainText().trimmed(), QString::fromUtf8("first note [0:40 · 2쪽]"));

    // Started again with the lecture, which plays from its start: the memo shows its notes without
    // a question, and a Ctrl+click on the stamp takes the lecture to its moment on page 2, from
    // where it plays on to the end (and the player closes a second later).
    const QString trace = root + "/clicked.jsonl";
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.start(test::BuiltProgram("HalvioPlayer"), {"--trace", trace, "--exit-at-end", archive});
    ASSERT_TRUE(p.waitForStarted(30000));
    next(trace, "position");
    const QJsonArray stamps = showMemo(p, trace).f["stamps"].toArray();
    ASSERT_EQ(stamps.size(), 1) << "the restored stamp is not on screen";
    const QJsonObject box = stamps[0].toObject();
    EXPECT_EQ(box["position"].toInt(), stampedAt);
    EXPECT_EQ(box["page"].toInt(), 2);
    input.CtrlClick(box["x"].toInt() + box["width"].toInt() / 2,
                    box["y"].toInt() + box["height"].toInt() / 2);
    const Event jump = next(trace, "stampJump");
    EXPECT_EQ(jump.f["position"].toInt(), stampedAt);
    EXPECT_EQ(jump.f["page"].toInt(), 2);
    ASSERT_TRUE(p.waitForFinished(120'000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);

    const auto events = ReadEvents(trace);
    // Restored as the lecture opened; its notes leave with it when the player closes.
    const auto memo = Only(events, "memo");
    ASSERT_FALSE(memo.empty());
    EXPECT_EQ(memo.front().f["action"].toString(), "restore");
    EXPECT_TRUE(Only(events, "message").empty());
    const auto clicked =
        std::find_if(events.begin(), events.end(), [](const Event& e) { return e.name == "stampJump"; });
    ASSERT_NE(clicked, events.end());
    int playedTo = -1;
    for (auto e = events.begin(); e != clicked; ++e)
        if (e->name == "position") playedTo = e->f["ms"].toInt();
    EXPECT_GE(playedTo, 0) << "it was playing";
    // Page 2 starts at 0:30: the click came long before.
    EXPECT_LT(playedTo, 30'000) << "it was still on page 1";
    // After the click: the seek to the stamp's moment (to the tenth of a second the slider takes)
    // and page, and the track played on from there to its end.
    const std::vector<Event> after(clicked, events.end());
    const auto seek = Only(after, "seek");
    ASSERT_FALSE(seek.empty());
    const int seekedTo = seek.front().f["position"].toInt();
    EXPECT_EQ(seekedTo, stampedAt / 100 * 100);
    EXPECT_EQ(seek.front().f["page"].toInt(), 2);
    const auto played =
        std::find_if(after.begin(), after.end(), [](const Event& e) { return e.name == "play"; });
    ASSERT_NE(played, after.end()) << "it did not play on";
    EXPECT_EQ(played->f["position"].toInt(), seekedTo);
    EXPECT_NE(std::find_if(played, after.end(), [](const Event& e) { return e.name == "end"; }), after.end());
    for (const Event& e : Only(after, "position")) EXPECT_GE(e.f["ms"].toInt(), seekedTo);
}

}  // namespace
}  // namespace halvio::e2e
