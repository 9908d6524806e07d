/*
 * Checks a package's detached signature with libsodium and puts the result into words. The key and
 * the signature's length are examined before any cryptography runs, so a setup problem gets its
 * own result instead of looking like a forged package. The two functions below the check map that
 * result to a trace word and to the user's message.
 */
#include "upkeeper/package_verifier.h"

#include <QByteArray>

#include <sodium.h>

namespace halvio {

PackageCheck VerifyPackage(QByteArrayView package, QByteArrayView signature, const QString& publicKeyBase64) {
    const QString trimmed = publicKeyBase64.trimmed();
    if (trimmed.isEmpty()) return PackageCheck::NoKey;
    // With this option a stray character makes decoding fail instead of being skipped, so a
    // damaged key ends as BadKey.
    const auto decoded =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return PackageCheck::BadKey;
    // crypto_sign_verify_detached takes no signature length and reads crypto_sign_BYTES from the
    // pointer, so a shorter buffer must not get that far. An empty signature also ends here.
    if (signature.size() != crypto_sign_BYTES) return PackageCheck::NoSignature;
    // sodium_init returns 1 when the library is already initialised, so repeated calls pass; only
    // a negative value is a failure.
    if (sodium_init() < 0) return PackageCheck::BadSignature;
    const int result =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                    reinterpret_cast<const unsigned char*>(package.data()),
                                    static_cast<unsigned long long>(package.size()),
                                    reinterpret_cast<const unsigned char*>(decoded.decoded.constData()));
    return result == 0 ? PackageCheck::Verified : PackageCheck::BadSignature;
}

QString PackageCheckName(PackageCheck check) {
    switch (check) {
        case PackageCheck::Verified:
            return QStringLiteral("verified");
        case PackageCheck::NoKey:
            return QStringLiteral("no key");
        case PackageCheck::BadKey:
            return QStringLiteral("bad key");
        case PackageCheck::NoSignature:
            return QStringLiteral("no signature");
        case PackageCheck::BadSignature:
            return QStringLiteral("bad signature");
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // warn when a new enumerator is not handled.
    return {};
}

QString PackageCheckMessage(PackageCheck check) {
    switch (check) {
        case PackageCheck::Verified:
            return {};
        case PackageCheck::NoKey:
            return QStringLiteral("업데이트 파일을 확인할 공개 키가 설정되어 있지 않아 설치하지 않습니다.");
        case PackageCheck::BadKey:
            return QStringLiteral("업데이트 파일을 확인할 공개 키가 올바르지 않아 설치하지 않습니다.");
        case PackageCheck::NoSignature:
            return QStringLiteral("업데이트 파일의 서명이 없어 설치하지 않습니다.");
        case PackageCheck::BadSignature:
            return QStringLiteral("업데이트 파일의 서명을 확인할 수 없어 설치하지 않습니다.");
    }
    return {};
}

}  // namespace halvio
