#include "player/engine/lecture_session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <utility>

#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "player/document/lecture_file_reader.h"
#include "player/engine/page_message_limit.h"

namespace halvio {

namespace {

const QString kUnsupportedFormat = QStringLiteral("지원되지 않는 파일포멧입니다");
const QString kBadPath = QStringLiteral("파일 경로가 잘못되었습니다");
const QString kVersionTooHigh =
    QStringLiteral("제작된 교재가 현재 프로그램 버전보다 높습니다.\r\n\r\n프로그램을 업그레이드 하십시요.");
const QString kOpenFailed = QStringLiteral("파일열기 실패");

// The lecture file path up to and including its last '.', then ext.
QString WithExtension(const QString& lecturePath, const QString& ext) {
    // A dot counts only after the last '/': "/a.b/lec" with "qva" becomes "/a.b/lec.qva", while
    // "/a/lec.x" becomes "/a/lec.qva".
    const qsizetype dot = lecturePath.lastIndexOf('.');
    const qsizetype sep = lecturePath.lastIndexOf('/');
    if (dot < 0 || dot < sep) return lecturePath + '.' + ext;
    return lecturePath.left(dot + 1) + ext;
}

// Looks a file up beside the lecture without regard to letter case; the exact path when absent.
QString FindBeside(const QString& folder, const QString& path) {
    const QString found = ResolveInFolder(folder, QFileInfo(path).fileName());
    return found.isEmpty() ? path : found;
}

// Whether the file begins with the archive's mark; true when it cannot be read at all, so that
// the unpack says why.
bool StartsAsArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;
    return file.read(kKobMagicSize) == QByteArray(kKobMagic, kKobMagicSize);
}

}  // namespace

QString CLectureSession::NotALectureMessage(const QString& path) {
    return QStringLiteral("'%1' 파일은 강의 파일이 아닙니다.\n\nHalvio 강의 파일(.KOB)만 열 수 있습니다.")
        .arg(QFileInfo(path).fileName());
}

CLectureSession::CLectureSession(Parts parts, QString unpackFolder)
    : parts_(parts), unpackFolder_(QDir::cleanPath(std::move(unpackFolder))) {}

bool CLectureSession::IsUnpackFailure(const QString& result) { return IsKobFailure(result); }

// Undoes the early lectureOpen_ of OpenLecture. The folder name is cleared only after the removal,
// which works from it; a later close then finds nothing to remove.
bool CLectureSession::Refuse(const QString& message) {
    lectureOpen_ = false;
    parts_.engine->SetLectureOpen(false);
    RemoveLectureFolder();
    lectureFolder_.clear();
    Trace("refused", {{"message", message}});
    ShowMessage(message);
    return false;
}

// Needs the full reset, unlike Refuse, because a close or a newer open was asked for. The result
// is false so that OpenLecture can return it directly.
bool CLectureSession::EndQuietly(const QString& why) {
    parts_.document->ClearPages();
    ResetLectureState();
    Trace("openCancelled", {{"by", why}});
    return false;
}

// Reads only the archive's header, so it also works when unpacking failed. A name that is not a
// plain component gives an empty text, and then nothing is removed.
QString CLectureSession::FolderOfArchive(const QString& archive) const {
    CKOBReader reader;
    KobHeader header;
    if (!reader.Open(archive) || reader.ReadHeader(&header) != CKOBReader::Status::Ok) return QString();
    const QString name = Cp949ToQString(
        std::string_view(header.folderName.constData(), static_cast<size_t>(header.folderName.size())));
    return IsPlainComponent(name) ? unpackFolder_ + '/' + name : QString();
}

bool CLectureSession::OpenLecture(const QString& pathIn) {
    if (unpacking_) {
        // Opened once the unpack in progress has given up; it may hold the very folder.
        pendingOpen_ = pathIn;
        CKOBArchiver::CancelRunning();
        return false;
    }
    // Quotes never belong to a path; then the path must exist (as the long-path step demands).
    QString path = pathIn;
    path.remove('"');
    const QFileInfo given(path);
    path = given.exists() ? given.absoluteFilePath() : QString();

    if (lectureOpen_) CloseLecture();
    lectureOpen_ = true;

    const qsizetype dot = path.lastIndexOf('.');
    const QString ext = dot >= 0 ? path.mid(dot + 1) : QString();
    if (ext.compare("KOB", Qt::CaseInsensitive) != 0) return Refuse(kUnsupportedFormat);

    // Without an unpack folder there is nowhere safe to unpack to.
    if (unpackFolder_.isEmpty() || !QDir().mkpath(unpackFolder_)) return Refuse(kBadPath);
    // A file without the archive's mark is no lecture at all (a document renamed, say): one
    // message naming it, and nothing of what it holds. A damaged lecture goes on to its own.
    if (!StartsAsArchive(path)) return Refuse(NotALectureMessage(path));
    closeRequested_ = false;
    pendingOpen_.reset();
    unpacking_ = true;
    const QString unpacked = parts_.frame->Unpack(path, unpackFolder_);
    unpacking_ = false;
    const QString lecturePath = IsUnpackFailure(unpacked) ? QString() : unpacked;
    // Known even when unpacking failed, so that what it left is removed with a refusal.
    lectureFolder_ = lecturePath.isEmpty()
                         ? FolderOfArchive(path)
                         : lecturePath.left(std::max<qsizetype>(lecturePath.lastIndexOf('/'), 0));
    if (closeRequested_) return EndQuietly("close");
    if (pendingOpen_) {
        const QString next = *std::exchange(pendingOpen_, std::nullopt);
        EndQuietly("open");
        return OpenLecture(next);
    }
    // The progress dialog has said so already.
    if (IsKobCancelled(unpacked)) return EndQuietly("cancel");

    if (lecturePath.isEmpty()) return Refuse(kBadPath);

    LectureReadOptions options;
    options.refuseAbove = state_.largestSupportedVersion;
    options.localMediaExists = [this](const LectureState& s) {
        return !ResolveInFolder(lectureFolder_, Cp949ToQString(s.mediaFile)).isEmpty();
    };
    // Read within the lecture file's bound: an archive may expand to any size.
    const LectureFileResult result = ReadLectureFile(lecturePath, state_, options);
    switch (result.status) {
        case LectureReadStatus::Ok:
            break;
        case LectureReadStatus::VersionTooHigh:
            return Refuse(kVersionTooHigh);
        case LectureReadStatus::LocalMediaMissing:
            QFile::remove(lecturePath);
            return Refuse(kOpenFailed);
        case LectureReadStatus::CannotOpen:
            return Refuse(kBadPath);
        case LectureReadStatus::Malformed:
            return Refuse(QString::fromUtf8(kMalformedLectureMessage));
    }
    if (state_.mediaMode == 1 && HasMediaLocation(state_.version) && !state_.MediaIsLocal())
        state_.mediaFile.clear();
    QFile::remove(lecturePath);

    archivePath_ = path;
    parts_.panel->ShowLectureInfo(state_);
    parts_.panel->SetContents(result.contents);

    CPageMessageLimit pageMessages(ProcessMessageSink());
    parts_.document->OpenPages(lectureFolder_, result.pageCount, state_, &pageMessages);
    pageMessages.Finish();
    for (const QString& page : parts_.document->pageFiles()) QFile::remove(page);
    parts_.frame->SetDocumentTitle(parts_.document->title());

    CPlaybackEngine::Track track;
    track.mediaMode = state_.mediaMode;
    int length = 0;
    if (state_.mediaMode == 0) {
        track.soundFilePath = FindBeside(lectureFolder_, WithExtension(lecturePath, "qva"));
        track.soundReady = QFileInfo(track.soundFilePath).isFile();
        if (track.soundReady) {
            parts_.speech->QVASetFile(track.soundFilePath);
            length = parts_.speech->QVAGetLength(track.soundFilePath);
            parts_.positionBar->SetLength(length);
        }
        parts_.frame->SetSliderEnabled(track.soundReady);
    } else {
        if (state_.MediaIsLocal())
            track.mediaPath = PathInFolder(lectureFolder_, Cp949ToQString(state_.mediaFile));
        else
            track.mediaPath = FindBeside(lectureFolder_, WithExtension(lecturePath, "asx"));
        track.mediaReady = !track.mediaPath.isEmpty() && QFileInfo(track.mediaPath).isFile();
        parts_.frame->SetSliderEnabled(track.mediaReady);
    }
    parts_.engine->SetPosition(0);
    parts_.engine->SetTrack(track);

    lectureLoaded_ = true;
    lectureOpen_ = true;
    parts_.engine->SetLectureOpen(true);
    parts_.engine->BeginOpen();
    parts_.view->Invalidate();

    if (HasPageSize(state_.version)) {
        parts_.frame->SetUpperPaneHeight(state_.pageHeight - 200);
        parts_.view->UpdateScrollSizes();
        parts_.panel->SelectContentsEntry(1);
    }
    parts_.frame->ShowPageToolBar();
    if (HasPanelPicture(state_.version) && !state_.panelPicture.empty())
        parts_.panel->SetPanelImage(Cp949ToQString(state_.panelPicture));

    Trace("open", {{"path", path},
                   {"pages", parts_.document->pageCount()},
                   {"media_mode", state_.mediaMode},
                   {"length", length}});

    if (updateQuestion_ && updateQuestion_(path)) {
        parts_.engine->EndOpen();
        return true;
    }
    parts_.engine->Play();
    parts_.engine->EndOpen();
    if (!parts_.engine->flags().playing) parts_.view->Invalidate();
    return true;
}

void CLectureSession::CloseLecture() {
    if (unpacking_) {
        closeRequested_ = true;
        pendingOpen_.reset();
        CKOBArchiver::CancelRunning();
        return;
    }
    // Comes before ClearPages, as stopping still works on the current page, the track and the
    // active windows.
    if (lectureLoaded_) parts_.engine->StopForClose();
    parts_.document->ClearPages();
    ResetLectureState();
}

void CLectureSession::ResetLectureState() {
    state_.panelPicture.clear();
    parts_.panel->SetPanelImage(QString());
    parts_.panel->ResetLectureInfo();
    parts_.panel->SetContents({});
    state_.subject.clear();
    state_.course.clear();
    state_.instructor.clear();

    lectureOpen_ = false;
    parts_.engine->Reset();
    parts_.positionBar->SetLength(0);
    parts_.frame->SetSliderEnabled(false);
    parts_.pages->HidePages();
    parts_.frame->ResetZoom();
    parts_.video->CloseVideo();
    parts_.frame->SetDocumentTitle(parts_.document->title());

    RemoveLectureFolder();
    lectureFolder_.clear();
}

void CLectureSession::RemoveLectureFolder() {
    if (lectureFolder_.isEmpty()) return;
    namespace fs = std::filesystem;
    // With the unpack folder /u/tmp, the folder /u/tmp/lec passes the test below, while /u/tmp
    // itself and /u/tmp/a/b do not.
    const QString folder = QDir::cleanPath(lectureFolder_);
    // Only a folder directly below the unpack folder is ever removed, never the archive's own, and
    // never what a symbolic link points to: a link in its place or inside it goes, its target stays.
    if (QFileInfo(folder).absolutePath() != QFileInfo(unpackFolder_).absoluteFilePath()) return;
    const fs::path dir(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that one file that cannot be removed does not end the loop.
        std::error_code entryEc;
        if (!fs::is_directory(it->symlink_status(entryEc))) fs::remove(it->path(), entryEc);
    }
    fs::remove(dir, ec);  // a folder that is not empty stays
}

}  // namespace halvio
