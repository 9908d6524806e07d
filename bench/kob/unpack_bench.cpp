// Unpacking a lecture of a thousand pages as the player opens it: 1,000 small page files stored
// gzip-compressed, 250 pictures stored as they are and the lecture file, into a new folder on the
// disk of the temporary folder. "dialog:0" is the archiver alone; "dialog:1" goes through a shown
// progress dialog as the player does (posted progress, the event loop run between members, the
// dialog repainted). Each iteration unpacks into a folder of its own; the folders are removed only
// when the program ends, since files just removed make the next files slower to create on some
// file systems. Needs a display for dialog:1 (scripts/test-env.sh halvio_start_display), else
// Qt's offscreen platform is used.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <memory>
#include <random>

#include "gui_bench_main.h"
#include "kob/dlg/kob_dlg.h"
#include "kob/kob_archiver.h"
#include "kob/kob_format.h"

namespace {

using namespace halvio;

constexpr int kPages = 1000;
constexpr int kPictures = 250;

QByteArray Gzip(const QByteArray& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Page-file-like bytes: a few hundred bytes of records with names and numbers.
QByteArray PageBytes(int page, std::mt19937& rng) {
    QByteArray out;
    std::uniform_int_distribution<int> n(0, 9999);
    for (int row = 0; row < 6; ++row)
        out += QByteArray("row ") + QByteArray::number(row) + " time 00:00:" + QByteArray::number(page % 60) +
               ".5 rect " + QByteArray::number(n(rng)) + ' ' + QByteArray::number(n(rng)) + " picture" +
               QByteArray::number(page % kPictures + 1) + ".bmp\n";
    return out;
}

void AddMember(QByteArray* archive, const QByteArray& name, const QByteArray& data) {
    *archive += MakeField(name, kKobNameFieldSize);
    PutInt32(archive, static_cast<std::int32_t>(data.size()));
    *archive += data;
}

struct Fixture {
    QTemporaryDir dir;
    QString archive;
    int unpacked = 0;

    Fixture() {
        std::mt19937 rng(7);
        QByteArray bytes(kKobMagic, kKobMagicSize);
        bytes += MakeField("lecture", kKobFolderFieldSize);
        PutInt32(&bytes, kPages + kPictures + 1);
        AddMember(&bytes, "lecture.qlz", Gzip(QByteArray(4000, 'l')));
        QByteArray picture(64 * 48 * 3 + 54, '\0');
        for (char& c : picture) c = static_cast<char>(rng());
        for (int q = 1; q <= kPictures; ++q)
            AddMember(&bytes, "Picture" + QByteArray::number(q) + ".bmp", picture);
        for (int p = 1; p <= kPages; ++p)
            AddMember(&bytes, "page" + QByteArray::number(p) + ".qvz", Gzip(PageBytes(p, rng)));
        archive = dir.filePath("lecture.KOB");
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }
    // A new, empty destination for each unpack.
    QString NextDestination() {
        const QString d = dir.filePath(QStringLiteral("out%1").arg(++unpacked));
        QDir().mkpath(d);
        return d;
    }
};

std::unique_ptr<Fixture> g_fixture;

void BM_UnpackThousandPages(benchmark::State& state) {
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    const bool withDialog = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString destination = g_fixture->NextDestination();
        std::unique_ptr<CKOBDlg> dialog;
        CKOBArchiver plain;
        CollectedMessages messages;
        plain.SetMessageSink(&messages);
        if (withDialog) {
            dialog = std::make_unique<CKOBDlg>(nullptr);
            dialog->Create();
            dialog->show();
        }
        state.ResumeTiming();
        const QString result = withDialog ? dialog->UnKOB(g_fixture->archive, destination)
                                          : plain.UnKOB(g_fixture->archive, destination);
        if (!result.endsWith(QStringLiteral("lecture.qlv"))) {
            state.SkipWithError("unpacking failed");
            break;
        }
        state.PauseTiming();
        dialog.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["members"] = kPages + kPictures + 1;
}
BENCHMARK(BM_UnpackThousandPages)->ArgName("dialog")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the player pays before the unpack starts: making the dialog, showing it and handling the
// events that follow (its first paint).
void BM_ShowProgressDialog(benchmark::State& state) {
    for (auto _ : state) {
        auto dialog = std::make_unique<CKOBDlg>(nullptr);
        dialog->Create();
        dialog->show();
        QCoreApplication::processEvents();
        dialog.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShowProgressDialog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return halvio::bench::RunGuiBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
