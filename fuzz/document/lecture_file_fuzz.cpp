// Lecture files from anywhere: the reader must never read outside its bytes, and what it accepts
// must survive being written and read again.
#include <cstddef>
#include <cstdint>

#include "player/document/lecture_file_reader.h"
#include "player/document/lecture_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    LectureState state;
    const LectureFileResult r = ReadLectureFile(bytes, state);
    if (!r.ok()) return 0;
    LectureFileWriter w;
    w.signature = r.signature;
    w.versionText = r.versionText;
    w.values = state;
    w.title = r.title;
    w.discardedList = r.discardedList;
    w.keptValues = r.keptValues;
    w.pageCount = r.pageCount;
    w.contents = r.contents;
    // A 127-byte text without its zero is readable but longer than a writer may write.
    if (w.Truncated()) return 0;
    // The kept values stand in for what the file lacked: the writer writes them where it writes.
    LectureState again;
    const LectureFileResult back = ReadLectureFile(w.Bytes(), again);
    if (!back.ok() || back.pageCount != r.pageCount || again.subject != state.subject ||
        back.contents.size() != r.contents.size())
        __builtin_trap();
    return 0;
}
