/*
 * Encodes one frame per call through a bcg729 channel that carries its history along, so frames
 * must come in order.
 */
#include "player/audio/g729_encoder.h"

extern "C" {
#include <bcg729/encoder.h>
}

namespace halvio {

CG729Encoder::CG729Encoder(bool vad) : ctx_(initBcg729EncoderChannel(vad ? 1 : 0)) {}

CG729Encoder::~CG729Encoder() { closeBcg729EncoderChannel(ctx_); }

std::vector<std::uint8_t> CG729Encoder::EncodeFrame(const std::int16_t* samples) {
    std::uint8_t bits[10] = {};
    std::uint8_t length = 0;
    bcg729Encoder(ctx_, samples, bits, &length);
    if (length > sizeof bits) length = sizeof bits;
    // A length of 0 gives an empty vector.
    return {bits, bits + length};
}

}  // namespace halvio
