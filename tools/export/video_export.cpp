/*
 * Renders a lecture as an MP4 or WebM video: for each frame's time it draws the page with the rows
 * due by then and encodes that picture beside one mono sound track. ExportVideo runs a single
 * VideoWriter, whose Run checks the sizes, opens the sound source (the media file in media mode 1,
 * else the speech track), sets up the encoders through Open and then loops over the frames. Each
 * turn handles sound before picture, because reading the media file also brings up the recording's
 * picture for that moment. Page number, sound counters and decoded frames only move forward, so
 * the times passed in must never go back. A failing step leaves its message in error_ and returns
 * false, which Run turns into the outcome.
 */
#include "tools/export/video_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "player/audio/sound_file.h"
#include "player/document/draw_context.h"
#include "player/document/play_clock.h"
#include "player/document/quiz_object.h"
#include "tools/export/av_support.h"

namespace halvio::exporter {

namespace {

// Both encoders run at this rate, whatever the source's rate is. The FIFO, audioPts_ and
// silenceSamples_ count samples of it, 48 to the millisecond.
constexpr int kAudioRate = 48000;
// A quiz shows its question this long from its time, then its answer this long.
constexpr int kQuestionMs = 4000;
// A quiz due at 10000 ms shows its question up to 13999, its answer from 14000 to 16999, and is
// gone at 17000.
constexpr int kAnswerMs = 3000;
// Checked in Run after the sizes are made even: 4095 becomes 4096 and passes, 4097 becomes 4098
// and is refused.
constexpr int kMaxSide = 4096;
// Media mode 1: the panel takes this share of the frame's width, the page the rest.
constexpr int kPanelParts = 2;
constexpr int kPageParts = 5;

// The panel and the page side by side, fitted into the frame and centred.
QRect MediaCanvas(int width, int height, int pageWidth, int pageHeight) {
    // The page's width is 5 parts of 7, so a page of 1000 x 750 makes a canvas of 1400 x 750.
    // Fitted into 1280 x 720 that gives 1280 x 685, placed 17 pixels from the top. Run and Picture
    // both call this with the same arguments, which keeps the recording's place and the panel
    // drawn around it in step.
    const QSize natural(std::max(1, pageWidth) * (kPanelParts + kPageParts) / kPageParts,
                        std::max(1, pageHeight));
    const QSize fitted = natural.scaled(width, height, Qt::KeepAspectRatio);
    return QRect(QPoint((width - fitted.width()) / 2, (height - fitted.height()) / 2), fitted);
}

// One object makes one file. Its counters and its page are never set back, so a second Run on the
// same object would start from where the first one stopped.
class VideoWriter {
public:
    // The input and the progress callback are kept by reference and must outlive the writer; the
    // options are copied.
    VideoWriter(const HtmlExportInput& in, const VideoOptions& options, const ExportProgress& progress)
        : in_(in), options_(options), progress_(progress) {}
    ~VideoWriter();

    ExportOutcome Run(const QString& file);

private:
    // Keeps the first message, since later failures tend to follow from it. It returns false so
    // that a bool method can end with "return Fail(...)".
    bool Fail(const QString& message) {
        if (error_.isEmpty()) error_ = message;
        return false;
    }
    // Needs width_, height_ and lengthMs_ set, and the sound source already opened, because the
    // resampler is built from that source's format.
    bool Open(const QString& path, bool webm);
    bool AddChapters();
    bool EncodeVideoFrame(qint64 index);
    // For the speech track only; in media mode ReadMediaUpTo fills the FIFO and EncodeFifo is
    // called directly.
    bool EncodeAudioUpTo(qint64 ms, bool last);
    // Encodes the FIFO's whole frames; the last, shorter one too when last.
    bool EncodeFifo(bool last);
    // Media mode 1: the lecture's media file, whose length is the clock's and whose picture and
    // sound the video shows.
    bool OpenMedia(const QString& path);
    // Decodes the media file up to ms: its sound into the FIFO, its picture to the frame due then.
    bool ReadMediaUpTo(qint64 ms);
    // A null frame asks the resampler for the samples it still holds.
    bool AddMediaSound(AVFrame* frame);
    void DrawPanel(QPainter& p, const QRect& column);
    // Encodes one frame and writes the packets that come out. A null frame ends the stream and
    // brings out what the encoder held back.
    bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    // The frame at clock ms: the page and its due rows, redrawn only when they change.
    const QImage& Picture(int ms);
    void DrawQuiz(QPainter& p, const QuizData& quiz, bool answer) const;
    void DrawWindowPlace(QPainter& p, const CDrawObject& object) const;

    const HtmlExportInput& in_;
    VideoOptions options_;
    const ExportProgress& progress_;
    QString error_;
    int width_ = 0, height_ = 0;
    // Sets the number of frames, bounds the chapters and scales the progress. It comes from the
    // recording in media mode, otherwise from the speech track's size.
    qint64 lengthMs_ = 0;

    AVFormatContext* format_ = nullptr;
    Codec video_, audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    Frame yuv_, samples_;
    // Shared by reading the media file and by writing the video. Each use leaves it blank before
    // the other begins, so one packet is enough.
    Packet packet_{av_packet_alloc()};
    // Samples handed to the sound encoder so far, which is also the next sound frame's timestamp.
    qint64 audioPts_ = 0;

    CSoundFile sound_;
    bool soundOpen_ = false;
    int soundRate_ = 8000, soundChannels_ = 1;
    // Speech taken from the reader, in ms. It may run a little ahead of the frame's time, as reads
    // are rounded up.
    qint64 soundMsRead_ = 0;

    // Media mode 1
    bool media_ = false;
    AVFormatContext* input_ = nullptr;
    int videoIn_ = -1, audioIn_ = -1;
    Codec videoDecoder_, audioDecoder_;
    SwsContext* mediaSws_ = nullptr;
    std::deque<Frame> decoded_;  // video frames decoded ahead, in order
    qint64 mediaSoundMs_ = 0;    // sound decoded so far
    qint64 silenceSamples_ = 0;  // output samples made up for a media file without sound
    bool mediaEnd_ = false;
    qint64 mediaFrameMs_ = -1;  // the time of the frame in mediaPicture_
    QImage mediaPicture_;
    // In frame coordinates. Its size is also the size the recording is scaled to, so DrawPanel can
    // draw mediaPicture_ without scaling it.
    QRect videoBox_;  // where the media's picture goes in the frame

    // Counts from 0, while the contents entries count pages from 1.
    int page_ = 0;
    // Names everything picture_ was drawn from; Picture redraws when a new key differs.
    QString pictureKey_;
    QImage picture_;
    // Set by each call of Picture, and read by EncodeVideoFrame to skip converting a picture that
    // is already in yuv_.
    bool pictureChanged_ = true;
};

// Runs after success and after a failure at any stage, so each handle may still be null. The
// output is still open here only when Run did not reach its own close, which clears the pointer.
// Freeing the format context also frees its streams and chapters.
VideoWriter::~VideoWriter() {
    if (fifo_) av_audio_fifo_free(fifo_);
    swr_free(&swr_);
    sws_freeContext(sws_);
    sws_freeContext(mediaSws_);
    if (input_) avformat_close_input(&input_);
    if (format_) {
        if (format_->pb) avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
}

bool VideoWriter::Open(const QString& path, bool webm) {
    const QByteArray name = QFile::encodeName(path);
    // The container is named outright because the path is the partial file's, made from a pattern
    // ending in .XXXXXX, whose extension tells nothing.
    int r = avformat_alloc_output_context2(&format_, nullptr, webm ? "webm" : "mp4", name.constData());
    if (r < 0 || !format_) return Fail(QStringLiteral("cannot write a video: %1").arg(AvError(r)));

    // Asked for by name, so the export depends on a libavcodec built with these encoders; another
    // H.264 or VP9 encoder is not taken instead.
    const AVCodec* vc = avcodec_find_encoder_by_name(webm ? "libvpx-vp9" : "libx264");
    const AVCodec* ac = avcodec_find_encoder_by_name(webm ? "libopus" : "aac");
    if (!vc || !ac)
        return Fail(
            QStringLiteral("libavcodec has no %1 encoder").arg(webm ? "VP9 or Opus" : "H.264 or AAC"));

    videoStream_ = avformat_new_stream(format_, nullptr);
    video_.reset(avcodec_alloc_context3(vc));
    video_->width = width_;
    video_->height = height_;
    // One tick is one frame, so a frame's timestamp is simply its index.
    video_->time_base = AVRational{1, options_.fps};
    video_->framerate = AVRational{options_.fps, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least every ten seconds: pages that hardly change cost little in between, and
    // a seek has at most that much to decode.
    video_->gop_size = options_.fps * 10;
    // Containers such as MP4 keep the codec's setup in the file header and not in the stream. The
    // flag works only if set before the encoder is opened; the sound encoder gets the same below.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* vopts = nullptr;
    if (webm) {
        // Slides change seldom: real-time speed, constant quality.
        av_dict_set(&vopts, "deadline", "realtime", 0);
        av_dict_set(&vopts, "cpu-used", "8", 0);
        av_dict_set(&vopts, "crf", "32", 0);
        // With a bit rate of zero, crf alone governs the quality in VP9; any other rate would
        // limit it as well.
        av_dict_set(&vopts, "b", "0", 0);
        av_dict_set(&vopts, "row-mt", "1", 0);
    } else {
        av_dict_set(&vopts, "preset", "veryfast", 0);
        av_dict_set(&vopts, "crf", "23", 0);
        av_dict_set(&vopts, "tune", "stillimage", 0);
    }
    r = avcodec_open2(video_.get(), vc, &vopts);
    // Opening leaves the options it did not take in the dictionary, so it is freed here before the
    // result is looked at, on success and failure alike.
    av_dict_free(&vopts);
    if (r < 0) return Fail(QStringLiteral("cannot start the video encoder: %1").arg(AvError(r)));
    // Copied after opening, because the encoder fills in its setup data only then.
    avcodec_parameters_from_context(videoStream_->codecpar, video_.get());
    // Only a wish: writing the header may give the stream another time base, which is why Drain
    // rescales every packet.
    videoStream_->time_base = video_->time_base;

    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_.reset(avcodec_alloc_context3(ac));
    audio_->sample_rate = kAudioRate;
    // The sound is always one channel; a stereo source is mixed down by the resampler. With one
    // channel, planar and packed samples lie the same way in memory, so a single data plane serves
    // either kind.
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    audio_->bit_rate = 64000;
    audio_->time_base = AVRational{1, kAudioRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(audio_.get(), ac, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot start the sound encoder: %1").arg(AvError(r)));
    avcodec_parameters_from_context(audioStream_->codecpar, audio_.get());
    audioStream_->time_base = audio_->time_base;

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, soundChannels_);
    // audioDecoder_ is set only when OpenMedia found sound. Otherwise the source is 16-bit PCM in
    // the speech track's format. For a recording without sound this context is made but never fed,
    // as ReadMediaUpTo puts silence straight into the FIFO.
    if (audioDecoder_) {
        r = swr_alloc_set_opts2(&swr_, &audio_->ch_layout, audio_->sample_fmt, kAudioRate,
                                &audioDecoder_->ch_layout, audioDecoder_->sample_fmt,
                                audioDecoder_->sample_rate, 0, nullptr);
    } else {
        r = swr_alloc_set_opts2(&swr_, &audio_->ch_layout, audio_->sample_fmt, kAudioRate, &inLayout,
                                AV_SAMPLE_FMT_S16, soundRate_, 0, nullptr);
    }
    if (r < 0 || swr_init(swr_) < 0) return Fail(QStringLiteral("cannot resample the speech"));
    // Room for one second to begin with; writing more makes the FIFO grow.
    fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 1, kAudioRate);

    // One frame is used again for the whole video, so that its pixels survive from one index to
    // the next.
    yuv_.reset(av_frame_alloc());
    yuv_->format = AV_PIX_FMT_YUV420P;
    yuv_->width = width_;
    yuv_->height = height_;
    if (av_frame_get_buffer(yuv_.get(), 0) < 0) return Fail(QStringLiteral("no memory for a frame"));
    // Both sizes are equal, so this changes only the colour format. BGRA is how a QImage of
    // Format_RGB32 lies in memory on a little-endian machine.
    sws_ = sws_getContext(width_, height_, AV_PIX_FMT_BGRA, width_, height_, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                          nullptr, nullptr, nullptr);
    if (!sws_) return Fail(QStringLiteral("cannot convert frames"));

    // Comes before the header, where the container may write the chapters.
    if (!AddChapters()) return false;
    r = avio_open(&format_->pb, name.constData(), AVIO_FLAG_WRITE);
    if (r < 0) return Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
    r = avformat_write_header(format_, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
    return true;
}

// With entries at 0, 60000 and 60000 ms in a lecture of 90000 ms, the chapters run 0 to 60000,
// 60000 to 60000 and 60000 to 90000.
bool VideoWriter::AddChapters() {
    // The contents in order, each from its page's start to the next entry's.
    struct Entry {
        QString title;
        qint64 start;
    };
    std::vector<Entry> entries;
    std::function<void(const std::vector<ContentsEntry>&)> walk =
        [&](const std::vector<ContentsEntry>& list) {
            for (const ContentsEntry& e : list) {
                // Entries count pages from 1. One whose page has no table or no rows gets no
                // chapter, but its children are still walked. A start past the end is drawn back
                // to lengthMs_, so the last chapter cannot end before it begins.
                const CEventList* table = in_.doc->eventList(e.page - 1);
                if (table && table->rowCount() > 0)
                    entries.push_back({Cp949ToQString(e.text),
                                       std::min<qint64>(ParseTimeText(table->row(0).time), lengthMs_)});
                walk(e.children);
            }
        };
    walk(in_.lecture->contents);
    // Stable, so that entries with the same start, such as a heading and its first child, stay in
    // the order of the contents.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
    if (entries.empty()) return true;
    // Taken from FFmpeg's own allocator, because avformat_free_context frees the array and the
    // chapters in it.
    format_->chapters = static_cast<AVChapter**>(av_calloc(entries.size(), sizeof(AVChapter*)));
    if (!format_->chapters) return Fail(QStringLiteral("no memory for the chapters"));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!c) return Fail(QStringLiteral("no memory for the chapters"));
        c->id = static_cast<int64_t>(i + 1);
        c->time_base = AVRational{1, 1000};
        c->start = entries[i].start;
        c->end = i + 1 < entries.size() ? std::max(entries[i + 1].start, entries[i].start) : lengthMs_;
        av_dict_set(&c->metadata, "title", entries[i].title.toUtf8().constData(), 0);
        // The count grows with each chapter stored, so if a later allocation fails the destructor
        // frees just those that exist.
        format_->chapters[format_->nb_chapters++] = c;
    }
    return true;
}

// Stands in for an object whose content is not drawn: a dark box with its file name, in page
// coordinates. The corners may come in either order, and right and bottom lie outside the box:
// left 300 and right 100 cover x from 100 to 299. A box under 8 pixels either way becomes 400 x
// 300 at the page's corner.
void VideoWriter::DrawWindowPlace(QPainter& p, const CDrawObject& object) const {
    const PageRect& r = object.record().rect;
    QRect box(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
              QPoint(std::max(r.left, r.right) - 1, std::max(r.top, r.bottom) - 1));
    if (box.width() < 8 || box.height() < 8) box = QRect(0, 0, 400, 300);
    p.fillRect(box, QColor(0x20, 0x20, 0x20));
    p.setPen(Qt::white);
    // Backslashes are turned round first, as QFileInfo splits only at "/" on some systems and
    // would then show the whole path.
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
               QFileInfo(Cp949ToQString(object.record().fileName).replace('\\', '/')).fileName());
}

// Draws in frame coordinates over page and panel alike, with sizes taken from the frame so that it
// reads the same at any resolution. At 1280 x 720 the box is 1024 x 576 at (128, 72), with letters
// 25 pixels high and a border of 3.
void VideoWriter::DrawQuiz(QPainter& p, const QuizData& q, bool answer) const {
    const int w = width_, h = height_;
    const QRect box(w / 10, h / 10, w * 8 / 10, h * 8 / 10);
    p.fillRect(box, QColor(0xf0, 0xf0, 0xf0));
    p.setPen(QPen(QColor(0x31, 0x6a, 0xc5), std::max(2, h / 200)));
    p.drawRect(box);
    QFont font = p.font();
    font.setPixelSize(std::max(12, h / 28));
    p.setFont(font);
    const int line = QFontMetrics(font).height();
    const QString course = Cp949ToQString(in_.state->course);
    QRect caption(box.left(), box.top(), box.width(), line * 3 / 2);
    p.fillRect(caption, QColor(0x31, 0x6a, 0xc5));
    p.setPen(Qt::white);
    p.drawText(caption.adjusted(line / 2, 0, 0, 0), Qt::AlignVCenter,
               course.isEmpty() ? QStringLiteral("문제풀이") : course);
    p.setPen(Qt::black);
    // The room still free under the caption; each paragraph moves its top down.
    QRect text = box.adjusted(line, caption.height() + line / 2, -line, -line);
    // Measures the wrapped text before drawing it, since the height used decides where the next
    // paragraph starts, half a line lower.
    const auto paragraph = [&](const QString& s, const QColor& colour = Qt::black) {
        const QRect used = p.boundingRect(text, Qt::TextWordWrap, s);
        p.setPen(colour);
        p.drawText(text, Qt::TextWordWrap, s);
        text.setTop(used.bottom() + line / 2);
    };
    paragraph(Cp949ToQString(q.question));
    // Only question kind 0 lists choices, and choiceCode tells how many: 0 gives five, 1 four, 2
    // three. Any other code lists none.
    const int n = q.questionKind == 0 ? (q.choiceCode == 0   ? 5
                                         : q.choiceCode == 1 ? 4
                                         : q.choiceCode == 2 ? 3
                                                             : 0)
                                      : 0;
    for (int i = 0; i < n; ++i) {
        // Ticks appear only in the answer phase; until then every box is drawn empty, so the
        // question does not give itself away.
        const bool right = answer && q.correct[static_cast<std::size_t>(i)] == 1;
        paragraph(QStringLiteral("%1 %2. %3")
                      .arg(right ? QStringLiteral("☑") : QStringLiteral("☐"))
                      .arg(i + 1)
                      .arg(Cp949ToQString(q.choices[static_cast<std::size_t>(i)])),
                  right ? QColor(0x00, 0x60, 0x20) : Qt::black);
    }
    // Here a trueFalse of 1 is shown as O and any other value as X.
    if (q.questionKind == 2)
        paragraph(answer ? (q.trueFalse == 1 ? QStringLiteral("정답: O") : QStringLiteral("정답: X"))
                         : QStringLiteral("O / X"));
    // Several answers may be stored; the first that is not empty is shown. The question phase adds
    // nothing for this kind.
    if (q.questionKind == 1 && answer)
        for (const std::string& a : q.answers)
            if (!a.empty()) {
                paragraph(QStringLiteral("정답: %1").arg(Cp949ToQString(a)), QColor(0x00, 0x60, 0x20));
                break;
            }
    if (answer && !q.explanation.empty()) paragraph(Cp949ToQString(q.explanation), QColor(0x00, 0x40, 0xa0));
}

// Gives a reference to picture_, which holds until the next call that redraws. Call it with times
// that do not go back: page_ is only ever moved forward, so an earlier time would still show the
// later page.
const QImage& VideoWriter::Picture(int ms) {
    // Times are compared as text, here and below. That orders them rightly only while the rows'
    // times are written in the same fixed-width form as this one.
    const std::string clock = PlayClockText(ms);
    const int pages = in_.doc->eventListCount();
    // The page turns once the next page's start has come, as the walk turns it.
    while (page_ + 1 < pages) {
        const CEventList& next = *in_.doc->eventList(page_ + 1);
        // A page without rows has no start to wait for, so the loop passes it at once. Several
        // pages may be passed in one call when the frames are far apart.
        const std::string start = next.rowCount() > 0 ? next.row(0).time : std::string();
        if (start > clock) break;
        ++page_;
    }
    const CEventList& table = *in_.doc->eventList(page_);
    // The key must hold everything that changes the drawing, or a stale picture would be kept.
    // Page index 2 with rows 0 and 1 due gives "2:0,1,"; the quiz with its phase and the
    // recording's frame time are added below.
    QString key = QString::number(page_) + ':';
    const CQuizObject* quiz = nullptr;
    bool quizAnswer = false;
    for (int r = 0; r < table.rowCount(); ++r) {
        const CEventList::Row& row = table.row(r);
        if (!row.enabled || row.time > clock) continue;
        key += QString::number(r) + ',';
        // A later quiz row replaces an earlier one, so when two overlap the last in the table is
        // shown.
        if (const auto* q = dynamic_cast<const CQuizObject*>(row.object.get())) {
            const int since = ms - ParseTimeText(row.time);
            if (since < kQuestionMs + kAnswerMs) {
                quiz = q;
                quizAnswer = since >= kQuestionMs;
            }
        }
    }
    // The address tells two quizzes apart within this run, and the phase makes the key change when
    // the answer takes over.
    if (quiz) key += QStringLiteral("q%1%2").arg(reinterpret_cast<quintptr>(quiz)).arg(quizAnswer);
    if (media_) key += QStringLiteral("m%1").arg(mediaFrameMs_);
    pictureChanged_ = key != pictureKey_;
    if (!pictureChanged_) return picture_;
    pictureKey_ = key;

    const CHalvioPlayerDoc::PageSizeRecord& size = *in_.doc->pageSize(page_);
    // Drawn at the page's own size, so objects keep their page coordinates; the whole page is
    // scaled into the frame afterwards. A size of zero or less becomes 1, as QImage would
    // otherwise be null and could not be painted on.
    QImage page(std::max(1, size.width), std::max(1, size.height), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The block ends this painter before the page is drawn into the frame below.
        QPainter painter(&page);
        DrawContext dc{&painter, 1, 1.0f, 1.0f, std::nullopt};
        for (int r = 0; r < table.rowCount(); ++r) {
            const CEventList::Row& row = table.row(r);
            if (!row.enabled || row.time > clock) continue;
            const ObjectKind kind = row.object->kind();
            // These kinds are not asked to draw themselves: Web and Flash rows get a box with
            // their file name, Gif rows nothing.
            if (kind == ObjectKind::Web || kind == ObjectKind::Gif || kind == ObjectKind::Flash) {
                if (kind != ObjectKind::Gif) DrawWindowPlace(painter, *row.object);
                continue;
            }
            row.object->Draw(dc, 1);
        }
    }
    picture_ = QImage(width_, height_, QImage::Format_RGB32);
    // What the page, or the panel and page, do not cover stays black as bars.
    picture_.fill(Qt::black);
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect area(0, 0, width_, height_);
    if (media_) {
        // As the player's window: the panel with the recording on the left, the page beside it.
        const QRect canvas = MediaCanvas(width_, height_, in_.state->pageWidth, in_.state->pageHeight);
        // The same division as in Run, or videoBox_ would no longer lie inside the panel. The page
        // takes what remains, including the rounding: a canvas 1280 wide gives 365 to the panel
        // and 915 to the page.
        const int column = canvas.width() * kPanelParts / (kPanelParts + kPageParts);
        DrawPanel(painter, QRect(canvas.left(), canvas.top(), column, canvas.height()));
        area = QRect(canvas.left() + column, canvas.top(), canvas.width() - column, canvas.height());
    }
    const QSize fitted = page.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(area.left() + (area.width() - fitted.width()) / 2,
                                   area.top() + (area.height() - fitted.height()) / 2),
                            fitted),
                      page);
    // Drawn last, so that it lies above both page and panel.
    if (quiz) DrawQuiz(painter, quiz->quiz(), quizAnswer);
    return picture_;
}

// Lays the panel out from the top: recording, three labelled lines, then the contents, with y as
// the next free line. Picture calls it after turning the page, since the selected entry depends on
// page_.
void VideoWriter::DrawPanel(QPainter& p, const QRect& column) {
    p.fillRect(column, QColor(0xf4, 0xf4, 0xf4));
    // The video area keeps the panel's 5 : 4 shape; the recording fills it keeping its own.
    const QRect area(column.left(), column.top(), column.width(), column.width() * 4 / 5);
    p.fillRect(area, Qt::black);
    // Still null for a recording that has only sound; the area then stays black.
    if (!mediaPicture_.isNull()) p.drawImage(videoBox_.topLeft(), mediaPicture_);
    QFont font = p.font();
    font.setPixelSize(std::max(8, column.height() / 40));
    p.setFont(font);
    const int line = QFontMetrics(font).height();
    const int margin = line / 2;
    // QRect's bottom() is the last row inside the area, so 1 is added to get below it.
    int y = area.bottom() + 1 + margin;
    p.setPen(Qt::black);
    const LectureState& s = *in_.state;
    for (const auto& [label, value] :
         {std::pair{QStringLiteral("과목명"), s.subject}, std::pair{QStringLiteral("과정명"), s.course},
          std::pair{QStringLiteral("강사명"), s.instructor}}) {
        p.drawText(QRect(column.left() + margin, y, column.width() - 2 * margin, line), Qt::AlignVCenter,
                   QStringLiteral("%1 : %2").arg(label, Cp949ToQString(value)));
        y += line;
    }
    y += margin;
    p.drawText(QRect(column.left() + margin, y, column.width() - 2 * margin, line), Qt::AlignVCenter,
               QStringLiteral("목차"));
    y += line;
    // The contents, depth first; the first entry that leads to the page shown is selected.
    bool selected = false;
    std::function<void(const std::vector<ContentsEntry>&, int)> walk =
        [&](const std::vector<ContentsEntry>& list, int depth) {
            for (const ContentsEntry& e : list) {
                // Leaves only this level of the contents, but y does not go back, so the levels
                // above stop at their next entry too.
                if (y + line > column.bottom()) return;
                const QRect row(column.left() + margin, y, column.width() - 2 * margin, line);
                // Several entries may lead to the same page; the flag keeps the mark on the first
                // one met.
                const bool current = !selected && e.page == page_ + 1;
                selected = selected || current;
                if (current) p.fillRect(row, QColor(0x31, 0x6a, 0xc5));
                p.setPen(current ? Qt::white : Qt::black);
                p.drawText(row.adjusted(margin + depth * line, 0, 0, 0), Qt::AlignVCenter,
                           Cp949ToQString(e.text));
                y += line;
                walk(e.children, depth + 1);
            }
        };
    walk(in_.lecture->contents, 0);
}

// Must run before Open, which builds the resampler from the sound decoder found here and cuts the
// chapters at the length set here. On failure, what was opened is left to the destructor.
bool VideoWriter::OpenMedia(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int r = avformat_open_input(&input_, name.constData(), nullptr, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(path, AvError(r)));
    r = avformat_find_stream_info(input_, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(path, AvError(r)));
    // Either stream may be missing: its index is then negative and its decoder stays null, which
    // the later code tests for.
    videoIn_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIn_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIn_ < 0 && audioIn_ < 0)
        return Fail(QStringLiteral("%1 holds neither picture nor sound").arg(path));
    // A missing stream counts as success, so a recording with only picture or only sound goes
    // through.
    const auto open = [&](int index, Codec* decoder) {
        if (index < 0) return true;
        const AVCodecParameters* par = input_->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Fail(QStringLiteral("no decoder for %1").arg(path));
        decoder->reset(avcodec_alloc_context3(codec));
        // The decoder needs the size, format and setup data from the container before it is
        // opened.
        avcodec_parameters_to_context(decoder->get(), par);
        (*decoder)->pkt_timebase = input_->streams[index]->time_base;
        const int e = avcodec_open2(decoder->get(), codec, nullptr);
        return e >= 0 || Fail(QStringLiteral("cannot decode %1: %2").arg(path, AvError(e)));
    };
    if (!open(videoIn_, &videoDecoder_) || !open(audioIn_, &audioDecoder_)) return false;
    // The clock runs as long as the recording.
    lengthMs_ = input_->duration > 0 ? input_->duration / 1000 : 0;
    // FFmpeg gives the duration in microseconds, so 90500000 becomes 90500 ms. Without a length
    // the number of frames cannot be worked out, so such a file is refused.
    if (lengthMs_ <= 0) return Fail(QStringLiteral("%1 does not tell how long it lasts").arg(path));
    media_ = true;
    return true;
}

bool VideoWriter::AddMediaSound(AVFrame* frame) {
    // An upper bound that includes samples the resampler still holds. The buffer is made that
    // large, but only the n samples really produced go into the FIFO.
    const int outMax = swr_get_out_samples(swr_, frame ? frame->nb_samples : 0);
    if (outMax <= 0) return true;
    Frame converted(av_frame_alloc());
    converted->format = audio_->sample_fmt;
    converted->sample_rate = kAudioRate;
    av_channel_layout_copy(&converted->ch_layout, &audio_->ch_layout);
    converted->nb_samples = outMax;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return Fail(QStringLiteral("no memory for the sound"));
    const int n = swr_convert(swr_, converted->data, outMax,
                              frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              frame ? frame->nb_samples : 0);
    if (n < 0) return Fail(QStringLiteral("cannot resample the recording's sound"));
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), n);
    // Counts the sound taken in, not the samples put out, and tells ReadMediaUpTo when to stop.
    // Each frame's length is rounded down, 1024 samples at 44100 Hz counting 23 ms, so reading
    // runs slightly ahead and not behind.
    if (frame && frame->sample_rate > 0)
        mediaSoundMs_ += qint64(frame->nb_samples) * 1000 / frame->sample_rate;
    return true;
}

// Works in three steps: read packets until picture and sound both reach ms, make silence if there
// is no sound stream, then pick the frame due and scale it. Frames read beyond ms wait in decoded_
// for later calls.
bool VideoWriter::ReadMediaUpTo(qint64 ms) {
    const AVStream* video = videoIn_ >= 0 ? input_->streams[videoIn_] : nullptr;
    // A video frame's time in ms from the start of its stream, so a stream whose timestamps begin
    // at 5 s still starts at 0. A frame without a timestamp counts as 0. Used for video frames
    // only, as it relies on the video stream.
    const auto timeOf = [&](const AVFrame* f) -> qint64 {
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE) return 0;
        if (video->start_time != AV_NOPTS_VALUE) ts -= video->start_time;
        return av_rescale_q(ts, video->time_base, AVRational{1, 1000});
    };
    Frame frame(av_frame_alloc());
    // Takes out every frame the decoder has ready. Pictures are queued for later; sound is
    // resampled into the FIFO at once. Emptying it after each packet leaves room for the next.
    const auto drain = [&](AVCodecContext* decoder) {
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return Fail(QStringLiteral("cannot decode the recording: %1").arg(AvError(r)));
            if (decoder == videoDecoder_.get()) {
                Frame kept(av_frame_alloc());
                // Moves the data without copying it and leaves frame blank for the next receive.
                av_frame_move_ref(kept.get(), frame.get());
                decoded_.push_back(std::move(kept));
                continue;
            }
            const bool ok = AddMediaSound(frame.get());
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
    };
    while (!mediaEnd_) {
        // The frame due at ms is known only once a later one has been seen: with frames at 80 and
        // 120 ms and ms at 100, the one at 120 must be decoded to tell that 80 is due. A stream
        // that does not exist counts as far enough.
        const bool pictureAhead = !video || (!decoded_.empty() && timeOf(decoded_.back().get()) > ms);
        if (pictureAhead && (audioIn_ < 0 || mediaSoundMs_ >= ms)) break;
        // A failed read, the file's end included, ends the recording. The null packet makes each
        // decoder give up its delayed frames, and the resampler is emptied only after that, as
        // those frames still pass through it.
        if (av_read_frame(input_, packet_.get()) < 0) {
            mediaEnd_ = true;
            for (AVCodecContext* d : {videoDecoder_.get(), audioDecoder_.get()}) {
                if (!d) continue;
                avcodec_send_packet(d, nullptr);
                if (!drain(d)) return false;
            }
            if (audioDecoder_ && !AddMediaSound(nullptr)) return false;
            break;
        }
        // Packets of other streams, such as subtitles or a second sound track, are read and
        // dropped.
        AVCodecContext* decoder = packet_->stream_index == videoIn_   ? videoDecoder_.get()
                                  : packet_->stream_index == audioIn_ ? audioDecoder_.get()
                                                                      : nullptr;
        const int sent = decoder ? avcodec_send_packet(decoder, packet_.get()) : 0;
        av_packet_unref(packet_.get());
        // A damaged packet is skipped, as players skip it.
        if (decoder && sent >= 0 && !drain(decoder)) return false;
    }
    if (!audioDecoder_) {
        // A recording without sound: the video's sound is silence.
        const qint64 want = std::min(ms, lengthMs_) * kAudioRate / 1000 - silenceSamples_;
        // Adds just what is missing. At 10 frames a second, ms 100 needs 4800 samples, and ms 200
        // needs 9600 less the 4800 already made. Run's last call passes a huge time; cutting it to
        // lengthMs_ before multiplying stops the silence at the end and keeps the product from
        // overflowing.
        if (want > 0) {
            Frame quiet(av_frame_alloc());
            quiet->format = audio_->sample_fmt;
            quiet->sample_rate = kAudioRate;
            av_channel_layout_copy(&quiet->ch_layout, &audio_->ch_layout);
            quiet->nb_samples = static_cast<int>(want);
            if (av_frame_get_buffer(quiet.get(), 0) < 0)
                return Fail(QStringLiteral("no memory for the sound"));
            av_samples_set_silence(quiet->data, 0, quiet->nb_samples, audio_->ch_layout.nb_channels,
                                   audio_->sample_fmt);
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(quiet->data), quiet->nb_samples);
            silenceSamples_ += want;
        }
    }
    // The picture due at ms: the last frame that starts by then. A first frame that starts later
    // shows from the start, as a player shows it.
    Frame due;
    // When the recording has more frames a second than the video, several may be due; each
    // replaces the one before and only the last is converted.
    while (!decoded_.empty() && timeOf(decoded_.front().get()) <= ms) {
        due = std::move(decoded_.front());
        decoded_.pop_front();
    }
    if (!due && mediaFrameMs_ < 0 && !decoded_.empty()) {
        due = std::move(decoded_.front());
        decoded_.pop_front();
    }
    // No new frame is due: mediaPicture_ and mediaFrameMs_ stay as they are, so Picture finds the
    // same key and redraws nothing for the recording's sake.
    if (!due) return true;
    mediaFrameMs_ = timeOf(due.get());
    // Keeps the converter while the frame's size and format stay the same and makes a new one if
    // they change partway. Scaling to videoBox_ also evens out pixels that are not square, as Run
    // allowed for them in its shape.
    mediaSws_ = sws_getCachedContext(
        mediaSws_, due->width, due->height, static_cast<AVPixelFormat>(due->format), videoBox_.width(),
        videoBox_.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!mediaSws_) return Fail(QStringLiteral("cannot convert the recording's frames"));
    if (mediaPicture_.size() != videoBox_.size())
        mediaPicture_ = QImage(videoBox_.size(), QImage::Format_RGB32);
    uint8_t* planes[1] = {mediaPicture_.bits()};
    const int strides[1] = {static_cast<int>(mediaPicture_.bytesPerLine())};
    sws_scale(mediaSws_, due->data, due->linesize, 0, due->height, planes, strides);
    return true;
}

bool VideoWriter::Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
    for (;;) {
        r = avcodec_receive_packet(codec, packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
        // From the encoder's ticks to those the container chose when its header was written.
        // Skipping this would make the video play at the wrong speed wherever the two differ.
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Holds packets back as needed so that sound and picture lie in time order in the file. It
        // takes over the packet's data and leaves packet_ blank for the next round.
        r = av_interleaved_write_frame(format_, packet_.get());
        if (r < 0) return Fail(QStringLiteral("cannot write the video: %1").arg(AvError(r)));
    }
}

bool VideoWriter::EncodeVideoFrame(qint64 index) {
    // The same formula as in Run, so the sound and the recording's picture are read for exactly
    // this time. At 25 frames a second, index 30 is 1200 ms.
    const int ms = static_cast<int>(index * 1000 / options_.fps);
    const QImage& picture = Picture(ms);
    // Making the frame writable keeps its pixels: an unchanged picture is not converted again.
    if (av_frame_make_writable(yuv_.get()) < 0) return Fail(QStringLiteral("no memory for a frame"));
    // The first frame is always converted, as yuv_ holds no picture before that.
    if (pictureChanged_ || index == 0) {
        const uint8_t* planes[1] = {picture.constBits()};
        const int strides[1] = {static_cast<int>(picture.bytesPerLine())};
        sws_scale(sws_, planes, strides, 0, height_, yuv_->data, yuv_->linesize);
    }
    yuv_->pts = index;
    return Drain(video_.get(), videoStream_, yuv_.get());
}

bool VideoWriter::EncodeAudioUpTo(qint64 ms, bool last) {
    // The speech read so far: up to ms, in whole 10 ms frames of the reader.
    std::vector<std::uint8_t> buffer;
    // 8000 Hz in one channel gives 16 bytes a millisecond. Run refuses rates under 1000 Hz, so
    // this is at least 2 and can be divided by.
    const qint64 bytesPerMs = qint64(soundRate_) * 2 * soundChannels_ / 1000;
    // The last call reads to the track's end in steps of a second; the others stop once ms is
    // reached.
    while (soundOpen_ && (last || soundMsRead_ < ms)) {
        const qint64 want = std::max<qint64>(10, (last ? 1000 : ms - soundMsRead_));
        // Rounded up to whole blocks of 160 bytes, 10 ms at 8000 Hz mono. At 24 frames a second
        // the second frame wants 41 ms, which is 656 bytes and becomes 800, or 50 ms; the next
        // call then asks for correspondingly less.
        buffer.resize(static_cast<std::size_t>(((want * bytesPerMs) + 159) / 160 * 160));
        std::uint32_t read = 0;
        // A failed or empty read ends the sound, while the pictures go on to the stated length.
        if (sound_.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) != kSoundOk ||
            read == 0) {
            soundOpen_ = false;
            break;
        }
        soundMsRead_ += read / bytesPerMs;
        const uint8_t* in[1] = {buffer.data()};
        // Samples per channel, which is how the resampler counts, not single values.
        const int inSamples = static_cast<int>(read / (2 * soundChannels_));
        const int outMax = swr_get_out_samples(swr_, inSamples);
        Frame converted(av_frame_alloc());
        converted->format = audio_->sample_fmt;
        converted->sample_rate = kAudioRate;
        av_channel_layout_copy(&converted->ch_layout, &audio_->ch_layout);
        converted->nb_samples = std::max(outMax, 1);
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return Fail(QStringLiteral("no memory for the sound"));
        const int out = swr_convert(swr_, converted->data, outMax, in, inSamples);
        if (out < 0) return Fail(QStringLiteral("cannot resample the speech"));
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), out);
        if (sound_.dataLeft() == 0) soundOpen_ = false;
    }
    return EncodeFifo(last);
}

bool VideoWriter::EncodeFifo(bool last) {
    // An encoder that takes frames of any size reports 0, and 1024 is used then.
    const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    for (;;) {
        const int available = av_audio_fifo_size(fifo_);
        // With 2500 samples waiting and frames of 1024, two are encoded and 452 stay for the next
        // call; only with last set do they go out as a short frame.
        if (available <= 0 || (available < frameSize && !last)) break;
        const int n = std::min(available, frameSize);
        // A new frame each time, because the encoder may still hold a reference to the one before.
        samples_.reset(av_frame_alloc());
        samples_->format = audio_->sample_fmt;
        samples_->sample_rate = kAudioRate;
        av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout);
        samples_->nb_samples = frameSize;
        if (av_frame_get_buffer(samples_.get(), 0) < 0)
            return Fail(QStringLiteral("no memory for the sound"));
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(samples_->data), n);
        samples_->nb_samples = n;  // only the last is shorter
        // Timestamps come from counting samples and not from the clock, so the sound has neither
        // gaps nor overlaps.
        samples_->pts = audioPts_;
        audioPts_ += samples_->nb_samples;
        if (!Drain(audio_.get(), audioStream_, samples_.get())) return false;
    }
    return true;
}

// What can be refused from the input alone is refused before WriteInPlace, so no partial file is
// begun for it. The extension chooses both container and codecs.
ExportOutcome VideoWriter::Run(const QString& file) {
    ExportOutcome out;
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != "mp4" && suffix != "webm") {
        out.error = QStringLiteral("a video is an .mp4 or a .webm file: %1").arg(file);
        return out;
    }
    const LectureState& state = *in_.state;
    const bool media = state.mediaMode == 1;
    // Unless a width is given, the page keeps its own size: in media mode a page 800 wide makes a
    // frame of 1120, the panel taking the other 320.
    width_ = options_.width > 0
                 ? options_.width
                 : (media ? state.pageWidth * (kPanelParts + kPageParts) / kPageParts : state.pageWidth);
    height_ = options_.height > 0 ? options_.height : state.pageHeight;
    // The encoders take even sizes.
    width_ += width_ & 1;
    height_ += height_ & 1;
    if (width_ < 16 || height_ < 16 || width_ > kMaxSide || height_ > kMaxSide || options_.fps < 1 ||
        options_.fps > 60) {
        out.error = QStringLiteral("a video of %1 x %2 at %3 frames a second cannot be made")
                        .arg(width_)
                        .arg(height_)
                        .arg(options_.fps);
        return out;
    }
    // Picture uses the page at page_ without testing it, so there must be at least one.
    if (in_.doc->eventListCount() == 0) {
        out.error = QStringLiteral("the lecture has no pages");
        return out;
    }
    // The encoders' own reports are for their developers; failures come back as errors.
    av_log_set_level(AV_LOG_ERROR);
    const QString lecturePath = QFileInfo(in_.lectureFile).absoluteFilePath();
    const QString lectureFolder = QFileInfo(lecturePath).absolutePath();
    if (media) {
        const QString path = state.mediaFile.empty()
                                 ? QString()
                                 : FolderLookup(lectureFolder).Resolve(Cp949ToQString(state.mediaFile));
        if (path.isEmpty()) {
            out.error = QStringLiteral("the lecture's media file is missing");
            return out;
        }
        if (!OpenMedia(path)) {
            out.error = error_;
            return out;
        }
        const QRect canvas = MediaCanvas(width_, height_, state.pageWidth, state.pageHeight);
        const int column = canvas.width() * kPanelParts / (kPanelParts + kPageParts);
        // The same rectangle as DrawPanel's video area. It is worked out before the first frame
        // because ReadMediaUpTo scales to videoBox_.
        const QRect area(canvas.left(), canvas.top(), column, column * 4 / 5);
        QSize picture(1, 1);
        if (videoDecoder_ && videoDecoder_->width > 0 && videoDecoder_->height > 0) {
            // Pixels need not be square: 720 x 576 with a ratio of 16 : 15 is shown as 768 x 576.
            // An unset ratio leaves the width as it is.
            const AVRational sar = videoDecoder_->sample_aspect_ratio;
            picture = QSize(
                sar.num > 0 && sar.den > 0 ? videoDecoder_->width * sar.num / sar.den : videoDecoder_->width,
                videoDecoder_->height);
        }
        // At least 2 x 2, so that the scaler never gets an empty target, even for a very long and
        // narrow recording.
        const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(2, 2));
        videoBox_ = QRect(QPoint(area.left() + (area.width() - fitted.width()) / 2,
                                 area.top() + (area.height() - fitted.height()) / 2),
                          fitted);
    } else {
        // The speech track lies beside the lecture under the same name. Only the last extension is
        // replaced, so "week.01.x" looks for "week.01.qva".
        const QString speech = ResolveInFolder(
            lectureFolder, QFileInfo(lecturePath).completeBaseName() + QStringLiteral(".qva"));
        if (speech.isEmpty() || sound_.Open(speech, nullptr, CSoundFile::kModeRead, 1) != kSoundOk ||
            !sound_.isOpen()) {
            out.error = QStringLiteral("the lecture has no speech track");
            return out;
        }
        const SoundFormat& f = sound_.format();
        // The resampler is set up for 16-bit samples, and the sizes below count two bytes for
        // each.
        if ((f.channels != 1 && f.channels != 2) || f.bitsPerSample != 16 || f.samplesPerSecond < 1000) {
            out.error = QStringLiteral("the speech track is not 16-bit PCM in one or two channels");
            return out;
        }
        soundOpen_ = true;
        soundRate_ = static_cast<int>(f.samplesPerSecond);
        soundChannels_ = f.channels;
        // From bytes to time: 960000 bytes at 8000 Hz in one channel last 60000 ms.
        lengthMs_ = qint64(sound_.GetSize()) * 1000 / (qint64(soundRate_) * 2 * soundChannels_);
    }

    // The callback returns an error text, empty on success, and that text becomes the outcome's.
    out.error = WriteInPlace(
        file, QStringLiteral(".") + QFileInfo(file).fileName() + QStringLiteral(".XXXXXX"),
        [&](const QString& partial) -> QString {
            if (!Open(partial, suffix == "webm")) return error_;
            // Rounded up so that the end is covered: 2050 ms at 10 frames a second makes 21
            // frames, the last starting at 2000. Even an empty track gives one frame.
            const qint64 frames = std::max<qint64>(1, (lengthMs_ * options_.fps + 999) / 1000);
            for (qint64 i = 0; i < frames; ++i) {
                const qint64 ms = i * 1000 / options_.fps;
                // Sound goes first: ReadMediaUpTo also sets the recording's picture that
                // EncodeVideoFrame draws for the same ms. In the other order each frame would show
                // the picture of the turn before.
                const bool sound =
                    media_ ? ReadMediaUpTo(ms) && EncodeFifo(false) : EncodeAudioUpTo(ms, false);
                if (!sound || !EncodeVideoFrame(i)) return error_;
                // Once for each second of video, to spare the callback.
                if (progress_.report && (i % options_.fps == 0))
                    progress_.report("video", double(ms) / double(std::max<qint64>(1, lengthMs_)));
            }
            // The recording's sound to its end, which may lie a little past its stated length.
            const bool sound = media_
                                   ? ReadMediaUpTo(std::numeric_limits<qint64>::max() / 2) && EncodeFifo(true)
                                   : EncodeAudioUpTo(lengthMs_, true);
            // Both encoders hold frames back; without this the end of sound and picture would be
            // missing. It has to come after the last sound is encoded and before the trailer,
            // which closes the stream to further packets.
            if (!sound || !Drain(audio_.get(), audioStream_, nullptr) ||
                !Drain(video_.get(), videoStream_, nullptr))
                return error_;
            const int r = av_write_trailer(format_);
            // Closed before the callback returns, so that what is still buffered reaches the file.
            // The pointer is cleared, which keeps the destructor from closing it again.
            avio_closep(&format_->pb);
            if (r < 0) return QStringLiteral("cannot write %1: %2").arg(file, AvError(r));
            return {};
        });
    if (!out.error.isEmpty()) return out;
    // The loop stops short of the full share, so the end is reported here, and only for a finished
    // file.
    if (progress_.report) progress_.report("video", 1.0);
    out.ok = true;
    out.lengthMs = lengthMs_;
    return out;
}

}  // namespace

ExportOutcome ExportVideo(const HtmlExportInput& input, const QString& file, const VideoOptions& options,
                          const ExportProgress& progress) {
    // The writer lives until Run has returned, no longer than the arguments it refers to, and its
    // destructor then frees the FFmpeg handles whatever the outcome.
    return VideoWriter(input, options, progress).Run(file);
}

}  // namespace halvio::exporter
