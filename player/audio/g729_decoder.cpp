/*
 * Turns G.729 frames into samples through one bcg729 channel per object, with the payload size
 * choosing the flags passed to the library.
 */
#include "player/audio/g729_decoder.h"

extern "C" {
#include <bcg729/decoder.h>
}

namespace halvio {

FrameKind FrameKindOf(std::size_t payloadBytes) {
    if (payloadBytes == kSpeechPayloadBytes) return FrameKind::Speech;
    if (payloadBytes == kSidPayloadBytes) return FrameKind::Sid;
    return FrameKind::Untransmitted;
}

CG729Decoder::CG729Decoder() : ctx_(initBcg729DecoderChannel()) {}

CG729Decoder::~CG729Decoder() { closeBcg729DecoderChannel(ctx_); }

// The channel is closed and made anew, so nothing of the earlier frames carries over.
void CG729Decoder::Reset() {
    closeBcg729DecoderChannel(ctx_);
    ctx_ = initBcg729DecoderChannel();
}

void CG729Decoder::DecodeFrame(const std::uint8_t* payload, std::size_t payloadBytes, std::int16_t* out) {
    switch (FrameKindOf(payloadBytes)) {
        case FrameKind::Speech:
            bcg729Decoder(ctx_, payload, kSpeechPayloadBytes, 0, 0, 0, out);
            break;
        case FrameKind::Sid:
            // After the length come the erasure, SID and RFC 3389 flags; SID is the only one that
            // changes between the calls.
            bcg729Decoder(ctx_, payload, kSidPayloadBytes, 0, 1, 0, out);
            break;
        case FrameKind::Untransmitted:
            // The bit stream must be null here, or the decoder reads SID parameters from it.
            bcg729Decoder(ctx_, nullptr, 0, 0, 1, 0, out);
            break;
    }
}

}  // namespace halvio
