// Helper of unpack_bench.sh: makes text-like data, packs and unpacks with libkob, and writes the
// stored members of an archive as files so that gzip can expand the very same streams.
//
//   kob_bench_tool text DIR COUNT TOTAL_BYTES   COUNT page files of text-like data
//   kob_bench_tool pack-dir DIR ARCHIVE NAME    prints the member count
//   kob_bench_tool members ARCHIVE DIR          each member's stored bytes as DIR/NNN.gz
//   kob_bench_tool unpack ARCHIVE DEST
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "kob/kob_reader.h"

using namespace halvio;

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "kob_bench_tool: %s\n", what);
    return 1;
}

// Words drawn with a Zipf-like law from a made-up vocabulary, in lines of about 70 characters:
// close to the compression ratio of real text (about 3 to 1 with gzip).
std::vector<std::string> Vocabulary(std::mt19937& rng) {
    static const char* const kSyllables[] = {
        "ka", "ne", "do", "ri", "mo", "su", "ta", "pe", "lo", "ji", "ha", "gu", "an", "el", "in",  "on",
        "ul", "ba", "se", "wo", "강", "의", "자", "료", "페", "이", "지", "문", "제", "답", "<p>", "</p>"};
    std::uniform_int_distribution<size_t> syllable(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> length(1, 4);
    std::vector<std::string> words(5000);
    for (std::string& w : words)
        for (int i = length(rng); i > 0; --i) w += kSyllables[syllable(rng)];
    return words;
}

int MakeText(const QString& dir, int count, qint64 total) {
    QDir().mkpath(dir);
    std::mt19937 rng(20240601);
    const std::vector<std::string> words = Vocabulary(rng);
    std::vector<double> weights(words.size());
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> digit(0, 99999);
    const qint64 each = total / count;
    for (int f = 0; f < count; ++f) {
        std::string text;
        text.reserve(static_cast<size_t>(each) + 128);
        size_t column = 0;
        while (static_cast<qint64>(text.size()) < each) {
            const std::string& w = (rng() % 17 == 0) ? std::to_string(digit(rng)) : words[pick(rng)];
            text += w;
            column += w.size() + 1;
            if (column > 70) {
                text += '\n';
                column = 0;
            } else {
                text += ' ';
            }
        }
        text.resize(static_cast<size_t>(each));
        QFile out(QStringLiteral("%1/page%2.qvo").arg(dir).arg(f + 1));
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), each) != each)
            return Fail("cannot write data");
    }
    return 0;
}

int Members(const QString& archive, const QString& dir) {
    QDir().mkpath(dir);
    CKOBReader reader;
    KobHeader header;
    if (!reader.Open(archive) || reader.ReadHeader(&header) != CKOBReader::Status::Ok)
        return Fail("cannot read");
    for (int i = 0; i < header.memberCount; ++i) {
        KobMemberHeader member;
        if (reader.ReadMemberHeader(&member) != CKOBReader::Status::Ok) return Fail("cannot read");
        QFile out(QStringLiteral("%1/%2.gz").arg(dir).arg(i, 3, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly)) return Fail("cannot write member");
        const auto s =
            reader.CopyData(member.size, [&out](const char* d, qint64 n) { return out.write(d, n) == n; });
        if (s != CKOBReader::Status::Ok) return Fail("cannot copy member");
    }
    return 0;
}

// Archive messages go to standard error, the process sink's default.
void ToStderr(CKOBArchiver& archiver) { archiver.SetMessageSink(nullptr); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    if (cmd == "text" && args.size() == 4) return MakeText(args[1], args[2].toInt(), args[3].toLongLong());
    if (cmd == "members" && args.size() == 3) return Members(args[1], args[2]);
    if (cmd == "pack-dir" && args.size() == 4) {
        CKOBArchiver archiver;
        ToStderr(archiver);
        const int count = archiver.MakeKobDir(args[1], args[2], args[3]);
        std::printf("%d\n", count);
        return count < 0 ? 1 : 0;
    }
    if (cmd == "unpack" && args.size() == 3) {
        CKOBArchiver archiver;
        ToStderr(archiver);
        return IsKobFailure(archiver.UnKOB(args[1], args[2])) ? 1 : 0;
    }
    return Fail(
        "usage: text DIR COUNT BYTES | pack-dir DIR ARCHIVE NAME | members ARCHIVE DIR | unpack ARCHIVE "
        "DEST");
}
