/*
 * Serialises the header values and contents tree of a LectureFileWriter into bytes that
 * ReadLectureFile can read back. Bytes, WriteTo and Truncated all run the same private Write,
 * which first takes the version from versionText and lets it decide which fields appear. No output
 * is kept between calls, so Truncated repeats the whole pass just to learn whether a text was cut.
 */
#include "player/document/lecture_file_writer.h"

#include "player/document/byte_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/play_clock.h"

namespace halvio {

namespace {

// The child count precedes the entry's own text, and its children follow at once: "part" on page 2
// with one child "a" on page 3 gives 1, part, 2, 0, a, 3. ReadContents refuses trees deeper than
// kMaxContentsDepth.
void WriteEntries(ByteWriter& out, const std::vector<ContentsEntry>& entries) {
    for (const ContentsEntry& e : entries) {
        out.WriteInt32(static_cast<std::int32_t>(e.children.size()));
        out.WriteShortText(e.text);
        out.WriteInt32(e.page);
        WriteEntries(out, e.children);
    }
}

}  // namespace

LectureFileWriter::LectureFileWriter() { values.authoringTime = 0; }

// The version the file says is the one in the 8 bytes written, not the whole text.
double LectureFileWriter::version() const {
    return ParseLectureVersion(std::string_view(versionText).substr(0, 8));
}

QByteArray LectureFileWriter::Bytes() const { return Write(nullptr); }

bool LectureFileWriter::Truncated() const {
    bool truncated = false;
    Write(&truncated);
    return truncated;
}

bool LectureFileWriter::WriteTo(const QString& path) const { return WriteBytesToFile(path, Bytes()); }

QByteArray LectureFileWriter::Write(bool* truncated) const {
    const LectureState& s = values;
    // With "V1.06" the reserved values are written (1.06 > 1.05) but the ten kept values are not
    // (1.06 is below 1.07).
    const double v = version();
    ByteWriter out;
    out.WriteFixed(signature, 8);
    out.WriteFixed(versionText, 8);
    if (HasHeaderReserve(v)) {
        out.WriteZeros(14);
        if (HasAuthoringTime(v)) {
            out.WriteInt32(static_cast<std::int32_t>(s.authoringTime));
            if (HasDiscardedList(v)) {
                out.WriteInt32(static_cast<std::int32_t>(discardedList.size()));
                for (const std::string& text : discardedList) out.WriteShortText(text);
                if (HasMediaMode(v)) {
                    out.WriteInt32(s.mediaMode);
                    if (HasMediaFile(v) && s.mediaMode == 1) out.WriteShortText(s.mediaFile);
                    if (HasPageSize(v)) {
                        out.WriteInt32(s.pageWidth);
                        out.WriteInt32(s.pageHeight);
                    }
                    // Without this field the reader sets the logo to 0, whatever s.logo holds
                    // here.
                    if (HasLogoSwitch(v)) out.WriteInt32(s.logo);
                    if (HasReservedValues(v)) out.WriteZeros(4 + 8);
                    if (HasKeptValues(v)) {
                        for (std::int32_t value : keptValues) out.WriteInt32(value);
                    }
                }
            }
        }
    }
    if (HasPanelPicture(v)) {
        // Flag and text must agree: the reader takes a text only after a 1.
        out.WriteInt32(s.panelPicture.empty() ? 0 : 1);
        if (!s.panelPicture.empty()) out.WriteShortText(s.panelPicture);
    }
    if (HasMediaLocation(v) && s.mediaMode == 1) out.WriteShortText(s.mediaLocation);
    out.WriteShortText(s.instructor);
    out.WriteShortText(s.course);
    out.WriteShortText(title);
    out.WriteShortText(s.subject);
    // ReadLectureFile refuses a count below 0 or above kMaxPageCount.
    out.WriteInt32(pageCount);
    if (HasContents(v)) {
        out.WriteInt32(static_cast<std::int32_t>(contents.size()));
        WriteEntries(out, contents);
    }
    if (truncated) *truncated = out.truncated();
    return out.take();
}

}  // namespace halvio
