#pragma once
// What the header of a scan says about it, read without decoding the image: the format, the
// pixel size, the resolution and the orientation. Only the first bytes of the file (and a few
// bytes at its end, to see that it was written to the end) are read.

#include <QString>

struct ScanHeader {
    enum Format { Unknown, Jpeg, Tiff, Png };
    enum Status {
        Ok,          // a readable image of its format; the fields below are filled as far as known
        Empty,       // the file has no byte at all
        Unreadable,  // the file cannot be opened or read
        WrongFormat, // the bytes are not an image of the expected format
        Damaged      // it starts like one but its header is broken or the file is cut short
    };
    Status status = Unreadable;
    Format found = Unknown;  // what the bytes are, whatever was expected
    QString problem;         // why it is not Ok, in Russian (no file name)
    int width = 0;           // pixels as stored
    int height = 0;
    double dpiX = 0;         // dots per inch, 0 when the header does not say
    double dpiY = 0;
    int orientation = 1;     // Exif/TIFF orientation 1..8; 5..8 turn the picture by 90 degrees

    bool turned() const { return orientation >= 5 && orientation <= 8; }
    // The size as the picture is meant to be seen.
    int shownWidth() const { return turned() ? height : width; }
    int shownHeight() const { return turned() ? width : height; }
};

// The format an extension names ("JPG", "jpeg", "TIF", "png" ...); Unknown for any other.
ScanHeader::Format FormatOfExtension(const QString& ext);
// The format's name for messages ("JPEG", "TIFF", "PNG").
QString FormatName(ScanHeader::Format format);

// Reads the header of the file at path and checks it against the expected format (Unknown:
// any of the three is accepted; a file of another kind is WrongFormat).
ScanHeader ReadScanHeader(const QString& path, ScanHeader::Format expected);
