/*
 * Ties the memo to the open lecture: it switches the kept notes as lectures change, stamps the
 * memo with the current moment, jumps back to a stamp and builds the study sheet. The controller's
 * observer sets the lecture key, which is empty while no lecture is open, and the key decides
 * which stamps may jump. The controller and the view call in through hooks that hold this object,
 * so it must go before the controller. Stamps count pages from 1, the engine and the document from
 * 0.
 */
#include "player/app/lecture_notes_link.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"
#include "player/app/lecture_controller.h"
#include "player/app/main_frame.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/resume_store.h"
#include "player/app/trace.h"
#include "player/document/play_clock.h"
#include "player/document/view_transform.h"
#include "player/memo/lecture_notes.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/memo/study_sheet.h"
#include "player/panels/lecture_info_dlg.h"

namespace halvio {

namespace {

// The study sheet's pictures: this wide, the page's shape kept.
constexpr int kPictureWidth = 240;
const QString kSheetFilter = QStringLiteral("PDF 파일(*.PDF)|*.pdf|HTML 파일(*.HTML)|*.html|");

}  // namespace

QString CLectureNotesLink::DefaultNotesFolder() {
    const QString data = UserDataFolder();
    return data.isEmpty() ? QString() : data + "/notes";
}

CLectureNotesLink::CLectureNotesLink(CMainFrame* frame, CLectureController* controller,
                                     CLectureInfoDlg* panel, CQVMemoRichView* view,
                                     const QString& notesFolder, Trace* trace)
    : frame_(frame), controller_(controller), panel_(panel), view_(view), trace_(trace) {
    view->SetStampHooks([this] { return Moment(); }, [this](const MemoStamp& s) { Jump(s); });
    // Without a folder notes_ stays null: stamps still work, but the text is not kept by lecture
    // and PromptSaveMemo falls back to the view's own question.
    if (!notesFolder.isEmpty()) {
        notes_ = std::make_unique<CLectureNotes>(view, notesFolder);
        notes_->SetKeptObserver([this](qint64 bytes) {
            if (trace_) trace_->Write("notesKept", {{"bytes", bytes}});
        });
    }
    // Setting the observer reports nothing by itself, so lecture_ stays empty until the next
    // lecture opens.
    controller_->SetLectureObserver([this](const QString& archive) { LectureChanged(archive); });
}

CLectureNotesLink::~CLectureNotesLink() {
    controller_->SetLectureObserver(nullptr);
    // The view may have been destroyed first; otherwise its hooks would go on pointing to this
    // object.
    if (view_) view_->SetStampHooks(nullptr, nullptr);
}

void CLectureNotesLink::LectureChanged(const QString& archive) {
    // The empty text sent before a close becomes an empty key, and notes_ is told of that too.
    lecture_ = archive.isEmpty() ? QString() : CResumeStore::LectureKey(archive);
    if (notes_) notes_->SetLecture(lecture_);
}

bool CLectureNotesLink::PromptSaveMemo() {
    if (!view_) return true;
    // The lecture's notes are kept: nothing to ask.
    if (notes_ && notes_->KeepsNotes()) {
        notes_->Flush();
        return true;
    }
    return view_->PromptSaveMemo();
}

void CLectureNotesLink::FocusEditor() {
    if (!view_) return;
    view_->FocusEditor();
    // The rest serves the trace alone. The call is queued on the view, and Qt drops it if the view
    // is destroyed first, so the raw pointer in it is not used afterwards.
    if (!trace_) return;
    // The frame lays out the pane it shows in a posted event: traced after it, the boxes are
    // where a click finds them.
    QMetaObject::invokeMethod(
        view_,
        [view = view_.data(), trace = trace_] {
            QJsonArray stamps;
            for (const CQVMemoRichView::StampOnScreen& s : view->StampsOnScreen())
                stamps.append(QJsonObject{{"position", s.stamp.positionMs},
                                          {"page", s.stamp.page},
                                          {"x", s.box.x()},
                                          {"y", s.box.y()},
                                          {"width", s.box.width()},
                                          {"height", s.box.height()}});
            trace->Write("memoFocus", {{"focus", view->editor()->hasFocus()}, {"stamps", stamps}});
        },
        Qt::QueuedConnection);
}

bool CLectureNotesLink::InsertStamp() { return view_ && view_->InsertStamp(); }

void CLectureNotesLink::Closing() {
    if (notes_) notes_->Closing();
}

// No stamp without a lecture. As in the controller's SeekBy, a standing lecture gives the slider's
// place, which may have been moved, and a playing one the engine's position.
std::optional<MemoStamp> CLectureNotesLink::Moment() const {
    if (lecture_.isEmpty() || !controller_->IsLectureOpen()) return std::nullopt;
    const auto& flags = controller_->engine().flags();
    const bool stands = !flags.playing || flags.paused;
    const int position =
        stands ? frame_->playbackToolBar()->SliderPosition() : controller_->engine().position();
    // Negative values become 0 before the page is counted from 1: engine page 2 is stamped as 3,
    // and no page (-1) as 1.
    return MemoStamp{lecture_, std::max(position, 0), std::max(controller_->engine().currentPage(), 0) + 1};
}

void CLectureNotesLink::Jump(const MemoStamp& stamp) {
    // A memo can hold stamps of other lectures; their times mean nothing in this one.
    if (stamp.lecture != lecture_ || !controller_->IsLectureOpen()) return;
    // Without a ready track SeekTo would do nothing, so the jump goes to the page instead: stamp
    // page 3 is index 2.
    if (controller_->engine().TrackReady())
        controller_->SeekTo(stamp.positionMs);
    else
        controller_->GoToPage(stamp.page - 1);
}

QImage CLectureNotesLink::PagePicture(const MemoStamp& stamp) const {
    CHalvioPlayerDoc& doc = controller_->document();
    const CEventList* table = doc.eventList(stamp.page - 1);
    const CHalvioPlayerDoc::PageSizeRecord* size = doc.pageSize(stamp.page - 1);
    // A page that is missing or has no size gives a null image; the check also keeps the division
    // below from a zero width.
    if (!table || !size || size->width <= 0 || size->height <= 0) return {};
    // Pictures are only ever made smaller: a page of 960 by 720 gets zoom 0.25 and becomes about
    // 240 by 180, while one 200 wide keeps its size.
    const float zoom = std::min(1.0f, float(kPictureWidth) / float(size->width));
    DrawContext dc{nullptr, 1, zoom, zoom, std::nullopt};
    const ViewTransform t = ViewTransform::Screen(dc);
    QImage image(std::max(t.X(size->width), 1), std::max(t.Y(size->height), 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Set only now, because the image's size had to come from the transform, which is made from dc
    // before there is a painter.
    dc.painter = &painter;
    // The rows due at the stamp's moment, as the page stood then; windows of their own are left out.
    const std::string clock = PlayClockText(stamp.positionMs);
    for (const CEventList::Row& row : table->rows()) {
        // The times are compared as text, which gives the order in time only while both are
        // written in the same fixed-width form.
        if (!row.enabled || row.time > clock) continue;
        const ObjectKind kind = row.object->kind();
        if (kind == ObjectKind::Web || kind == ObjectKind::Gif) continue;
        row.object->Draw(dc, 1);
    }
    // Ended by hand, as the painter would otherwise still be active on the image while it is
    // returned.
    painter.end();
    return image;
}

QString CLectureNotesLink::ContentsEntry(const MemoStamp& stamp) const {
    if (!panel_) return {};
    // The entry with the greatest page not after the stamp's, the first of them depth first.
    QString best;
    // Starting at 0 leaves out entries without a page number, which read as 0. With entries at
    // pages 1, 4, 4 and 9, a stamp on page 6 gets the first of the two at 4, since an equal page
    // does not replace the best.
    int bestPage = 0;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        const int page = item->data(0, Qt::UserRole).toInt();
        if (page <= stamp.page && page > bestPage) {
            bestPage = page;
            best = item->text(0);
        }
        // Children are visited even when their parent lies after the stamp, so the tree need not
        // be in page order.
        for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
    };
    QTreeWidget* tree = panel_->contentsTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
    return best;
}

bool CLectureNotesLink::WriteStudySheet(const QString& path) const {
    if (!view_) return false;
    StudySheetSource source;
    source.title = controller_->document().title();
    source.contentsEntry = [this](const MemoStamp& s) { return ContentsEntry(s); };
    source.pagePicture = [this](const MemoStamp& s) { return PagePicture(s); };
    const auto sheet = MakeStudySheet(*view_->editor()->document(), lecture_, source);
    // Only html and htm, in either case, choose HTML; any other suffix, or none, gets a PDF.
    const bool html = QFileInfo(path).suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0 ||
                      QFileInfo(path).suffix().compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
    const bool ok = html ? WriteStudySheetHtml(*sheet, path) : WriteStudySheetPdf(*sheet, path);
    if (trace_) trace_->Write("studySheet", {{"path", path}, {"ok", ok}});
    return ok;
}

void CLectureNotesLink::ExportStudySheet() {
    if (!controller_->IsLectureOpen()) return;
    QString path = GetSaveFileName(frame_, QStringLiteral("학습 노트 내보내기"), QString(), kSheetFilter,
                                   controller_->document().title() + QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    // A name typed without a suffix, such as "week3", becomes "week3.pdf", in line with the PDF
    // that WriteStudySheet makes of it.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    if (!WriteStudySheet(path))
        MessageBox(QStringLiteral("학습 노트를 저장할 수 없습니다.\n%1").arg(path), QString(), MsgButtons::Ok,
                   MsgIcon::Warning, frame_);
}

}  // namespace halvio
