#pragma once

// G.729 Annex A speech decoding with Annex B comfort noise, over bcg729. A frame is classified by
// its payload size: 10 bytes is a speech frame, 2 bytes a silence-descriptor (SID) frame, anything
// else an untransmitted frame (its bytes are ignored). No frame is ever flagged as erased; a
// pitch parity error is handled inside the decoder as the standard prescribes.
//
// A decoder carries its history from frame to frame, so it is only right for the frame that follows
// the one it decoded last; each sound file keeps its own and starts it fresh wherever reading does
// not go on from there. Not thread-safe; the sound output keeps its two threads apart.

#include <cstddef>
#include <cstdint>

struct bcg729DecoderChannelContextStruct_struct;

namespace halvio {

constexpr int kSamplesPerFrame = 80;  // 10 ms at 8000 Hz
constexpr int kBytesPerFrame = 160;   // decoded, 16-bit mono
constexpr int kSpeechPayloadBytes = 10;
constexpr int kSidPayloadBytes = 2;

enum class FrameKind { Speech, Sid, Untransmitted };

FrameKind FrameKindOf(std::size_t payloadBytes);

class CG729Decoder {
public:
    CG729Decoder();
    ~CG729Decoder();
    CG729Decoder(const CG729Decoder&) = delete;
    CG729Decoder& operator=(const CG729Decoder&) = delete;

    // Back to the standard's initial state: synthesis history, decoder, post-filter,
    // post-processing and comfort-noise generator.
    void Reset();

    // Decodes one frame to 80 samples; payload may be null when payloadBytes is not 10 or 2.
    void DecodeFrame(const std::uint8_t* payload, std::size_t payloadBytes, std::int16_t* out);

private:
    bcg729DecoderChannelContextStruct_struct* ctx_ = nullptr;
};

}  // namespace halvio
