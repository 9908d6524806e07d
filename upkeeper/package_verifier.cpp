/*
 * Decides in two stages whether a package may be installed. CheckManifest proves the manifest's
 * signature and then holds its claims against what the caller expects; CheckPackage later compares
 * the received bytes' size and hash with that manifest, which is how the signature comes to cover
 * the package. A check returns the first reason that fails, and the last two functions turn that
 * reason into a trace word or a message for the user.
 */
#include "upkeeper/package_verifier.h"

#include <QByteArray>

#include <sodium.h>

namespace halvio {

namespace {

// Surrounding white space is tolerated, but any other stray character fails the decoding instead
// of being skipped. Characters outside Latin-1 become '?', which is not base64 either. The length
// test matters because libsodium takes the key as a bare pointer and reads 32 bytes from it.
std::optional<QByteArray> DecodeKey(const QString& publicKeyBase64) {
    const auto decoded = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    return decoded.decoded;
}

}  // namespace

// Verified here says only that the key is well formed; no signature has been looked at. This lets
// the dialog refuse before it fetches anything.
PackageCheck CheckKey(const QString& publicKeyBase64) {
    if (publicKeyBase64.trimmed().isEmpty()) return PackageCheck::NoKey;
    return DecodeKey(publicKeyBase64) ? PackageCheck::Verified : PackageCheck::BadKey;
}

PackageCheck VerifySignature(QByteArrayView bytes, QByteArrayView signature, const QString& publicKeyBase64) {
    if (const PackageCheck key = CheckKey(publicKeyBase64); key != PackageCheck::Verified) return key;
    // The dereference holds because CheckKey has just decoded the same string.
    const QByteArray key = *DecodeKey(publicKeyBase64);
    // The verify call is given no signature length and reads 64 bytes, so the size must be settled
    // first. The empty signature the dialog passes after a failed fetch ends here too.
    if (signature.size() != crypto_sign_BYTES) return PackageCheck::NoSignature;
    // sodium_init may be called again and then returns 1, so only a negative value is a failure;
    // the package is then refused.
    if (sodium_init() < 0) return PackageCheck::BadSignature;
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<unsigned long long>(bytes.size()),
                                                   reinterpret_cast<const unsigned char*>(key.constData()));
    return result == 0 ? PackageCheck::Verified : PackageCheck::BadSignature;
}

// The order of the tests decides which reason is reported when several apply. *manifest is written
// only on success, so on any other result the caller's copy is unchanged.
PackageCheck CheckManifest(QByteArrayView text, QByteArrayView signature, const QString& publicKeyBase64,
                           const ManifestExpectation& expected, UpdateManifest* manifest) {
    // Nothing of the manifest is read before its signature holds.
    if (const PackageCheck check = VerifySignature(text, signature, publicKeyBase64);
        check != PackageCheck::Verified)
        return check;
    const std::optional<UpdateManifest> parsed = UpdateManifest::Parse(text);
    if (!parsed) return PackageCheck::BadManifest;
    // A signed manifest of an earlier release, replayed as the answer to a later one.
    if (parsed->release != expected.announcedRelease) return PackageCheck::OtherRelease;
    // An incremental package served where a full one was asked for, or the other way round.
    if (parsed->file != expected.file) return PackageCheck::OtherFile;
    // The two floors differ: the release must be above the installed one but may equal the last
    // one handed to the installer, so an installation that did not complete can be repeated. With
    // 20 installed and 22 handed over last, 21 is refused and 22 accepted.
    if (parsed->release <= expected.installedRelease || parsed->release < expected.lastInstalledRelease)
        return PackageCheck::NotNewer;
    // A stale manifest kept and replayed long after its release was current.
    if (!(expected.now < parsed->expires)) return PackageCheck::Expired;
    // Judged on the signed size, before any of the package is fetched; a size equal to the limit
    // passes.
    if (parsed->size > expected.maxBytes) return PackageCheck::TooLarge;
    *manifest = *parsed;
    return PackageCheck::Verified;
}

// Both hashes are the raw 32 bytes, not hex. The dialog passes a size of -1 when its file and the
// received count disagree; a manifest cannot name a negative size, so that gives Mismatch.
PackageCheck CheckPackage(const UpdateManifest& manifest, qint64 size, const QByteArray& sha256) {
    return size == manifest.size && sha256 == manifest.sha256 ? PackageCheck::Verified
                                                              : PackageCheck::Mismatch;
}

QString PackageCheckName(PackageCheck check) {
    // Without a default label a compiler can warn when a new result has no name here; the return
    // after the switch serves only values outside the enum.
    switch (check) {
        case PackageCheck::Verified:
            return QStringLiteral("verified");
        case PackageCheck::NoKey:
            return QStringLiteral("no key");
        case PackageCheck::BadKey:
            return QStringLiteral("bad key");
        case PackageCheck::NoManifest:
            return QStringLiteral("no manifest");
        case PackageCheck::NoSignature:
            return QStringLiteral("no signature");
        case PackageCheck::BadSignature:
            return QStringLiteral("bad signature");
        case PackageCheck::BadManifest:
            return QStringLiteral("bad manifest");
        case PackageCheck::OtherRelease:
            return QStringLiteral("other release");
        case PackageCheck::OtherFile:
            return QStringLiteral("other file");
        case PackageCheck::NotNewer:
            return QStringLiteral("not newer");
        case PackageCheck::Expired:
            return QStringLiteral("expired");
        case PackageCheck::TooLarge:
            return QStringLiteral("too large");
        case PackageCheck::Mismatch:
            return QStringLiteral("mismatch");
    }
    return {};
}

QString PackageCheckMessage(PackageCheck check) {
    switch (check) {
        case PackageCheck::Verified:
        case PackageCheck::TooLarge:
            return {};
        case PackageCheck::NoKey:
            return QStringLiteral("업데이트 파일을 확인할 공개 키가 설정되어 있지 않아 설치하지 않습니다.");
        case PackageCheck::BadKey:
            return QStringLiteral("업데이트 파일을 확인할 공개 키가 올바르지 않아 설치하지 않습니다.");
        // No check above returns this; the dialog supplies it when the manifest's fetch fails.
        case PackageCheck::NoManifest:
            return QStringLiteral("업데이트 파일의 명세를 받지 못해 설치하지 않습니다.");
        case PackageCheck::NoSignature:
            return QStringLiteral("업데이트 파일의 서명이 없어 설치하지 않습니다.");
        case PackageCheck::BadSignature:
            return QStringLiteral("업데이트 파일의 서명을 확인할 수 없어 설치하지 않습니다.");
        case PackageCheck::BadManifest:
            return QStringLiteral("업데이트 파일의 명세가 올바르지 않아 설치하지 않습니다.");
        case PackageCheck::OtherRelease:
            return QStringLiteral("업데이트 파일의 명세가 서버가 알린 버전과 달라 설치하지 않습니다.");
        case PackageCheck::OtherFile:
            return QStringLiteral("업데이트 파일의 명세가 다른 파일의 것이어서 설치하지 않습니다.");
        case PackageCheck::NotNewer:
            return QStringLiteral("업데이트 파일이 설치된 버전보다 새롭지 않아 설치하지 않습니다.");
        case PackageCheck::Expired:
            return QStringLiteral("업데이트 파일의 명세가 만료되어 설치하지 않습니다.");
        case PackageCheck::Mismatch:
            return QStringLiteral("받은 업데이트 파일이 서명된 명세와 맞지 않아 설치하지 않습니다.");
    }
    return {};
}

}  // namespace halvio
