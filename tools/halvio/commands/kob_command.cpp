// halvio kob: lists, unpacks and packs KOB archives with the library the player uses.
#include <QObject>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

#include "command.h"
#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "platform/codepage.h"
#include "platform/messages.h"

namespace halvio::tool {

namespace {

// Listing walks the archive's headers directly with a reader, while unpacking and packing go
// through an archiver wrapped together with a progress bar and a message printer. Bar and messages
// share stderr, so the bar's line has to be closed before anything else is written. For that
// reason the wrapper lives in an inner block that ends before the result is printed. Run picks the
// operation by its name and number of arguments.
const char kUsage[] =
    "halvio kob list ARCHIVE\n"
    "         the folder name, then one line per member: stored name, a tab, its size\n"
    "       halvio kob unpack ARCHIVE DEST\n"
    "         unpacks into DEST/<folder name> and prints the lecture file's path (nothing when the\n"
    "         archive holds none); exit 1 when unpacking fails\n"
    "       halvio kob pack ARCHIVE FOLDERNAME FILE...\n"
    "       halvio kob pack-dir FOLDER ARCHIVE FOLDERNAME\n"
    "         pack the files (pack-dir: the plain files directly inside FOLDER) and print the number\n"
    "         of members; exit 1 when packing fails";

// The length is passed along, so the conversion does not depend on a terminating zero.
QString FromCp949(const QByteArray& bytes) {
    return Cp949ToQString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Draws the operation's progress on stderr, when stderr is a terminal.
class ProgressBar : public QObject, public WindowMessageReceiver {
public:
    static bool Wanted() { return isatty(STDERR_FILENO) == 1; }

    // The archiver's notifications arrive as Qt events; DispatchWindowMessage hands those to
    // WindowProc, and other events take the normal QObject way.
    bool event(QEvent* e) override { return DispatchWindowMessage(*this, e) || QObject::event(e); }

    // A range message sets the total and each step redraws the line. Steps are numbered from 0:
    // with a total of 8, step 2 means 3 done, 40 * 3 / 8 = 15 marks, 25 spaces and "3/8". Steps
    // before a range, or with a total of 0, draw nothing, which also avoids a division by zero.
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM) override {
        if (message == WM_KOB_RANGE) {
            total_ = static_cast<long>(wParam);
        } else if (message == WM_KOB_STEP && total_ > 0) {
            constexpr int kWidth = 40;
            const long done = static_cast<long>(wParam) + 1;
            // The min keeps filled at 40 or less, so the padding width below cannot turn negative.
            const int filled = static_cast<int>(kWidth * std::min(done, total_) / total_);
            std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", filled, "########################################",
                         kWidth - filled, "", done, total_);
            std::fflush(stderr);
            drawn_ = true;
        } else if (message == WM_KOB_DONE) {
            Finish();
        }
        return 0;
    }

    // Ends the bar's line (also after a failure, which posts no WM_KOB_DONE).
    void Finish() {
        // Safe to repeat: the flag is cleared, so the end message, a printed message and the
        // destructor together give one newline per drawn bar.
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    long total_ = 0;
    bool drawn_ = false;
};

// An archiver whose messages go to stderr and whose progress goes to the bar.
class ToolArchiver {
public:
    ToolArchiver() {
        archiver_.SetMessageSink(&messages_);
        // With stderr redirected, no target is set and the operation runs without progress output.
        if (ProgressBar::Wanted()) archiver_.SetNotifyTarget(&bar_);
    }
    ~ToolArchiver() { bar_.Finish(); }
    CKOBArchiver* operator->() { return &archiver_; }

private:
    // The order of these members matters. The archiver holds pointers to the bar and the sink, so
    // it is declared last and destroyed first. The sink's lambda uses the bar, which therefore
    // comes before it.
    ProgressBar bar_;
    FunctionMessageSink messages_{[this](const QString& text) {
        // Without this, the message would continue on the bar's unfinished line. A later step
        // draws the bar again on a fresh line.
        bar_.Finish();
        std::fprintf(stderr, "halvio: kob: %s\n", text.toUtf8().constData());
    }};
    CKOBArchiver archiver_;
};

// Prints while reading, so lines for the members before a damaged one have already appeared when
// it fails.
int List(const QString& path) {
    CKOBReader reader;
    if (!reader.Open(path)) return Fail(path + ' ' + reader.errorString());
    const auto failed = [&](CKOBReader::Status s) {
        return Fail(s == CKOBReader::Status::Truncated
                        ? QStringLiteral("%1: the archive ends early").arg(path)
                        : path + ' ' + reader.errorString());
    };
    KobHeader header;
    if (const auto s = reader.ReadHeader(&header); s != CKOBReader::Status::Ok) return failed(s);
    Out(FromCp949(header.folderName) + '\n');
    for (int i = 0; i < header.memberCount; ++i) {
        KobMemberHeader member;
        if (const auto s = reader.ReadMemberHeader(&member); s != CKOBReader::Status::Ok) return failed(s);
        // Checked before SkipData, which must not be given a negative length. The index in the
        // message counts from 0.
        if (member.size < 0)
            return Fail(QStringLiteral("%1: member %2 has a negative size").arg(path).arg(i));
        Out(FromCp949(member.name) + '\t' + QString::number(member.size) + '\n');
        // The next member header follows this member's data, so the data has to be skipped even
        // though listing does not need it.
        if (const auto s = reader.SkipData(member.size); s != CKOBReader::Status::Ok) return failed(s);
    }
    return kExitOk;
}

int Unpack(const QString& archive, const QString& dest) {
    QString result;
    {
        ToolArchiver archiver;
        result = archiver->UnKOB(archive, dest);
    }
    // One string carries three outcomes: a failure marker, an empty string when there is no
    // lecture file, or its path. Failure must be tested first, or the marker would be printed as a
    // path.
    if (IsKobFailure(result)) return Fail(QStringLiteral("cannot unpack %1").arg(archive));
    if (!result.isEmpty()) Out(result + '\n');
    return kExitOk;
}

// Only a negative count means failure; 0 is a valid result and is printed.
int Packed(int count) {
    if (count < 0) return Fail(QStringLiteral("packing failed"));
    Out(QString::number(count) + '\n');
    return kExitOk;
}

int Run(const QStringList& args) {
    // value(0) gives an empty string when there are no arguments, which matches no operation and
    // ends at the usage text.
    const QString sub = args.value(0);
    if (sub == "list" && args.size() == 2) return List(args[1]);
    if (sub == "unpack" && args.size() == 3) return Unpack(args[1], args[2]);
    if (sub == "pack" && args.size() >= 4) {
        int count;
        {
            ToolArchiver archiver;
            // The archiver takes the files first, then the archive and the folder name, unlike the
            // command line. At least four arguments are required, so there is at least one file.
            count = archiver->MakeKob(args.mid(3), args[1], args[2]);
        }
        return Packed(count);
    }
    if (sub == "pack-dir" && args.size() == 4) {
        int count;
        {
            ToolArchiver archiver;
            count = archiver->MakeKobDir(args[1], args[2], args[3]);
        }
        return Packed(count);
    }
    return Usage(Commands()["kob"]);
}

CommandRegistrar reg({"kob", "lists, unpacks and packs KOB archives", kUsage, Run});

}  // namespace

}  // namespace halvio::tool
