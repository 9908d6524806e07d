// CG729Decoder against bcg729 called directly: which flags each frame kind is decoded with, what
// an untransmitted frame's bytes do (nothing), and that Reset and separate decoders hold no history.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

extern "C" {
#include <bcg729/decoder.h>
}

#include "audio_fixtures.h"
#include "player/audio/g729_decoder.h"

namespace halvio {
namespace {

using test::Payload;
using Pcm = std::vector<std::int16_t>;

// A frame as the reference decodes it: the bit stream and the flags spelt out.
struct RefFrame {
    Payload bits;
    bool erased = false;
    bool sid = false;
};

// bcg729 with its own fresh channel, one call per frame.
Pcm DecodeReference(const std::vector<RefFrame>& frames) {
    bcg729DecoderChannelContextStruct* ctx = initBcg729DecoderChannel();
    Pcm out;
    for (const RefFrame& f : frames) {
        std::int16_t pcm[kSamplesPerFrame];
        bcg729Decoder(ctx, f.bits.empty() ? nullptr : f.bits.data(), static_cast<std::uint8_t>(f.bits.size()),
                      f.erased, f.sid, 0, pcm);
        out.insert(out.end(), pcm, pcm + kSamplesPerFrame);
    }
    closeBcg729DecoderChannel(ctx);
    return out;
}

// The wrapper's output; each call must write exactly 80 samples (the guard after them stays).
Pcm Decode(CG729Decoder& decoder, const std::vector<Payload>& frames) {
    constexpr std::int16_t kGuard = 0x5A5A;
    Pcm out;
    for (const Payload& p : frames) {
        std::int16_t pcm[kSamplesPerFrame + 8];
        std::fill(std::begin(pcm), std::end(pcm), kGuard);
        decoder.DecodeFrame(p.empty() ? nullptr : p.data(), p.size(), pcm);
        EXPECT_TRUE(
            std::all_of(pcm + kSamplesPerFrame, std::end(pcm), [](std::int16_t s) { return s == kGuard; }))
            << "wrote past 80 samples for a frame of " << p.size() << " bytes";
        out.insert(out.end(), pcm, pcm + kSamplesPerFrame);
    }
    return out;
}
Pcm DecodeFresh(const std::vector<Payload>& frames) {
    CG729Decoder decoder;
    return Decode(decoder, frames);
}

// Speech with pauses, encoded with VAD: speech, SID and untransmitted frames.
const std::vector<Payload>& Frames() {
    static const std::vector<Payload> frames = test::EncodeFrames(test::SynthSpeech(3000));
    return frames;
}

std::vector<RefFrame> AsReference(const std::vector<Payload>& frames, bool erased = false) {
    std::vector<RefFrame> ref;
    for (const Payload& p : frames) {
        if (p.size() == 10)
            ref.push_back({p, erased, false});
        else if (p.size() == 2)
            ref.push_back({p, erased, true});
        else
            ref.push_back({{}, erased, true});
    }
    return ref;
}

double Energy(const Pcm& pcm) {
    double e = 0;
    for (std::int16_t s : pcm) e += double(s) * s;
    return pcm.empty() ? 0 : e / double(pcm.size());
}

TEST(G729DecoderTest, SpeechSidAndUntransmittedFramesDecodeAsBcg729DecodesThemUnerased) {
    const auto& frames = Frames();
    int speech = 0, sid = 0, none = 0;
    for (const Payload& p : frames) (p.size() == 10 ? speech : p.size() == 2 ? sid : none)++;
    ASSERT_GT(speech, 0);
    ASSERT_GT(sid, 0);
    ASSERT_GT(none, 0);

    const Pcm decoded = DecodeFresh(frames);
    ASSERT_EQ(decoded.size(), frames.size() * kSamplesPerFrame);
    EXPECT_EQ(decoded, DecodeReference(AsReference(frames)));
    // The same frames flagged as erased sound otherwise: the comparison above tells the flags apart.
    EXPECT_NE(decoded, DecodeReference(AsReference(frames, true)));
    // Real speech comes out, not silence.
    EXPECT_GT(Energy(decoded), 1e5);
}

// Payload sizes other than 10 and 2 (QVA bit counts of any value give them) are untransmitted
// frames: their bytes, or a null pointer, change nothing.
TEST(G729DecoderTest, FramesOfOtherSizesAreUntransmittedWhateverTheirBytes) {
    const auto& frames = Frames();
    // Speech, then a SID so that comfort noise follows from its parameters.
    std::vector<Payload> head(frames.begin(), frames.begin() + 40);
    const auto sid =
        std::find_if(frames.begin(), frames.end(), [](const Payload& p) { return p.size() == 2; });
    ASSERT_NE(sid, frames.end());
    head.push_back(*sid);

    std::mt19937 rng(3);
    std::vector<Payload> odd = head, empty = head;
    for (std::size_t size : {1, 3, 4, 9, 11, 15, 31, 0, 5}) {
        Payload garbage(size);
        for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(rng());
        odd.push_back(garbage);
        empty.push_back({});
    }
    const Pcm decoded = DecodeFresh(odd);
    EXPECT_EQ(decoded, DecodeFresh(empty));
    EXPECT_EQ(decoded, DecodeReference(AsReference(empty)));

    // Had the bytes reached the decoder as a SID, the noise would differ.
    std::vector<RefFrame> readAsSid = AsReference(head);
    for (std::size_t i = head.size(); i < odd.size(); ++i) {
        if (odd[i].size() >= 2)
            readAsSid.push_back({Payload(odd[i].begin(), odd[i].begin() + 2), false, true});
        else
            readAsSid.push_back({{}, false, true});
    }
    EXPECT_NE(decoded, DecodeReference(readAsSid));
}

// Each stream starts from the initial state: after Reset the decoder gives what a new one gives,
// whatever the previous stream left in it (speech history, or the comfort noise of a SID).
TEST(G729DecoderTest, ResetStartsTheNextStreamAsANewDecoderWould) {
    const auto& frames = Frames();
    const auto at = [&](std::size_t from, std::size_t count) {
        return std::vector<Payload>(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                    frames.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
    // The last SID of the fixture and the frames after it end in comfort noise.
    const auto lastSid =
        std::find_if(frames.rbegin(), frames.rend(), [](const Payload& p) { return p.size() == 2; });
    ASSERT_NE(lastSid, frames.rend());
    const auto sidAt = static_cast<std::size_t>(frames.rend() - lastSid - 1);
    ASSERT_GE(sidAt, 20u);
    struct Case {
        const char* name;
        std::vector<Payload> before, next;
    };
    const std::vector<Case> cases = {
        {"speech after speech", at(0, 60), at(60, 60)},
        {"speech after comfort noise", at(sidAt - 20, 25), at(0, 40)},
        {"untransmitted after comfort noise", at(sidAt - 20, 25), std::vector<Payload>(20)},
        {"the same stream again", at(0, 100), at(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CG729Decoder decoder;
        Decode(decoder, c.before);
        // Without the reset the history shows: the test can tell.
        CG729Decoder carried;
        Decode(carried, c.before);
        ASSERT_NE(Decode(carried, c.next), DecodeFresh(c.next));

        decoder.Reset();
        EXPECT_EQ(Decode(decoder, c.next), DecodeFresh(c.next));
        // A second reset in a row changes nothing.
        decoder.Reset();
        decoder.Reset();
        EXPECT_EQ(Decode(decoder, c.next), DecodeFresh(c.next));
    }
}

// Two decoders share nothing: frames of two streams decoded in turn give each stream's own sound.
TEST(G729DecoderTest, DecodersKeepTheirHistoriesApart) {
    const auto& frames = Frames();
    const std::vector<Payload> a(frames.begin(), frames.begin() + 120);
    const std::vector<Payload> b(frames.rbegin(), frames.rbegin() + 120);
    CG729Decoder da, db;
    Pcm outA, outB;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Pcm x = Decode(da, {a[i]});
        const Pcm y = Decode(db, {b[i]});
        outA.insert(outA.end(), x.begin(), x.end());
        outB.insert(outB.end(), y.begin(), y.end());
    }
    EXPECT_EQ(outA, DecodeFresh(a));
    EXPECT_EQ(outB, DecodeFresh(b));
}

}  // namespace
}  // namespace halvio
