/*
 * Keeps a settings file as an ordered list of sections, each a list of lines that are either
 * key/value pairs or raw text kept as read, so comments and lines it does not understand survive a
 * rewrite. load reads a regular file of bounded size and hands its bytes to parse. parse
 * recognises a UTF-8 or UTF-16 byte-order mark, remembers the encoding and splits the text into
 * sections. The lookups ignore case, setValue and removeSection edit the list in place, and
 * toBytes writes it back with CRLF line ends in the remembered encoding for save to store.
 */
#include "settings/inifile.h"

#include "files/wholefile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";
// Far beyond any settings file; a larger one is not ours.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Both ends must be the same quote character and there must be at least two characters: `"a"` and
// `''` count, while a lone `"` or `'a"` do not.
bool isQuoted(const QString& text)
{
    return text.size() >= 2 && isQuote(text.front()) && text.back() == text.front();
}

QString fromUtf16Bytes(const QByteArray& bytes, int offset, bool bigEndian)
{
    // The offset skips the byte-order mark. Surrogate pairs pass through as two units, since
    // QString is UTF-16 itself.
    const int units = (bytes.size() - offset) / 2; // a stray last byte is no character
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    for (int i = 0; i < units; ++i, in += 2) {
        // For little-endian input the bytes 0x41 0x00 give hi 0x00 and lo 0x41, that is 'A'.
        const unsigned hi = bigEndian ? in[0] : in[1];
        const unsigned lo = bigEndian ? in[1] : in[0];
        out[i] = QChar(static_cast<char16_t>((hi << 8) | lo));
    }
    return text;
}

QByteArray toUtf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    bytes.reserve(2 + 2 * text.size());
    const auto put = [&](char16_t unit) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    };
    // The mark is written first, so parse recognises the same byte order when the file is read
    // again.
    put(0xFEFF);
    for (const QChar c : text)
        put(c.unicode());
    return bytes;
}

} // namespace

namespace {

// The text without the blanks and control characters at its ends.
QStringView trimmedOfControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code points up to 32 cover the space, tab, CR, LF and every other C0 control; U+FEFF and the
    // no-break space are not trimmed here.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString IniFile::trimControls(const QString& text)
{
    const QStringView trimmed = trimmedOfControls(text);
    // When nothing was trimmed the original string is returned and no copy is made.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool IniFile::load(const QString& path, bool* existed, QString* error)
{
    // The state is cleared first, so a missing or refused file leaves no sections and plain UTF-8,
    // and a later save writes a new file without a mark.
    m_sections.clear();
    m_encoding = Encoding::Utf8;
    const QFileInfo info(path);
    if (existed)
        *existed = info.exists();
    // A file that does not exist is no error; the caller tells this case apart through `existed`.
    if (!info.exists())
        return true;
    QFile file(path);
    // A FIFO would block the start for ever and a device would never end: only a regular file of
    // a sane size is opened.
    QString refusal;
    if (info.isDir())
        refusal = QStringLiteral("на месте файла находится папка");
    else if (!info.isFile())
        refusal = QStringLiteral("это не обычный файл (канал, сокет или устройство)");
    else if (info.size() > kMaxFileSize)
        refusal = QStringLiteral("файл слишком большой (%1 байт)").arg(info.size());
    else if (!file.open(QIODevice::ReadOnly))
        refusal = QStringLiteral("файл не открывается для чтения (%1)").arg(file.errorString());
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even on a failed read, so the error is checked before anything
    // is parsed.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("файл не читается (%1)").arg(file.errorString());
        return false;
    }
    parse(bytes);
    return true;
}

void IniFile::parse(const QByteArray& bytes)
{
    m_sections.clear();
    QString text;
    // The UTF-8 mark is tested first and the two UTF-16 marks after it; input without a mark is
    // read as UTF-8.
    if (bytes.startsWith(kUtf8Bom)) {
        m_encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16LE;
        text = fromUtf16Bytes(bytes, 2, false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16BE;
        text = fromUtf16Bytes(bytes, 2, true);
    } else {
        m_encoding = Encoding::Utf8;
        text = QString::fromUtf8(bytes);
    }

    int pos = 0;
    const int size = text.size();
    while (pos < size) {
        int end = pos;
        while (end < size && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        // A stray U+FEFF at a line's start is dropped with the blanks: written back at the start of
        // the file it would read as a byte-order mark the next time.
        // Looked at in place: only what is kept is copied (a line may hold megabytes).
        QStringView line = trimmedOfControls(QStringView(text).mid(pos, end - pos));
        while (!line.isEmpty() && line.front().unicode() == 0xFEFF)
            line = trimmedOfControls(line.mid(1));
        pos = end;
        // A CR, an LF or a CRLF each end one line: in "a\r\nb" the CR and the LF after "a" are
        // both consumed before "b".
        if (pos < size && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < size && text.at(pos) == QLatin1Char('\n'))
            ++pos;

        // Blank lines are dropped, so a rewrite does not keep them.
        if (line.isEmpty())
            continue;
        // A header is a trimmed line in brackets; "[ scan ]" names the section "scan".
        if (line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
            Section section;
            section.name = trimmedOfControls(line.mid(1, line.size() - 2)).toString();
            m_sections.append(section);
            continue;
        }
        // Lines before the first header go into a section without a header, where even a line
        // holding '=' stays raw text.
        if (m_sections.isEmpty()) {
            Section preamble;
            preamble.hasHeader = false;
            m_sections.append(preamble);
        }
        Section& section = m_sections.last();
        Line entry;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only a ';' at the start marks a comment. The split is at the first '=', so "a=b=c" has
        // the key "a" and the value "b=c".
        if (section.hasHeader && !line.startsWith(QLatin1Char(';')) && eq >= 0) {
            entry.isKey = true;
            entry.key = trimmedOfControls(line.left(eq)).toString();
            entry.value = trimmedOfControls(line.mid(eq + 1)).toString();
        } else {
            entry.raw = line.toString();
        }
        section.lines.append(entry);
    }
}

QByteArray IniFile::toBytes() const
{
    QString text;
    bool first = true;
    for (const Section& section : m_sections) {
        // Sections are separated by one blank line. A section without a header is written as its
        // bare lines.
        if (!first)
            text += QLatin1String("\r\n");
        first = false;
        if (section.hasHeader)
            text += QLatin1Char('[') + section.name + QLatin1String("]\r\n");
        for (const Line& line : section.lines) {
            if (line.isKey)
                text += line.key + QLatin1Char('=') + line.value;
            else
                text += line.raw;
            text += QLatin1String("\r\n");
        }
    }
    switch (m_encoding) {
    case Encoding::Utf8Bom:
        return QByteArray(kUtf8Bom) + text.toUtf8();
    case Encoding::Utf16LE:
        return toUtf16Bytes(text, false);
    case Encoding::Utf16BE:
        return toUtf16Bytes(text, true);
    case Encoding::Utf8:
        break;
    }
    // Plain UTF-8 is written without a mark, as it was read.
    return text.toUtf8();
}

bool IniFile::save(const QString& path, QString* error) const
{
    // When the folder takes no new file but the settings file itself is writable, it is
    // rewritten in place.
    QString reason;
    if (WriteWholeFile(path, toBytes(), &reason, true))
        return true;
    if (error)
        *error = QStringLiteral("не удалось записать файл (%1)").arg(reason);
    return false;
}

int IniFile::sectionIndex(const QString& name) const
{
    // This is the first headed section whose name matches without case; of two sections with one
    // name the later one is never found, and the headerless one never matches.
    for (int i = 0; i < m_sections.size(); ++i) {
        const Section& section = m_sections.at(i);
        if (section.hasHeader && section.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString& section) const
{
    return sectionIndex(section) >= 0;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const int index = sectionIndex(section);
    if (index < 0)
        return false;
    for (const Line& line : m_sections.at(index).lines) {
        if (line.isKey && line.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int index = sectionIndex(section);
    if (index < 0)
        return defaultValue;
    for (const Line& line : m_sections.at(index).lines) {
        if (line.isKey && line.key.compare(key, Qt::CaseInsensitive) == 0)
            return isQuoted(line.value) ? line.value.mid(1, line.value.size() - 2) : line.value;
    }
    return defaultValue;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // One line per key: a line break inside the value would start a line of its own.
    QString stored = value;
    stored.replace(QLatin1Char('\r'), QLatin1Char(' '));
    stored.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Reading drops one pair of enclosing quotation marks, so a value that has them of its own
    // is stored with one more pair.
    const QString trimmed = trimControls(stored);
    if (isQuoted(trimmed))
        stored = trimmed.front() + stored + trimmed.front();

    int index = sectionIndex(section);
    // A missing section is added at the end, under the name as given.
    if (index < 0) {
        Section added;
        added.name = section;
        m_sections.append(added);
        index = m_sections.size() - 1;
    }
    QList<Line>& lines = m_sections[index].lines;
    // An existing key keeps its spelling and its place; only its value changes.
    for (Line& line : lines) {
        if (line.isKey && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            line.value = stored;
            return;
        }
    }
    Line added;
    added.isKey = true;
    added.key = key;
    added.value = stored;
    lines.append(added);
}

void IniFile::removeSection(const QString& section, bool withSubsections)
{
    const QString prefix = section + QLatin1Char('.');
    // The loop walks backwards so that removeAt does not shift a section it has yet to check.
    // Every section of the name goes, duplicates included.
    for (int i = m_sections.size() - 1; i >= 0; --i) {
        const Section& current = m_sections.at(i);
        if (!current.hasHeader)
            continue;
        // With subsections, "scan" also removes "Scan.A" but not "scanner", because the prefix
        // includes the dot.
        if (current.name.compare(section, Qt::CaseInsensitive) == 0
            || (withSubsections && current.name.startsWith(prefix, Qt::CaseInsensitive)))
            m_sections.removeAt(i);
    }
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    // The headerless preamble is left out, and a name that appears twice is listed twice.
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            names.append(section.name);
    }
    return names;
}
