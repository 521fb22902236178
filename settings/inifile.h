#pragma once
// A small INI document: the settings file "foliant.ini" read and written byte for byte in its
// own layout. QtCore only.
//
// Reading: every line is taken without the characters of code 0 to 32 at its ends; "[name]"
// opens a section; within a section a line is split at its first "=" into a key and a value,
// each trimmed; a line beginning with ";" is a comment; empty lines are dropped. Names of
// sections and keys are matched without regard to letter case; a value of two or more
// characters enclosed in the same quotation mark (double or single) reads without the two marks.
//
// Writing: sections and keys in the order in which they were first added, every line ending in
// CR LF, one empty line between two sections and none after the last. Comments, foreign
// sections and keys are written back (with their raw values). A byte-order mark found on
// reading (UTF-8, UTF-16 LE or BE) is written back with its encoding; a new document is UTF-8
// without a mark.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class IniFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

    // Reads the file. A missing file leaves an empty document and returns true (with *existed
    // false); a file that exists but cannot be read returns false with the reason in *error, and
    // so does anything but a regular file (a FIFO, a socket, a device: never opened) or a file
    // far too large to be a settings file.
    bool load(const QString& path, bool* existed = nullptr, QString* error = nullptr);
    // Writes the document as a whole through WriteWholeFile: into a part file that replaces the
    // old one only when everything is written and flushed; when the folder refuses a new file,
    // in place. False with the reason in *error when that fails; the old file is then unchanged.
    bool save(const QString& path, QString* error = nullptr) const;

    void parse(const QByteArray& bytes);
    QByteArray toBytes() const;
    Encoding encoding() const { return m_encoding; }

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    // The value of the key, quotes stripped; `defaultValue` when the section or key is missing.
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // Sets the key: an existing key keeps its place, a new key goes to the end of its section,
    // a missing section is added at the end of the document. The value is stored so that
    // value() gives it back (line breaks become blanks; a value enclosed in quotation marks
    // gets one more pair); blanks at its ends are not protected.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes every section of that name and, with `withSubsections`, every section whose name
    // begins with it followed by ".".
    void removeSection(const QString& section, bool withSubsections = false);
    QStringList sectionNames() const;

    // Removes the characters of code 0 to 32 at both ends.
    static QString trimControls(const QString& text);

private:
    struct Line {
        QString key;   // key lines only
        QString value; // raw, as written in the file
        QString raw;   // comments and lines without "="
        bool isKey = false;
    };
    struct Section {
        QString name;
        bool hasHeader = true; // false only for the lines before the first section
        QList<Line> lines;
    };
    int sectionIndex(const QString& name) const;

    QList<Section> m_sections;
    Encoding m_encoding = Encoding::Utf8;
};
