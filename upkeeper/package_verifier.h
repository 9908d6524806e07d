#pragma once

// Update packages are signed: beside each package lies its detached signature, the raw 64 bytes of
// an Ed25519 signature of the package's bytes. The public key is base64 of the raw 32-byte key.
// A package that does not verify is never installed.

#include <QByteArrayView>
#include <QString>

namespace halvio {

enum class PackageCheck {
    Verified,
    NoKey,         // no public key is set
    BadKey,        // the key is not base64 of 32 bytes
    NoSignature,   // the signature could not be fetched or is not 64 bytes
    BadSignature,  // the signature does not match the package and key
};

PackageCheck VerifyPackage(QByteArrayView package, QByteArrayView signature, const QString& publicKeyBase64);

// A short name for the trace ("verified", "no key", ...).
QString PackageCheckName(PackageCheck check);
// The message shown when the package is not installed; empty for Verified.
QString PackageCheckMessage(PackageCheck check);

}  // namespace halvio
