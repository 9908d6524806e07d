#pragma once

// The signed manifest that travels beside an update package. The package's own bytes say nothing
// about which release they are, so a signature over them alone lets an old package be served as a
// new one. The manifest binds release, file name, size and SHA-256 and carries an expiry time; its
// Ed25519 signature (checked by the updater) covers the manifest's exact bytes.
//
// Text, ASCII, lines ended by LF (no CR), at most kMaxBytes:
//
//   halvio-update-manifest 1
//   release=20
//   file=update.dat
//   size=123456
//   sha256=<64 lower-case hex digits>
//   expires=2027-02-01T00:00:00Z
//
// The first line is exact. Then each of the five keys exactly once, in any order; no other key,
// no blank line, no space around '='. release: 1 to 2147483647; file: a plain name of letters,
// digits, '.', '_' and '-' (not "." or ".."), at most 255 bytes; size: 0 to 2^53; expires: UTC in
// exactly that form. The last line may end without LF. No widgets; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace halvio {

struct UpdateManifest {
    static constexpr qsizetype kMaxBytes = 4096;
    static constexpr qint64 kMaxSize = qint64(1) << 53;

    int release = 0;
    QString file;
    qint64 size = 0;
    QByteArray sha256;  // the raw 32 bytes
    QDateTime expires;  // UTC, whole seconds

    // Nothing when the text is not a manifest of this form.
    static std::optional<UpdateManifest> Parse(QByteArrayView text);
    // The manifest's text, which Parse reads back to the same fields.
    QByteArray Text() const;

    bool operator==(const UpdateManifest&) const = default;
};

}  // namespace halvio
