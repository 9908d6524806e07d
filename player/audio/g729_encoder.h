#pragma once

// G.729 Annex A encoding over bcg729, with Annex B voice activity detection when asked: each
// 10 ms of 8000 Hz mono speech becomes a speech frame (10 bytes), a SID frame (2 bytes) or, with
// VAD, nothing at all (an untransmitted frame, 0 bytes).

#include <cstdint>
#include <vector>

struct bcg729EncoderChannelContextStruct_struct;

namespace halvio {

class CG729Encoder {
public:
    explicit CG729Encoder(bool vad);
    ~CG729Encoder();
    CG729Encoder(const CG729Encoder&) = delete;
    CG729Encoder& operator=(const CG729Encoder&) = delete;

    // samples: 80 samples (kSamplesPerFrame). Returns the payload (10, 2 or 0 bytes).
    std::vector<std::uint8_t> EncodeFrame(const std::int16_t* samples);

private:
    bcg729EncoderChannelContextStruct_struct* ctx_;
};

}  // namespace halvio
