#pragma once
// A scan read at reduced scale for the preview: JPEG through libjpeg's scaled decoding (1/2,
// 1/4, 1/8 of the size, so a 6000 × 4000 scan never decodes its full 24 million pixels), other
// formats through Qt's image plugins, but an uncompressed TIFF reads only the rows and pixels
// it keeps from its strips. Safe to call from any thread.

#include <QImage>
#include <QSize>
#include <QString>

// The picture turned as its Exif orientation says, scaled to fit box; a null image (with the
// reason in *error) when the file cannot be read as an image.
QImage ReadThumbnail(const QString& path, const QSize& box, QString* error = nullptr);
