#pragma once

// Window messages with fixed numbers, carried as Qt events. A receiver is any QObject whose
// event() hands WindowMessageEvent to its WindowProc (see WindowMessageReceiver). Posting is safe
// from any thread; sending waits until the receiver's thread has handled the message.

#include <QEvent>
#include <QObject>

#include <cstdint>

namespace halvio {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr unsigned WM_USER = 1024;

// Window messages of the system; the numbers are fixed.
constexpr unsigned WM_KOB_RANGE = 1925;
constexpr unsigned WM_KOB_STEP = 1926;
constexpr unsigned WM_KOB_DONE = 1927;
constexpr unsigned WM_KOB_CANCELLED = 1928;
constexpr unsigned WM_COLOR_CHOSEN = WM_USER + 1000;  // 2024, colour picker to memo toolbar
constexpr unsigned WM_DOWNLOAD_DONE = 1025;
constexpr unsigned WM_DOWNLOAD_PROGRESS = 1026;
constexpr unsigned WM_SOUND_POSITION = WM_USER + 701;    // 1725
constexpr unsigned WM_SOUND_RESET = WM_USER + 702;       // 1726
constexpr unsigned WM_SOUND_END = WM_USER + 703;         // 1727
constexpr unsigned WM_REPLAY = WM_USER + 1000;           // 2024, SWF window to main frame
constexpr unsigned WM_MEDIA_TICK = WM_USER + 1002;       // 2026
constexpr unsigned WM_MEDIA_END = WM_USER + 1003;        // 2027
constexpr unsigned WM_PLAYER_HANDOVER = WM_USER + 1007;  // 2031
constexpr unsigned WM_UPDATE_PROBE = WM_USER + 1008;     // 2032

// Standard window messages the system uses by number.
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_CLOSE = 0xF060;

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), message_(message), wParam_(wParam), lParam_(lParam) {}

    static QEvent::Type Type();
    static WindowMessageEvent* Cast(QEvent* e) {
        return e->type() == Type() ? static_cast<WindowMessageEvent*>(e) : nullptr;
    }

    unsigned message() const { return message_; }
    WPARAM wParam() const { return wParam_; }
    LPARAM lParam() const { return lParam_; }
    LRESULT result() const { return result_; }
    void setResult(LRESULT r) { result_ = r; }

private:
    unsigned message_;
    WPARAM wParam_;
    LPARAM lParam_;
    LRESULT result_ = 0;
};

// Interface of a message receiver; a QObject subclass forwards from event():
//   bool event(QEvent* e) override {
//       if (auto* m = WindowMessageEvent::Cast(e)) { m->setResult(WindowProc(m->message(), m->wParam(),
//       m->lParam())); return true; } return Base::event(e); }
class WindowMessageReceiver {
public:
    virtual ~WindowMessageReceiver() = default;
    virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

// Handles e when it is a window message for receiver; returns whether it was one.
bool DispatchWindowMessage(WindowMessageReceiver& receiver, QEvent* e);

// Queues the message for target's thread; any thread may call it. A null target drops it.
// Returns false when the target is null.
bool PostWindowMessage(QObject* target, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Delivers the message and waits for the result: directly on target's own thread, otherwise by
// blocking until target's thread has handled it. Returns 0 for a null target.
LRESULT SendWindowMessage(QObject* target, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Lets the caller's event loop handle what is waiting (the long operations call it between
// steps). Returns false when the application is quitting.
bool PumpWaitingMessages();

}  // namespace halvio
