#pragma once

// The archive operations of the KOB library: packing files into a KOB archive (MakeKob,
// MakeKobDir) and unpacking one (UnKOB). See kob_format.h for the format.
//
// The operations run synchronously on the caller's thread. They post WM_KOB_RANGE, WM_KOB_STEP
// and WM_KOB_DONE to the notify target (none when it is null) and let the caller's event loop
// handle what is waiting between members (after the first and the last, and in between at most
// every 16 ms by default), so windows keep repainting. Problems are reported through a message
// sink (the process's by default: message boxes in the player).
//
// Unpacking is safe against hostile archives: the folder name must be one plain path component
// and every member name plain components (its folders joined by backslashes or slashes; none
// empty, "." or ".."), a link or file where a member's folder goes is replaced by a real folder,
// output files are always created new (an existing file, hard link or
// symbolic link at an output path is removed, never written through), and member data is copied
// and expanded in blocks straight from the archive, so memory does not grow with member size.
// Paths have no limit of their own: a name too long for the file system fails with the system's
// reason.
//
// File errors never escape as exceptions: a pack that cannot read, write or create a file reports
// it (the path, a space, the system's text) and returns -1; UnKOB does the same and returns the
// failure string.
//
// Unpacking keeps to a disk budget (UnpackLimits): a lecture may expand to at most maxBytes in all,
// and the disk keeps at least minFreeBytes free. An unpack that would go past either stops with a
// message naming the limit. An unpack that fails, stops or is cancelled removes every file it
// wrote, and the lecture folder when it made it and nothing else is left in it.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "kob/kob_export.h"
#include "platform/message_sink.h"

namespace halvio {

struct KOB_EXPORT UnpackLimits {
    qint64 maxBytes = qint64(2) << 30;        // all files of one lecture together
    qint64 minFreeBytes = qint64(512) << 20;  // what the disk keeps free
    // Free bytes on the disk that holds folder; null: the file system's own figure. Asked before
    // each member and after every few MiB written.
    std::function<qint64(const QString& folder)> freeBytes;

    // The limits of the settings (unpack/maxBytes, unpack/minFreeBytes).
    static UnpackLimits FromSettings();
};

// How a stop of the budget is reported (the limit in bytes, KiB, MiB or GiB).
KOB_EXPORT QString UnpackTooLargeMessage(qint64 maxBytes);
KOB_EXPORT QString UnpackDiskFullMessage(qint64 minFreeBytes);

class KOB_EXPORT CKOBArchiver {
public:
    CKOBArchiver();
    CKOBArchiver(const CKOBArchiver&) = delete;
    CKOBArchiver& operator=(const CKOBArchiver&) = delete;

    // Where progress messages go; null posts nothing. Not owned; a destroyed target is dropped.
    void SetNotifyTarget(QObject* target) { notify_ = target; }
    QObject* notifyTarget() const { return notify_; }

    // Where messages go; null: the process's sink. Not owned; it must outlive the operations.
    void SetMessageSink(MessageSink* sink) { sink_ = sink; }

    // Packs files (full paths, at least one) into archivePath with folderName in its header.
    // Without a root each member is stored under its bare name; with one, under its path below
    // root, folders joined by backslashes (a file outside root fails the pack). Paths equal
    // without regard to case count once. Returns the number of distinct members, or -1 when the
    // pack fails. Nothing is written when the folder name is not one plain component, or it or a
    // member's name does not fit its field in CP949 or cannot be written in CP949; the message
    // names the file. A failure while writing leaves the archive as far as it was written;
    // temporary compressed files are always removed.
    int MakeKob(const QStringList& files, const QString& archivePath, const QString& folderName,
                const QString& root = QString());
    // Packs every plain file directly inside folder (subfolders are skipped), in the order the
    // file system lists them. -1 when the folder cannot be read or holds no file.
    int MakeKobDir(const QString& folder, const QString& archivePath, const QString& folderName);

    // Unpacks archivePath into destination/<folder name> (destination must exist; the folder is
    // created, an existing one is used). Returns the path of the unpacked lecture file (the last
    // one when there are several), an empty string when the archive holds none, or
    // KobFailureString() when unpacking failed: the archive cannot be read or ends early, its folder
    // name is not one plain component (then nothing is written), an output file cannot be created
    // or written, or the lecture goes past the unpack limits. Nothing written before a failure
    // stays on disk. A member whose name is not made of plain components is skipped with a message. A
    // cancelled unpack returns KobCancelledString(), shows no message and leaves nothing either.
    QString UnKOB(const QString& archivePath, const QString& destination);

    // The limits UnKOB keeps to; until set, those of the settings at the time of each unpack.
    void SetUnpackLimits(const UnpackLimits& limits) { limits_ = limits; }

    // Cancels the running operation from an event handled while it lets the event loop run; it
    // stops at the next block. Every operation watches the application too: a quit request
    // (QCoreApplication::quit, the last window closed) cancels it and still ends the program.
    void Cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Whether the running or last operation was cancelled by a quit request.
    bool quitRequested() const { return quitRequested_; }
    // Cancels every operation running on the calling thread (operations nest when an event
    // handled by one starts another).
    static void CancelRunning();

    // How long the operations let pass between two runs of the caller's event loop, in ms; it
    // always runs after the first and the last member. 0: after every member.
    void SetPumpInterval(int ms);

    // The bare member names of the last pack, in member order.
    const std::vector<QString>& nameTable() const { return names_; }
    int memberCount() const { return static_cast<int>(names_.size()); }

private:
    struct Entry;
    class Running;

    void Message(const QString& text) const;
    void Post(unsigned message, quintptr wParam) const;
    void Breathe() const;
    // Runs the event loop inside a long member once the interval has passed.
    void BreatheIfDue();
    // Posts WM_KOB_STEP for member index of count and runs the event loop when it is due.
    void StepDone(int index, int count);
    bool CompressFile(const QString& source, const QString& target) const;
    bool WriteArchive(const std::vector<Entry>& entries, const QString& archivePath,
                      const QByteArray& folderName);

    QPointer<QObject> notify_;
    MessageSink* sink_ = nullptr;
    std::vector<QString> names_;
    int pumpIntervalMs_ = 16;  // a frame
    QElapsedTimer pumpClock_;
    std::optional<UnpackLimits> limits_;
    bool cancelled_ = false;
    bool quitRequested_ = false;
};

}  // namespace halvio
