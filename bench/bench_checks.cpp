// The checks before Rename on units of 5,000 scans, beside Prepare alone on the same folder:
// JPEG and TIFF files with headers of a realistic size (camera and scanner metadata of about
// 12 KB before the frame), image data left as holes so the folders take no room. Then the cost
// of telling apart scans of equal size (uncompressed TIFFs are all one size), per file.

#include "plan/findings.h"
#include "plan/prepare.h"
#include "sheets/jobfields.h"

#include "tests/scanfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <map>
#include <memory>

namespace {

constexpr int kScans = 5000;

// One folder per format, made once for the run.
const QString& unitFolder(FakeScan::Format format)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    auto& dir = folders[format];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString front = dir->path() + QStringLiteral("/FRONT");
        QDir().mkpath(front);
        for (int i = 1; i <= kScans; ++i) {
            FakeScan scan;
            scan.format = format;
            scan.width = 6000;
            scan.height = 4000;
            scan.headerPadding = 12 * 1024;
            // Compressed scans: every file a size of its own, a few megabytes.
            scan.size = 2 * 1024 * 1024 + qint64(i) * 173;
            scan.tag = QByteArray("scan ") + QByteArray::number(i);
            scan.sparse = true;
            const QString ext = format == FakeScan::Tiff ? QStringLiteral("TIF") : QStringLiteral("JPG");
            if (!scan.write(front + QStringLiteral("/IMG_%1.%2").arg(i).arg(ext)))
                qFatal("cannot write the benchmark's scans");
        }
        paths[format] = front;
    }
    return paths[format];
}

JobFields unitFields(FakeScan::Format format)
{
    JobFields fields;
    fields.prefix = QStringLiteral("АРХ");
    fields.fond = QStringLiteral("12");
    fields.Opic = QStringLiteral("3");
    fields.delo = QStringLiteral("45");
    fields.list = QStringLiteral("1");
    fields.lastlist = QStringLiteral("4999"); // sheets 1 to 4999 and ЛЗ: complete
    fields.ext = format == FakeScan::Tiff ? QStringLiteral("TIF") : QStringLiteral("JPG");
    fields.front = unitFolder(format);
    return fields;
}

void BM_PrepareAlone(benchmark::State& state)
{
    const JobFields fields = unitFields(FakeScan::Format(state.range(0)));
    for (auto _ : state) {
        const PrepareResult result = Prepare(fields);
        benchmark::DoNotOptimize(result.plan.entries.size());
    }
    state.SetLabel(state.range(0) == FakeScan::Tiff ? "TIFF" : "JPEG");
}

void BM_PrepareAndChecks(benchmark::State& state)
{
    const JobFields fields = unitFields(FakeScan::Format(state.range(0)));
    for (auto _ : state) {
        const PrepareResult result = Prepare(fields);
        const Findings findings = CheckPlan(result.plan, fields);
        if (!findings.isEmpty())
            state.SkipWithError(qPrintable(findings.first().message));
    }
    state.SetLabel(state.range(0) == FakeScan::Tiff ? "TIFF" : "JPEG");
}

// Scans of one size (real bytes, all different): the sample of each tells them apart.
void BM_EqualSizeScans(benchmark::State& state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    Plan plan;
    for (int i = 0; i < n; ++i) {
        FakeScan scan;
        scan.format = FakeScan::Tiff;
        scan.size = 1024 * 1024;
        QByteArray bytes = scan.bytes();
        auto* words = reinterpret_cast<quint32*>(bytes.data() + 4096);
        QRandomGenerator::global()->fillRange(words, (bytes.size() - 4096) / 4);
        PlanEntry entry;
        entry.source = dir.filePath(QStringLiteral("IMG_%1.TIF").arg(i));
        entry.size = bytes.size();
        entry.newName = QStringLiteral("x_%1.TIF").arg(i);
        QFile file(entry.source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the benchmark's scans");
        plan.entries.append(entry);
    }
    for (auto _ : state) {
        const Findings findings = CheckScans(plan, QStringLiteral("TIF"));
        if (!findings.isEmpty())
            state.SkipWithError(qPrintable(findings.first().message));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_PrepareAlone)->Arg(FakeScan::Jpeg)->Arg(FakeScan::Tiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareAndChecks)->Arg(FakeScan::Jpeg)->Arg(FakeScan::Tiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualSizeScans)->Arg(300)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return paired::Run(argc, argv, {
        // The checks against Prepare alone, on the same scans (0: JPEG, 1: TIFF).
        {"BM_PrepareAndChecks/0", "BM_PrepareAlone/0"},
        {"BM_PrepareAndChecks/1", "BM_PrepareAlone/1"},
        {"BM_EqualSizeScans/300", "BM_PrepareAlone/0"},
    });
}
