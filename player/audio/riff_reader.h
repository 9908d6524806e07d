#pragma once

// A reader for RIFF files that walks chunks the way the WAV code expects: descend into the chunk
// at the current position or search forward for one by id (within a parent chunk, or to the end
// of the file), and ascend to the byte after a chunk (sizes are padded to even). Little-endian.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace halvio {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t formType = 0;    // RIFF and LIST chunks only
    std::uint32_t dataOffset = 0;  // file offset of the chunk's data (of the form type for RIFF/LIST)
};

class CRiffReader {
public:
    CRiffReader() = default;
    ~CRiffReader();
    CRiffReader(const CRiffReader&) = delete;
    CRiffReader& operator=(const CRiffReader&) = delete;

    bool Open(const QString& path);
    bool isOpen() const { return file_ != nullptr; }
    // False when closing reports an error; the reader is closed either way.
    bool Close();

    // Reads the chunk header at the current position and enters the chunk (past the form type
    // for RIFF and LIST).
    bool DescendHere(RiffChunk* chunk);
    // Searches from the current position for a chunk with this id, or with parent null and id
    // RIFF/LIST, for the given form type (FindList). The search stays inside parent when given.
    bool FindChunk(RiffChunk* chunk, const RiffChunk* parent, std::uint32_t id);
    bool FindList(RiffChunk* chunk, const RiffChunk* parent, std::uint32_t listId, std::uint32_t formType);
    // Moves to the first byte after the chunk.
    bool Ascend(const RiffChunk& chunk);

    bool Seek(std::uint64_t offset);
    std::uint64_t Tell() const;
    // Bytes read; short at the end of the file or on a read error (error() tells which).
    std::size_t Read(void* buffer, std::size_t bytes);
    bool error() const;

private:
    bool ReadHeader(RiffChunk* chunk, std::uint64_t end);

    std::FILE* file_ = nullptr;
    std::uint64_t fileSize_ = 0;
};

}  // namespace halvio
