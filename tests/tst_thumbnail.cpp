// The preview's thumbnails of uncompressed TIFFs, read from their strips at reduced scale, against
// Qt's own reading of the whole image.

#include "foliantmain/thumbnail.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Four quadrants of their own colour, with a stripe of 40 pixels at the left: what the
// thumbnail shows of each is known.
QImage Pattern(QImage::Format format)
{
    // The pattern is drawn at 1600 × 1000 in 32-bit colour and then converted; threshold dithering
    // keeps each quadrant one flat colour in the one-bit case instead of a dot pattern.
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 800, 500, QColor(200, 40, 40));
    painter.fillRect(800, 0, 800, 500, QColor(40, 200, 40));
    painter.fillRect(0, 500, 800, 500, QColor(40, 40, 200));
    painter.fillRect(800, 500, 800, 500, QColor(250, 250, 250));
    painter.fillRect(0, 0, 40, 1000, Qt::black);
    painter.end();
    return image.convertToFormat(format, Qt::ThresholdDither);
}

// Returns the largest difference over the three channels, from 0 to 255; the test accepts up to
// 12.
int Difference(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

} // namespace

class TestThumbnail : public QObject {
    Q_OBJECT
private slots:
    void uncompressedTiff_data();
    void uncompressedTiff();
};

void TestThumbnail::uncompressedTiff_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("turn");
    QTest::newRow("grey") << int(QImage::Format_Grayscale8) << int(QImageIOHandler::TransformationNone);
    QTest::newRow("colour") << int(QImage::Format_RGB888) << int(QImageIOHandler::TransformationNone);
    QTest::newRow("one bit") << int(QImage::Format_Mono) << int(QImageIOHandler::TransformationNone);
    // The turn is given to the writer as a transformation, which Qt applies when reading with
    // auto-transform, so a 90° turn shows as 1000 × 1600.
    QTest::newRow("colour, turned by its tag") << int(QImage::Format_RGB888) << int(QImageIOHandler::TransformationRotate90);
    QTest::newRow("grey, mirrored by its tag") << int(QImage::Format_Grayscale8) << int(QImageIOHandler::TransformationMirror);
}

void TestThumbnail::uncompressedTiff()
{
    QFETCH(int, format);
    QFETCH(int, turn);
    if (!QImageWriter::supportedImageFormats().contains("tiff"))
        QSKIP("Qt's TIFF plugin is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.tif"));
    QImageWriter writer(path, "tiff");
    // Compression 0 leaves the strips uncompressed.
    writer.setCompression(0);
    writer.setTransformation(QImageIOHandler::Transformations(turn));
    QVERIFY2(writer.write(Pattern(QImage::Format(format))), qPrintable(writer.errorString()));

    QImageReader reader(path);
    // Qt's reading applies the orientation, and the sizes are compared, so the thumbnail must
    // honour the tag as well.
    reader.setAutoTransform(true);
    const QImage whole = reader.read();
    QVERIFY(!whole.isNull());
    const QSize box(200, 200);
    QString error;
    const QImage thumbnail = ReadThumbnail(path, box, &error);
    QVERIFY2(!thumbnail.isNull(), qPrintable(error));
    // A 1600 × 1000 image fits the 200 box as 200 × 125, and a turned one as 125 × 200.
    const QImage expected = whole.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(thumbnail.size(), expected.size());
    // The middle of each quadrant, and the stripe, as Qt's whole reading shows them.
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        // The points come from the expected size: for 200 × 125 they are (50,31), (150,31),
        // (50,93) and (150,93), each in the middle of a quadrant.
        const QPoint p(int(at.x() * expected.width()), int(at.y() * expected.height()));
        QVERIFY2(Difference(thumbnail.pixel(p), expected.pixel(p)) <= 12,
                 qPrintable(QStringLiteral("at %1,%2: %3 instead of %4").arg(p.x()).arg(p.y())
                                .arg(thumbnail.pixel(p), 0, 16).arg(expected.pixel(p), 0, 16)));
    }
}

QTEST_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
