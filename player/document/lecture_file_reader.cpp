#include "player/document/lecture_file_reader.h"

#include "player/document/byte_reader.h"
#include "player/document/play_clock.h"

namespace halvio {

namespace {

// A contents entry is at least its child count, a one-byte text and its page number.
constexpr std::size_t kMinEntryBytes = 4 + 2 + 4;

// Reads count entries depth first without recursion, so that a deep tree cannot exhaust the
// stack; the depth is still bounded, since the tree is later walked recursively.
bool ReadContents(ByteReader& in, std::int32_t count, std::vector<ContentsEntry>* top) {
    struct Level {
        std::vector<ContentsEntry>* siblings;
        std::int32_t left;
    };
    auto fits = [&](std::int32_t n) {
        return static_cast<std::size_t>(n) <= in.remaining() / kMinEntryBytes;
    };
    if (count <= 0) return true;
    if (!fits(count)) return false;
    // Nothing is reserved for the counts: they only bound the entries, which grow as they are read.
    std::vector<Level> stack{{top, count}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.left == 0) {
            stack.pop_back();
            continue;
        }
        --level.left;
        // Appending never moves an entry that a deeper level points into: deeper levels are done
        // before their parent's vector grows again.
        ContentsEntry& entry = level.siblings->emplace_back();
        const std::int32_t children = in.ReadInt32();
        if (!in.ReadShortText(&entry.text)) return false;
        entry.page = in.ReadInt32();
        if (!in.ok()) return false;
        if (children > 0) {
            if (!fits(children) || static_cast<int>(stack.size()) >= kMaxContentsDepth) return false;
            stack.push_back({&entry.children, children});
        }
    }
    return true;
}

}  // namespace

LectureFileResult ReadLectureFile(const QByteArray& bytes, LectureState& state,
                                  const LectureReadOptions& options) {
    LectureFileResult result;
    if (bytes.size() > kMaxLectureFileBytes) {
        result.status = LectureReadStatus::Malformed;
        return result;
    }
    LectureState s = state;
    ByteReader in(bytes);
    auto malformed = [&] {
        LectureFileResult failed;
        failed.status = LectureReadStatus::Malformed;
        failed.signature = std::move(result.signature);
        failed.versionText = std::move(result.versionText);
        failed.version = result.version;
        return failed;
    };

    result.signature = in.ReadView(8);
    const std::string_view versionField = in.ReadView(8);
    if (!in.ok()) return malformed();
    result.versionText = UpToZero(versionField);
    const double v = ParseLectureVersion(versionField);
    result.version = v;
    s.version = v;
    if (v > options.refuseAbove) {
        state.version = v;
        result.status = LectureReadStatus::VersionTooHigh;
        return result;
    }

    // Fields 3 to 11: a chain that ends at the first threshold the version does not pass; fields
    // 7 to 10 are tested each on its own.
    if (HasHeaderReserve(v)) {
        in.Skip(14);
        if (HasAuthoringTime(v)) {
            s.authoringTime = in.ReadInt32();
            if (HasDiscardedList(v)) {
                const std::int32_t n = in.ReadInt32();
                if (n > 0 && static_cast<std::size_t>(n) > in.remaining() / 2) return malformed();
                for (std::int32_t i = 0; i < n; ++i) {
                    if (!in.ReadShortText(&result.discardedList.emplace_back())) return malformed();
                }
                if (HasMediaMode(v)) {
                    s.mediaMode = in.ReadInt32();
                    if (HasMediaFile(v) && s.mediaMode == 1 && !in.ReadShortText(&s.mediaFile))
                        return malformed();
                    if (HasPageSize(v)) {
                        s.pageWidth = in.ReadInt32();
                        s.pageHeight = in.ReadInt32();
                    }
                    if (HasLogoSwitch(v))
                        s.logo = in.ReadInt32();
                    else
                        s.logo = 0;
                    if (HasReservedValues(v)) in.Skip(4 + 8);
                    if (HasKeptValues(v)) {
                        for (std::int32_t& value : result.keptValues) value = in.ReadInt32();
                    }
                }
            }
        }
    }
    if (!in.ok()) return malformed();

    // Fields 12 to 19 follow their own thresholds.
    if (HasPanelPicture(v)) {
        result.hasPanelPicture = in.ReadInt32() == 1;
        if (result.hasPanelPicture && !in.ReadShortText(&s.panelPicture)) return malformed();
    }
    if (HasMediaLocation(v) && s.mediaMode == 1) {
        const std::int8_t n = in.ReadInt8();
        if (n > 0) {
            const std::string_view text = in.ReadView(static_cast<std::size_t>(n));
            s.mediaLocation.assign(UpToZero(text));
        }
        if (!in.ok()) return malformed();
        if (options.localMediaExists && s.MediaIsLocal() && !options.localMediaExists(s)) {
            state = std::move(s);
            result.status = LectureReadStatus::LocalMediaMissing;
            return result;
        }
    }
    if (!in.ReadShortText(&s.instructor) || !in.ReadShortText(&s.course) ||
        !in.ReadShortText(&result.title) || !in.ReadShortText(&s.subject))
        return malformed();
    const std::int32_t pageCount = in.ReadInt32();
    if (!in.ok() || pageCount < 0 || pageCount > kMaxPageCount) return malformed();
    result.pageCount = pageCount;
    if (HasContents(v)) {
        const std::int32_t m = in.ReadInt32();
        if (!in.ok() || !ReadContents(in, m, &result.contents)) return malformed();
    }
    state = std::move(s);
    return result;
}

LectureFileResult ReadLectureFile(const QString& path, LectureState& state,
                                  const LectureReadOptions& options) {
    QByteArray bytes;
    switch (ReadFileWithin(path, kMaxLectureFileBytes, &bytes)) {
        case FileReadStatus::Ok:
            return ReadLectureFile(bytes, state, options);
        case FileReadStatus::CannotOpen: {
            LectureFileResult result;
            result.status = LectureReadStatus::CannotOpen;
            return result;
        }
        case FileReadStatus::TooLarge:
            break;
    }
    LectureFileResult result;
    result.status = LectureReadStatus::Malformed;
    return result;
}

}  // namespace halvio
