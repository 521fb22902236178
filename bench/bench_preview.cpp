// The preview's thumbnail of a 6,000 × 4,000 scan: read at reduced scale (what the panel does)
// beside the full-size decode it avoids, and the whole way through the panel: from the request
// on the window's thread to the picture on show.

#include "foliantmain/scanpreview.h"
#include "foliantmain/thumbnail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <map>
#include <memory>

namespace {

// A scan-like picture: a page with lines of "text" and noise, saved once per format.
const QString& bigScan(const char* format)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> paths;
    const QString key = QString::fromLatin1(format);
    if (!paths.count(key)) {
        QImage image(6000, 4000, QImage::Format_RGB32);
        image.fill(QColor(238, 230, 210));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(40, 40, 60), 6));
        for (int y = 200; y < 3800; y += 60)
            painter.drawLine(300 + (y * 7) % 500, y, 5600 - (y * 13) % 900, y);
        painter.end();
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); x += 3)
                line[x] = qRgb(qRed(line[x]) ^ (rng->generate() & 15), qGreen(line[x]), qBlue(line[x]));
        }
        const QString path = dir.filePath(QStringLiteral("scan.") + key);
        QImageWriter writer(path, format);
        if (key == QLatin1String("jpg"))
            writer.setQuality(90);
        if (!writer.write(image))
            qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
        paths[key] = path;
    }
    return paths[key];
}

const QSize kPanelBox(280, 260); // the panel's picture at its size beside the designed window

void BM_Thumbnail(benchmark::State& state, const char* format)
{
    const QString path = bigScan(format);
    for (auto _ : state) {
        const QImage image = ReadThumbnail(path, kPanelBox);
        if (image.isNull())
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FullDecode(benchmark::State& state, const char* format)
{
    const QString path = bigScan(format);
    for (auto _ : state) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// From the request to the picture on show, through the worker thread and the event loop.
void BM_PanelShowsScan(benchmark::State& state)
{
    const QString path = bigScan("jpg");
    ScanPreview panel;
    panel.resize(kPanelBox + QSize(10, 40));
    panel.show();
    QEventLoop loop;
    QObject::connect(&panel, &ScanPreview::shown, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        panel.showScan(QString(), QString());
        panel.showScan(path, QString());
        loop.exec(); // the window's event loop, idle until the picture is there
        if (panel.picture().isNull())
            state.SkipWithError("not shown");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Thumbnail, jpeg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullDecode, jpeg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Thumbnail, tiff, "tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullDecode, tiff, "tif")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelShowsScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return paired::Run(argc, argv, {
        {"BM_Thumbnail/jpeg", "BM_FullDecode/jpeg"},
        {"BM_Thumbnail/tiff", "BM_FullDecode/tiff"},
        {"BM_PanelShowsScan", "BM_Thumbnail/jpeg"},
    });
}
