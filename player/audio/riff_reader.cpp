/*
 * Walks the chunks of a RIFF file through one stdio file position that reading, searching and
 * seeking share. A header read leaves the position at the chunk's contents; a search hops from
 * sibling to sibling until one matches, and the caller ascends out of a found chunk before looking
 * for the next. Searches only go forward, so a chunk already passed is not found again without a
 * Seek back.
 */
#include "player/audio/riff_reader.h"

#include <QFile>

#include <algorithm>
#include <climits>

namespace halvio {

namespace {
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsList(std::uint32_t id) { return id == FourCC("RIFF") || id == FourCC("LIST"); }
}  // namespace

CRiffReader::~CRiffReader() { Close(); }

bool CRiffReader::Open(const QString& path) {
    Close();
    file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file_) return false;
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long size = std::ftell(file_);
        // If the size cannot be learned it stays 0: Open still succeeds, but ReadHeader then finds
        // no chunk.
        fileSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    std::fseek(file_, 0, SEEK_SET);
    return true;
}

bool CRiffReader::Close() {
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    fileSize_ = 0;
    return ok;
}

bool CRiffReader::ReadHeader(RiffChunk* chunk, std::uint64_t end) {
    const std::uint64_t at = Tell();
    // A header needs 8 bytes before end: at position 93 with end 100, 101 is past it and the
    // search stops.
    if (at + 8 > end) return false;
    unsigned char h[12];
    if (Read(h, 8) != 8) return false;
    chunk->id = Le32(h);
    chunk->size = Le32(h + 4);
    chunk->dataOffset = static_cast<std::uint32_t>(at + 8);
    chunk->formType = 0;
    if (IsList(chunk->id)) {
        // The form type is part of the list's data, so dataOffset stays in front of it and
        // dataOffset + size is still the list's end.
        if (at + 12 > end || Read(h + 8, 4) != 4) return false;
        chunk->formType = Le32(h + 8);
    }
    return true;
}

bool CRiffReader::DescendHere(RiffChunk* chunk) {
    if (!file_ || !chunk) return false;
    return ReadHeader(chunk, fileSize_);
}

bool CRiffReader::FindChunk(RiffChunk* chunk, const RiffChunk* parent, std::uint32_t id) {
    if (!file_ || !chunk) return false;
    std::uint64_t end = fileSize_;
    // A parent that claims more bytes than the file holds is cut to the file's end; the 64-bit sum
    // cannot wrap.
    if (parent) end = std::min<std::uint64_t>(end, std::uint64_t(parent->dataOffset) + parent->size);
    while (ReadHeader(chunk, end)) {
        if (chunk->id == id) return true;
        // A list with another id is skipped whole; its children are not searched.
        if (!Ascend(*chunk)) return false;
    }
    return false;
}

bool CRiffReader::FindList(RiffChunk* chunk, const RiffChunk* parent, std::uint32_t listId,
                           std::uint32_t formType) {
    if (!file_ || !chunk) return false;
    std::uint64_t end = fileSize_;
    if (parent) end = std::min<std::uint64_t>(end, std::uint64_t(parent->dataOffset) + parent->size);
    while (ReadHeader(chunk, end)) {
        if (chunk->id == listId && chunk->formType == formType) return true;
        if (!Ascend(*chunk)) return false;
    }
    return false;
}

bool CRiffReader::Ascend(const RiffChunk& chunk) {
    const std::uint64_t size = chunk.size;
    // Odd sizes carry a pad byte: data at 44 with size 5 ends at 49, and the next header is at 50.
    return Seek(chunk.dataOffset + size + (size & 1));
}

bool CRiffReader::Seek(std::uint64_t offset) {
    // fseek takes a long, which has 32 bits on some platforms, so a larger offset is refused, not
    // cut short.
    if (!file_ || offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::uint64_t CRiffReader::Tell() const {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

std::size_t CRiffReader::Read(void* buffer, std::size_t bytes) {
    if (!file_) return 0;
    return std::fread(buffer, 1, bytes, file_);
}

bool CRiffReader::error() const { return !file_ || std::ferror(file_) != 0; }

}  // namespace halvio
