#pragma once

// What the exporters share of libav: its error texts, its objects freed by their owners, and how a
// file they encode comes into place.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

namespace halvio::exporter {

inline QString AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Writes target through write(partial), a file beside it named after `pattern` (with XXXXXX), so
// that target is either whole or untouched. Returns write's error, or why target could not be put
// in place.
inline QString WriteInPlace(const QString& target, const QString& pattern,
                            const std::function<QString(const QString& partial)>& write) {
    QTemporaryFile partial(QFileInfo(target).absolutePath() + QLatin1Char('/') + pattern);
    if (!partial.open()) return QStringLiteral("cannot write %1").arg(target);
    partial.close();
    if (QString error = write(partial.fileName()); !error.isEmpty()) return error;
    QFile::remove(target);
    if (!QFile::rename(partial.fileName(), target)) return QStringLiteral("cannot write %1").arg(target);
    partial.setAutoRemove(false);
    // As any file the user writes: the temporary file was made for the owner alone.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    return {};
}

}  // namespace halvio::exporter
