#pragma once
// What the header of a scan says about it, read without decoding the image: the format, the
// pixel size, the resolution and the orientation. The first bytes of the file are read at once;
// a few bytes at its end (to see that it was written to the end) or a directory further on are
// read only when the format puts them there.

#include <QByteArray>
#include <QString>

class ScanFile;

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

// The bytes of one open scan as its header is read: the head in one read (the whole file when
// it is small), and one window further on where the format needs it (the tail, a directory).
class ScanBytes {
public:
    // Files up to this size are read whole at once.
    static constexpr qint64 WholeBytes = 64 * 1024;
    // Of a larger file, the head: the markers of nearly every JPEG and the first directory of
    // nearly every TIFF lie within it.
    static constexpr qint64 HeadBytes = 16 * 1024;
    // A TIFF keeps little before its image data: its header, and mostly its first directory.
    static constexpr qint64 TiffHeadBytes = 4 * 1024;

    // `size` as the listing gave it (-1: unknown, asked of the file).
    ScanBytes(ScanFile& file, qint64 size);
    // The next scan, open in the same ScanFile: the buffers are kept for it.
    void restart(qint64 size);
    // Reads the head (`headBytes` of a file larger than WholeBytes); false when the file cannot
    // be read (error() says why).
    bool readHead(qint64 headBytes = HeadBytes);
    QString error() const { return m_error; }
    qint64 size() const { return m_size; }
    const QByteArray& head() const { return m_head; }
    // The head holds the whole file.
    bool whole() const { return m_head.size() == m_size; }
    // len bytes at offset, or false when the file holds fewer.
    bool read(qint64 offset, qint64 len, QByteArray* out);
    // The same bytes where they lie in what was read, or null: valid until the next read or peek.
    const char* peek(qint64 offset, qint64 len);

private:
    bool fill(qint64 offset, qint64 len);
    ScanFile& m_file;
    qint64 m_size;
    QByteArray m_head;
    QByteArray m_window;
    qint64 m_windowAt = -1;
    QString m_error;
};

// Reads the header of a scan whose head has been read (readHead() true).
ScanHeader ReadScanHeader(ScanBytes& bytes, ScanHeader::Format expected);
// The status and text of an empty file: the listing's size tells it without opening the file.
ScanHeader EmptyScanHeader();
