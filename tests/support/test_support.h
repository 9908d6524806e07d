#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace halvio::test {

// Points the per-user registry, settings and data folder at a private temporary folder so that
// tests never touch the user's own files. Called by the shared main before anything else.
void IsolateUserFiles();

// The private folder chosen by IsolateUserFiles.
QString IsolatedHome();

// Writes bytes to a file, creating its folder; fails the current test when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs the Qt event loop until pred() holds or the timeout passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Path of a program built beside the tests (HALVIO_BIN_DIR), e.g. "halvio".
QString BuiltProgram(const QString& name);

}  // namespace halvio::test
