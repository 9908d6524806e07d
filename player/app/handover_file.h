#pragma once

// "param.dat", through which a second start hands its file to the running player: a 32-bit
// little-endian byte count N, then N bytes of the path in code page 949, no terminating zero. The
// reader keeps at most 259 bytes. A path the file cannot hold (longer, or with characters CP949
// lacks) is never written: the player hands paths over through the instance socket, and the file
// keeps the last path it could hold.

#include <QString>

#include <optional>

namespace halvio {

constexpr int kHandoverMaxPathBytes = 259;

// <per-user data folder>/param.dat; empty when there is no data folder.
QString HandoverFilePath();

// Whether path survives the trip through the file: CP949 holds every character, and the bytes fit.
bool HandoverFileCanHold(const QString& path);

// Creates or replaces the file. False when it cannot be written or cannot hold path (the file is
// then left as it was).
bool WriteHandoverFile(const QString& file, const QString& path);

// The path the file holds; none when the file is missing, shorter than it says, empty, or longer
// than kHandoverMaxPathBytes (a cut path would name another file).
std::optional<QString> ReadHandoverFile(const QString& file);

}  // namespace halvio
