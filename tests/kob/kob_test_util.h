#pragma once

// Fixtures for the archive tests: archives written byte by byte (to make hostile or broken ones),
// gzip streams, and a receiver that records the progress messages.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace halvio::test {

struct RawMember {
    QByteArray name;  // CP949 bytes of the name field
    QByteArray data;
    std::optional<std::int32_t> size;  // the size field when it should lie about the data
};

// The bytes of an archive; count defaults to the number of members.
QByteArray RawArchive(const QByteArray& folderName, const std::vector<RawMember>& members,
                      std::optional<std::int32_t> count = std::nullopt, const QByteArray& magic = "KOB0");

// A gzip stream of data, as zlib's default writer makes it.
QByteArray Gzip(const QByteArray& data);

// Text-like bytes (words and line breaks) of the given size, different for each seed.
QByteArray TextLike(qsizetype size, unsigned seed);
// Bytes that do not compress.
QByteArray Noise(qsizetype size, unsigned seed);

// Names in a folder (no "." and ".."), sorted; hidden files included.
QStringList Entries(const QString& folder);

// The members of an archive as stored: (name in UTF-8, data); empty on a read failure.
std::vector<std::pair<QString, QByteArray>> StoredMembers(const QString& archivePath);

// Records every window message it receives.
class MessageRecorder : public QObject, public WindowMessageReceiver {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        bool operator==(const Received&) const = default;
    };
    bool event(QEvent* e) override;
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
    std::vector<Received> received;
};

}  // namespace halvio::test
