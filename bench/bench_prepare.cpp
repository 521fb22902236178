// Prepare without a window on folders of 500 ... 5,000 scans, and the sheet-list operations on
// long lists. The cost per file should stay flat as the folder grows.

#include "plan/prepare.h"
#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <map>
#include <memory>

namespace {

// One folder of n empty scans per size, made once and kept for the run.
const QString& scanFolder(int n)
{
    // Both maps are static, so each folder is made on the first call for its n and kept until the
    // program ends. The empty pointer that folders[n] creates on first lookup is what tells a new
    // size from one already made.
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    auto& dir = folders[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->path() + QStringLiteral("/FRONT"));
        // Files are named IMG_1 to IMG_n and each holds the single byte "x", so even the
        // 5,000-scan folder takes almost no room.
        for (int i = 1; i <= n; ++i) {
            QFile file(dir->path() + QStringLiteral("/FRONT/IMG_%1.JPG").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        // The path handed back is the FRONT subfolder, not the temporary folder itself.
        paths[n] = dir->path() + QStringLiteral("/FRONT");
    }
    return paths[n];
}

void BM_Prepare(benchmark::State& state)
{
    // n is the scan count taken from the Arg calls below: 500, 1000, 2000 or 5000.
    const int n = int(state.range(0));
    JobFields fields;
    fields.prefix = QStringLiteral("АРХ");
    fields.fond = QStringLiteral("12");
    fields.Opic = QStringLiteral("3");
    fields.delo = QStringLiteral("45");
    fields.list = QStringLiteral("1");
    fields.addzero = true;
    // These three lists are fixed text, the same for every folder size, so only the number of
    // scans changes from one run to the next.
    fields.literalist = QStringList{QStringLiteral("3 3 10-20")};
    fields.passlist = QStringList{QStringLiteral("5 7б")};
    fields.oborotlist = QStringList{QStringLiteral("7 100-120")};
    fields.front = scanFolder(n);
    for (auto _ : state) {
        const PrepareResult result = Prepare(fields);
        // A Prepare that ends in anything but Done marks the run as skipped with an error, so a
        // broken plan cannot pass as a fast one.
        if (result.kind != PrepareResult::Done)
            state.SkipWithError("Prepare did not complete");
        benchmark::DoNotOptimize(result.plan.viewLineCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
    // With kIsIterationInvariantRate the value is multiplied by the iterations and divided by the
    // time, and kInvert turns that over, which gives microseconds per file. For example, 5,000
    // scans taking 50 ms per iteration give 0.005 / 0.05 = 0.1, inverted to 10 µs per file.
    state.counters["per_file_us"] = benchmark::Counter(
        double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Prepare)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_Convertpasslist(benchmark::State& state)
{
    // A long typed list: many single numbers and ranges.
    QStringList parts;
    // Every tenth part is a range and the rest are single numbers: i = 0, 1 and 10 give "0-5",
    // "10" and "100-105", joined with ", ".
    for (int i = 0; i < state.range(0); ++i)
        parts << (i % 10 == 0 ? QStringLiteral("%1-%2").arg(i * 10).arg(i * 10 + 5) : QString::number(i * 10));
    const QString typed = parts.join(QStringLiteral(", "));
    for (auto _ : state)
        benchmark::DoNotOptimize(Convertpasslist(typed));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Convertpasslist)->Arg(500)->Arg(5000);

void BM_Addlists(benchmark::State& state)
{
    QStringList lettered;
    QStringList missing;
    for (int i = 0; i < state.range(0); ++i) {
        // Each lettered number is added twice, and % 5000 keeps the values under 5000 at the 5,000
        // argument too. Every third missing number has "а" appended, so i = 3 gives "21а".
        lettered << QString::number(i % 5000) << QString::number(i % 5000);
        missing << QString::number((i * 7) % 5000) + (i % 3 == 0 ? QStringLiteral("а") : QString());
    }
    // Both lists are converted once, outside the timed loop, so the loop times Addlists alone.
    const QString letteredForm = Convertpasslist(lettered.join(QLatin1Char(' ')));
    const QString missingForm = Convertpasslist(missing.join(QLatin1Char(' ')));
    QString labels;
    QString sequence;
    for (auto _ : state) {
        Addlists(missingForm, letteredForm, QStringLiteral("0"), labels, sequence);
        benchmark::DoNotOptimize(sequence.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Addlists)->Arg(500)->Arg(5000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The third number in each pair is the ratio of the two sizes, for example 5000 / 500 = 10.
    return paired::Run(argc, argv, {
        // The cost per scan stays flat: the larger folders against the smallest, per scan.
        {"BM_Prepare/1000", "BM_Prepare/500", 2, "<= 1.1"},
        {"BM_Prepare/2000", "BM_Prepare/500", 4, "<= 1.1"},
        {"BM_Prepare/5000", "BM_Prepare/500", 10, "<= 1.1"},
        {"BM_Convertpasslist/5000", "BM_Convertpasslist/500", 10},
        {"BM_Addlists/5000", "BM_Addlists/500", 10},
    });
}
