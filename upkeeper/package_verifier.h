#pragma once

// What makes an update package trusted. Beside each package lie its manifest (the package's name
// followed by ".manifest") and the manifest's detached signature (".manifest.sig": the raw 64
// bytes of Ed25519 over the manifest's exact bytes). The manifest names the release, the file,
// its size and SHA-256, and an expiry time (update/update_manifest.h). A package is installed only
// when the manifest verifies with the configured key, names the release the server announced and
// the file that was asked for, is newer than the installed release and not older than the last
// package installed, has not expired, and its size and hash match the bytes received. The public
// key is base64 of the raw 32-byte key.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

#include "update/update_manifest.h"

namespace halvio {

enum class PackageCheck {
    Verified,
    NoKey,         // no public key is set
    BadKey,        // the key is not base64 of 32 bytes
    NoManifest,    // the manifest could not be fetched
    NoSignature,   // the manifest's signature could not be fetched or is not 64 bytes
    BadSignature,  // the signature does not match the manifest and key
    BadManifest,   // signed, but not a manifest of our form
    OtherRelease,  // the manifest is of another release than the server announced
    OtherFile,     // the manifest is of another file than the one asked for
    NotNewer,      // the release is not newer than the installed one, or older than the last installed
    Expired,       // the manifest's expiry time has passed
    TooLarge,      // the manifest names a package larger than allowed
    Mismatch,      // the bytes received are not the ones the manifest names
};

// Ed25519 of bytes, detached.
PackageCheck VerifySignature(QByteArrayView bytes, QByteArrayView signature, const QString& publicKeyBase64);
// The key alone: NoKey, BadKey or Verified.
PackageCheck CheckKey(const QString& publicKeyBase64);

struct ManifestExpectation {
    int announcedRelease = 0;      // Z of the server's answer
    QString file;                  // the name fetched: update.dat or fullupdate.dat
    int installedRelease = 0;      // the installed program's version
    int lastInstalledRelease = 0;  // the release of the last package handed to the installer
    QDateTime now;
    qint64 maxBytes = 0;
};

// Checks a fetched manifest with its signature; on Verified, *manifest holds it.
PackageCheck CheckManifest(QByteArrayView text, QByteArrayView signature, const QString& publicKeyBase64,
                           const ManifestExpectation& expected, UpdateManifest* manifest);
// Checks the package's bytes, as received, against the manifest.
PackageCheck CheckPackage(const UpdateManifest& manifest, qint64 size, const QByteArray& sha256);

// A short name for the trace ("verified", "no key", ...).
QString PackageCheckName(PackageCheck check);
// The message shown when the package is not installed; empty for Verified and TooLarge (the
// dialog names the limit).
QString PackageCheckMessage(PackageCheck check);

}  // namespace halvio
