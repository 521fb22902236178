#include "foliantmain/thumbnail.h"

#include <QImageReader>

QImage ReadThumbnail(const QString& path, const QSize& box, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size(); // from the header; no pixel is decoded yet
    if (stored.isValid() && !box.isEmpty()) {
        // The box limits the picture as shown, which is the stored one turned for 5..8.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize fitted = shown.scaled(box, Qt::KeepAspectRatio);
        if (fitted.width() < shown.width()) {
            const QSize target = turned ? fitted.transposed() : fitted;
            reader.setScaledSize(target.expandedTo(QSize(1, 1)));
        }
    }
    reader.setQuality(25); // the fast IDCT and scaling: a thumbnail needs no more
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}
