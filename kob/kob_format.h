#pragma once

// The KOB archive format. All integers are 32-bit signed little-endian; there is no alignment,
// index, checksum or trailer.
//
//   header  "KOB0" | folder name, 256 bytes, NUL-filled | member count
//   member  name, 128 bytes, NUL-filled | size | size bytes of data
//
// A member's name may hold folders below the lecture folder, joined by backslashes. The member
// count is the only limit on how many members an archive holds.
//
// Names are CP949 bytes. Text-like members (lecture file, page files, SWF movies, HTML pages) are
// stored as gzip streams under a name whose last letter is replaced by 'z'; every other file is
// stored as it is.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "kob/kob_export.h"

namespace halvio {

constexpr char kKobMagic[4] = {'K', 'O', 'B', '0'};
constexpr int kKobMagicSize = 4;
constexpr int kKobFolderFieldSize = 256;
constexpr int kKobNameFieldSize = 128;
constexpr int kKobHeaderSize = kKobMagicSize + kKobFolderFieldSize + 4;  // 264
constexpr int kKobMemberHeaderSize = kKobNameFieldSize + 4;              // 132
// Longest names a field holds with its terminating zero, in CP949 bytes.
constexpr int kKobMaxFolderNameBytes = kKobFolderFieldSize - 1;
constexpr int kKobMaxMemberNameBytes = kKobNameFieldSize - 1;

// UnKOB's failure result: the one-character string whose only byte is 0xFF. As a QString it is
// the single character U+00FF (the byte read as Latin-1, so toLatin1() gives back "\xFF"). It can
// never be a real result, which is always an absolute path.
KOB_EXPORT QString KobFailureString();
// True for the failure string and for the cancelled string.
KOB_EXPORT bool IsKobFailure(const QString& result);
// UnKOB's result when it was cancelled: U+00FF U+00FE, as little a path as the failure string.
KOB_EXPORT QString KobCancelledString();
KOB_EXPORT bool IsKobCancelled(const QString& result);

// The name under which a file is stored: for the compressed kinds (".qlv", ".qvo", ".swf", ".htm",
// ".html", without regard to case) the last character becomes 'z'; others are unchanged.
KOB_EXPORT bool IsCompressedKind(const QString& name);
KOB_EXPORT QString StoredName(const QString& name);

// For a stored compressed name (".qlz", ".qvz", ".swz", ".htz", ".htmz", without regard to case)
// the expanded name, whose last character is the kind's last letter in lower case ("PAGE1.QVz"
// -> "PAGE1.QVo"); nullopt for a member stored as it is.
KOB_EXPORT std::optional<QString> ExpandedName(const QString& storedName);
// Whether the stored name is a compressed lecture file (".qlz").
KOB_EXPORT bool IsStoredLectureFile(const QString& storedName);

// A NUL-filled field: the bytes before the first zero (all of them if there is none).
KOB_EXPORT QByteArray FieldText(const char* field, int size);
// The field bytes for text, zero-filled to size; text must be shorter than size.
KOB_EXPORT QByteArray MakeField(const QByteArray& text, int size);

KOB_EXPORT void PutInt32(QByteArray* out, std::int32_t value);
KOB_EXPORT std::int32_t GetInt32(const char* bytes);

}  // namespace halvio
