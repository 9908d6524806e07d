// Decoding and seeking costs of the speech track. Run a release build:
//   audio_bench                      all benchmarks, then the read/raw throughput ratio and the
//                                    CPU of playing at 2.0x against 1.0x
// The program fails when reading through CSoundFile reaches less than 0.9 of raw bcg729.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <bcg729/decoder.h>
}

#include "player/audio/g729_decoder.h"
#include "player/audio/g729_encoder.h"
#include "player/audio/qva_writer.h"
#include "player/audio/sound_file.h"
#include "player/audio/time_stretcher.h"

namespace {

using halvio::CSoundFile;
using Payload = std::vector<std::uint8_t>;

constexpr int kTenMinutesFrames = 10 * 60 * 100;

// Speech-like bursts with quiet noise between them, so that VAD gives all three frame kinds.
std::vector<Payload> EncodeSynthetic(int frames) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    halvio::CG729Encoder encoder(true);
    std::vector<Payload> out;
    out.reserve(static_cast<std::size_t>(frames));
    double phase = 0;
    for (int f = 0; f < frames; ++f) {
        std::int16_t pcm[halvio::kSamplesPerFrame];
        for (int i = 0; i < halvio::kSamplesPerFrame; ++i) {
            const double t = (f * 80 + i) / 8000.0;
            const double cycle = std::fmod(t, 1.7);
            double v = 40 * noise(rng);
            if (cycle < 1.1) {
                phase += 2 * M_PI * (110 + 50 * std::sin(2 * M_PI * 0.9 * t)) / 8000.0;
                double s = 0;
                for (int h = 1; h <= 10; ++h) s += std::sin(h * phase) / h;
                v += 5000 * std::sin(M_PI * cycle / 1.1) * s;
            }
            pcm[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
        out.push_back(encoder.EncodeFrame(pcm));
    }
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    std::vector<Payload> frames;  // 10 minutes
    QString tenMinutes;
    QString sixtyMinutes;

    Fixture() {
        frames = EncodeSynthetic(kTenMinutesFrames);
        tenMinutes = dir.filePath("ten.qva");
        sixtyMinutes = dir.filePath("sixty.qva");
        Write(tenMinutes, 1);
        Write(sixtyMinutes, 6);
    }
    void Write(const QString& path, int repeat) {
        halvio::CQVAWriter w;
        w.Open(path);
        for (int r = 0; r < repeat; ++r)
            for (const Payload& p : frames) w.AddFrame(p.data(), p.size());
        w.Finish();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The output's pattern: a 2 s fill, then 20 ms blocks until the track runs out.
void BM_SoundFileRead(benchmark::State& state) {
    Fixture& fx = Shared();
    CSoundFile file;
    file.Open(fx.tenMinutes, nullptr, CSoundFile::kModeRead, 1);
    std::vector<std::uint8_t> buffer(32000);
    for (auto _ : state) {
        file.ResetFile();
        std::uint32_t request = 32000, got = 0;
        do {
            file.Read(buffer.data(), request, &got);
            request = 320;
        } while (got == request || got == 32000);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kTenMinutesFrames);
}
BENCHMARK(BM_SoundFileRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Bcg729FromMemory(benchmark::State& state) {
    Fixture& fx = Shared();
    std::int16_t pcm[80];
    for (auto _ : state) {
        bcg729DecoderChannelContextStruct* ctx = initBcg729DecoderChannel();
        for (const Payload& p : fx.frames) {
            if (p.size() == 10)
                bcg729Decoder(ctx, p.data(), 10, 0, 0, 0, pcm);
            else if (p.size() == 2)
                bcg729Decoder(ctx, p.data(), 2, 0, 1, 0, pcm);
            else
                bcg729Decoder(ctx, nullptr, 0, 0, 1, 0, pcm);
            benchmark::DoNotOptimize(pcm);
        }
        closeBcg729DecoderChannel(ctx);
    }
    state.SetItemsProcessed(state.iterations() * kTenMinutesFrames);
}
BENCHMARK(BM_Bcg729FromMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening a 60-minute track: the frame count and the index of frame offsets.
void BM_Open60Minutes(benchmark::State& state) {
    Fixture& fx = Shared();
    for (auto _ : state) {
        CSoundFile file;
        file.Open(fx.sixtyMinutes, nullptr, CSoundFile::kModeRead, 1);
        benchmark::DoNotOptimize(file.GetSize());
    }
}
BENCHMARK(BM_Open60Minutes)->Unit(benchmark::kMillisecond);

std::vector<unsigned> SeekTargets() {
    std::mt19937 rng(11);
    std::vector<unsigned> ms(1024);
    for (unsigned& m : ms) m = 100 * (rng() % 36000);
    return ms;
}

// A seek as the output's first fill does it, up to the first decoded frame.
void BM_Seek60Minutes(benchmark::State& state) {
    Fixture& fx = Shared();
    CSoundFile file;
    file.Open(fx.sixtyMinutes, nullptr, CSoundFile::kModeRead, 1);
    const std::vector<unsigned> targets = SeekTargets();
    std::uint8_t buffer[160];
    std::size_t i = 0;
    for (auto _ : state) {
        file.ResetFile();
        file.SetPendingPosition(targets[i++ % targets.size()]);
        std::uint32_t got = 0;
        file.Read(buffer, 160, &got);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Seek60Minutes)->Unit(benchmark::kMicrosecond);

// The same seek by walking the frames from the start of the file, for comparison.
void BM_Walk60Minutes(benchmark::State& state) {
    Fixture& fx = Shared();
    const std::vector<unsigned> targets = SeekTargets();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CSoundFile::WalkToFrame(fx.sixtyMinutes, targets[i++ % targets.size()]));
}
BENCHMARK(BM_Walk60Minutes)->Unit(benchmark::kMillisecond);

// The ten-minute track as the output takes it at a speed (arg: quarters): a 2 s fill, then 20 ms
// blocks, through the stretcher unless at 1.0x. Items are track frames (10 ms of lecture time).
void BM_PlayAtSpeed(benchmark::State& state) {
    Fixture& fx = Shared();
    const int quarters = static_cast<int>(state.range(0));
    CSoundFile file;
    file.Open(fx.tenMinutes, nullptr, CSoundFile::kModeRead, 1);
    std::vector<std::uint8_t> buffer(32000);
    for (auto _ : state) {
        file.ResetFile();
        std::unique_ptr<halvio::CTimeStretcher> stretcher;
        if (quarters != halvio::kSpeedQuartersNormal)
            stretcher = std::make_unique<halvio::CTimeStretcher>(file.format(), quarters);
        std::uint32_t request = 32000, got = 0;
        do {
            if (stretcher)
                stretcher->Read(&file, buffer.data(), request, &got);
            else
                file.Read(buffer.data(), request, &got);
            if (got < request) break;
            request = 320;
        } while (true);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kTenMinutesFrames);
}
BENCHMARK(BM_PlayAtSpeed)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the CPU time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                cpu[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto normal = reporter.cpu.find("BM_PlayAtSpeed/4");
    const auto doubled = reporter.cpu.find("BM_PlayAtSpeed/8");
    if (normal != reporter.cpu.end() && doubled != reporter.cpu.end()) {
        // The same track plays in half the time at 2.0x, so a second of playing costs twice the
        // track time's figure.
        const double perTrack = doubled->second / normal->second;
        std::printf("CPU at 2.0x / at 1.0x: %.3f per second of track, %.3f per second of playing\n", perTrack,
                    2 * perTrack);
    }
    const auto ours = reporter.cpu.find("BM_SoundFileRead");
    const auto raw = reporter.cpu.find("BM_Bcg729FromMemory");
    if (ours == reporter.cpu.end() || raw == reporter.cpu.end()) return 0;
    const double ratio = raw->second / ours->second;
    std::printf("CSoundFile::Read throughput / raw bcg729 throughput: %.3f (target >= 0.90): %s\n", ratio,
                ratio >= 0.9 ? "ok" : "BELOW TARGET");
    return ratio >= 0.9 ? 0 : 1;
}
