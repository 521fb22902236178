/*
 * Builds table files as bytes for the tests, without touching the disk. TableOf chooses the
 * format: CSV text from CsvText, either as UTF-8 (optionally with a byte-order mark) or recoded by
 * Windows1251, or one of the two spreadsheet writers. XlsxOf and OdsOf assemble their XML parts as
 * QString, convert them to UTF-8 and pass the members in order to ZipOf. ZipOf uses the helpers in
 * the tablefixture namespace for little-endian fields and raw deflate. Both spreadsheets hold a
 * second, decoy sheet, so a reader that takes the wrong sheet finds different rows.
 */
#pragma once
// Tables of units written by the tests themselves: CSV in UTF-8 (with or without a byte-order
// mark) or Windows-1251, .xlsx with shared or inline strings, .ods as LibreOffice saves it. The
// zip container is written with zlib, the library the program reads it with.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <zlib.h>

using TableRows = QVector<QStringList>;

namespace tablefixture {

// Zip fields are little-endian, so the low byte goes first; only the low 16 bits of v are kept.
inline void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, quint32 v)
{
    // A 32-bit field is written as two 16-bit halves, low half first, which gives the same
    // little-endian order.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Produces a raw deflate stream with no zlib header and no trailing checksum, which is what a zip
// member with method 8 holds.
inline QByteArray deflated(const QByteArray& data)
{
    // compressBound plus 64 bytes of slack lets a single deflate call with Z_FINISH end the whole
    // stream, so there is no output loop.
    QByteArray out(int(compressBound(uLong(data.size()))) + 64, '\0');
    z_stream z{};
    // The negative window bits select raw deflate rather than the zlib wrapper.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer is cut down to the bytes deflate actually produced.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

inline QString escaped(const QString& text)
{
    // Escapes &, <, > and " so that cell text cannot break the XML it is placed in.
    return text.toHtmlEscaped();
}

// A cell counts as a number only when toInt accepts it and it does not start with '0'. So "45" is
// a number, while "0045", "0" and "4.5" stay text. The leading zeros of sheet numbers are
// therefore kept as strings.
inline bool isNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok && !text.startsWith(QLatin1Char('0'));
}

// Excel column letters in bijective base 26: c=0 gives n=1, which is "A"; c=25 gives "Z"; c=26
// gives n=27, so the last letter is 'A', then n=(27-1)/26=1 gives another 'A', and the result is
// "AA".
inline QString columnName(int c)
{
    QString name;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(ushort('A' + (n - 1) % 26)));
    return name;
}

} // namespace tablefixture

// A zip of the members in their order; the first one stored (as "mimetype" must be in an .ods),
// the others deflated.
inline QByteArray ZipOf(const QVector<QPair<QString, QByteArray>>& members)
{
    using namespace tablefixture;
    // zip receives each local header followed by its data, while directory collects the matching
    // central entries; the directory is appended after the last member.
    QByteArray zip, directory;
    for (int i = 0; i < members.size(); ++i) {
        const QByteArray name = members.at(i).first.toUtf8();
        const QByteArray& data = members.at(i).second;
        // Only a first member named "mimetype" is stored; every other member is deflated, even a
        // first member with another name.
        const bool store = i == 0 && members.at(i).first == QLatin1String("mimetype");
        const QByteArray packed = store ? data : deflated(data);
        // The CRC is always computed over the uncompressed bytes, whichever method is used.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // Records where this member's local header starts, before anything is appended, for the
        // central entry to point back to.
        const quint32 offset = quint32(zip.size());
        // Writes one header, local or central: the central form has an extra version field, and it
        // adds comment length, disk number, attributes and the local header's offset after the
        // name.
        auto header = [&](QByteArray& b, bool central) {
            put32(b, central ? 0x02014b50u : 0x04034b50u);
            if (central)
                put16(b, 20);
            put16(b, 20);
            put16(b, 0x0800); // UTF-8 names
            put16(b, store ? 0 : 8);
            put16(b, 0);
            put16(b, 0x21);
            put32(b, crc);
            put32(b, quint32(packed.size()));
            put32(b, quint32(data.size()));
            // The name length; the next field, the extra-field length, is always 0, so the name is
            // followed directly by the data or the next entry.
            put16(b, quint32(name.size()));
            put16(b, 0);
            if (central) {
                put16(b, 0);
                put16(b, 0);
                put16(b, 0);
                put32(b, 0);
                put32(b, offset);
            }
            b.append(name);
        };
        header(zip, false);
        zip.append(packed);
        header(directory, true);
    }
    // The offset where the central directory starts, needed in the end record.
    const quint32 at = quint32(zip.size());
    zip.append(directory);
    // End-of-central-directory record: disk numbers 0, the entry count on this disk and in total,
    // the directory's size and offset, then a comment length of 0.
    put32(zip, 0x06054b50u);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, quint32(members.size()));
    put16(zip, quint32(members.size()));
    put32(zip, quint32(directory.size()));
    put32(zip, at);
    put16(zip, 0);
    return zip;
}

// Text as a Russian Excel saves it: Windows-1251 (the letters of the tables here and «№»).
inline QByteArray Windows1251(const QString& text)
{
    // ASCII passes unchanged. А to я (U+0410 to U+044F) map contiguously from 0xC0, so U+0410
    // becomes 0xC0 and U+044F becomes 0xFF. Ё, ё, №, « and » get single bytes of their own, and
    // any other character becomes '?'.
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80)
            out.append(char(u));
        else if (u >= 0x0410 && u <= 0x044F)
            out.append(char(0xC0 + (u - 0x0410)));
        else if (u == 0x0401)
            out.append(char(0xA8));
        else if (u == 0x0451)
            out.append(char(0xB8));
        else if (u == 0x2116)
            out.append(char(0xB9));
        else if (u == 0x00AB)
            out.append(char(0xAB));
        else if (u == 0x00BB)
            out.append(char(0xBB));
        else
            out.append('?');
    }
    return out;
}

// A cell is quoted when it holds the delimiter, a quote or a comma; a comma triggers quoting even
// with ';' or tab. Inner quotes are doubled, so a"b becomes "a""b". Rows end with CR LF, including
// the last, and an empty row gives an empty line.
inline QString CsvText(const TableRows& rows, QChar delimiter)
{
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (QString cell : row) {
            if (cell.contains(delimiter) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char(','))) {
                cell.replace(QLatin1String("\""), QLatin1String("\"\""));
                cell = QLatin1Char('"') + cell + QLatin1Char('"');
            }
            cells.append(cell);
        }
        lines.append(cells.join(delimiter));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// An .xlsx of one sheet (a second sheet after it that must not be read). Whole numbers are
// written as numbers: plain ("45") or, with `inlineStrings`, as Excel may store them ("4.5E1");
// text as shared strings or as inline strings.
inline QByteArray XlsxOf(const TableRows& rows, bool inlineStrings)
{
    using namespace tablefixture;
    // Text cells in the order they first appear, without duplicates; a cell's index in this list
    // is what it stores.
    QStringList shared;
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    // Row numbers stay r+1 even when empty rows are skipped, so the sheet shows gaps the way Excel
    // leaves them.
    for (int r = 0; r < rows.size(); ++r) {
        if (rows.at(r).isEmpty())
            continue; // an empty row is not written at all, as Excel does
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString cell = rows.at(r).at(c);
            // For example, c=1 and r=0 give the reference "B1".
            const QString ref = columnName(c) + QString::number(r + 1);
            if (cell.isEmpty())
                continue;
            if (isNumber(cell)) {
                // With inlineStrings, 45 is stored as QString::number(45.0, 'E', 6), which is
                // "4.500000E+01", so a reader has to accept exponent notation for whole numbers.
                const QString stored = inlineStrings ? QString::number(cell.toDouble(), 'E', 6) : cell;
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, stored);
            } else if (inlineStrings) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, escaped(cell));
            } else {
                // A repeated text reuses its first index, so the shared-string table holds each
                // text once.
                int index = int(shared.indexOf(cell));
                if (index < 0) {
                    index = int(shared.size());
                    shared.append(cell);
                }
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(index);
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    // The count attribute is the number of distinct strings, not the number of cells that use
    // them.
    QString strings = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/"
                                     "spreadsheetml/2006/main\" count=\"%1\">").arg(shared.size());
    for (const QString& s : shared) {
        // A string in two runs, with a phonetic hint that is not shown.
        const int half = int(s.size()) / 2;
        strings += QStringLiteral("<si><r><t xml:space=\"preserve\">%1</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">%2</t></r>"
                                  "<rPh sb=\"0\" eb=\"1\"><t>ふ</t></rPh></si>")
                       .arg(escaped(s.left(half)), escaped(s.mid(half)));
    }
    strings += QStringLiteral("</sst>");
    // The first sheet listed points to rId7. The relationships map rId7 to the absolute target
    // /xl/worksheets/sheet2.xml, which holds the real rows; rId1 maps to the decoy in sheet1.xml.
    // A reader that takes the first file or ignores the mapping reads the decoy.
    const QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/"
                                "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships\"><sheets><sheet name=\"Опись\" sheetId=\"1\" r:id=\"rId7\"/>"
                                "<sheet name=\"Другой\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId7\" Type=\"worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    const QByteArray other = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Дело</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\"><v>999</v></c></row></sheetData></worksheet>";
    QVector<QPair<QString, QByteArray>> members{
        {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
        {QStringLiteral("xl/workbook.xml"), workbook},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
        {QStringLiteral("xl/worksheets/sheet1.xml"), other},
        {QStringLiteral("xl/worksheets/sheet2.xml"), sheet.toUtf8()}};
    // sharedStrings.xml is written only when cells reference it; inline-string workbooks have
    // none.
    if (!inlineStrings)
        members.append({QStringLiteral("xl/sharedStrings.xml"), strings.toUtf8()});
    return ZipOf(members);
}

// An .ods as LibreOffice saves it: repeated empty cells and rows, numbers with their value and
// shown text, a second sheet that must not be read.
inline QByteArray OdsOf(const TableRows& rows)
{
    using namespace tablefixture;
    QString body;
    for (const QStringList& row : rows) {
        // An empty row is written as one cell repeated 1024 times, not left out.
        if (row.isEmpty()) {
            body += QStringLiteral("<table:table-row><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>");
            continue;
        }
        body += QStringLiteral("<table:table-row>");
        // Counts a run of empty cells, written as one repeated cell just before the next filled
        // cell. Empty cells at the end of a row are never flushed; the padding cell after the loop
        // stands for them.
        int empty = 0;
        for (const QString& cell : row) {
            if (cell.isEmpty()) {
                ++empty;
                continue;
            }
            if (empty)
                body += QStringLiteral("<table:table-cell table:number-columns-repeated=\"%1\"/>").arg(empty);
            empty = 0;
            if (isNumber(cell)) {
                // The value and the shown text are the same digits, since isNumber only admits
                // plain whole numbers.
                body += QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\" calcext:value-type=\"float\">"
                                       "<text:p>%1</text:p></table:table-cell>").arg(cell);
            } else {
                // Two spaces are kept as <text:s/>, as LibreOffice writes them.
                QString text = escaped(cell);
                // Escaping happens first so the tag itself is not escaped. "a  b" becomes "a
                // <text:s/>b", and three spaces give "a <text:s/> b".
                text.replace(QStringLiteral("  "), QStringLiteral(" <text:s/>"));
                body += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>").arg(text);
            }
        }
        // Every non-empty row ends with 1010 repeated empty cells, as trailing padding a reader
        // must not count as data.
        body += QStringLiteral("<table:table-cell table:number-columns-repeated=\"1010\"/></table:table-row>");
    }
    // The table ends with 1048000 repeated empty rows, so a reader that expands repeats literally
    // would build a huge table.
    body += QStringLiteral("<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                           "table:number-columns-repeated=\"1024\"/></table:table-row>");
    const QString content = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Опись\"><table:table-column "
        "table:number-columns-repeated=\"1024\"/>%1</table:table><table:table table:name=\"Другой\"><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Дело</text:p></table:table-cell></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>").arg(body);
    // mimetype goes first, so ZipOf stores it uncompressed.
    return ZipOf({{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
                  {QStringLiteral("META-INF/manifest.xml"), QByteArray("<manifest/>")},
                  {QStringLiteral("content.xml"), content.toUtf8()}});
}

// The table in one of the formats the tests use: "csv", "csv-bom", "csv-1251", "csv-comma",
// "csv-tab", "xlsx", "xlsx-inline", "ods".
inline QByteArray TableOf(const TableRows& rows, const QString& format)
{
    // Any format not named below, "csv" and "csv-bom" included, falls through to UTF-8 CSV with
    // ';' as delimiter.
    if (format == QLatin1String("xlsx"))
        return XlsxOf(rows, false);
    if (format == QLatin1String("xlsx-inline"))
        return XlsxOf(rows, true);
    if (format == QLatin1String("ods"))
        return OdsOf(rows);
    if (format == QLatin1String("csv-1251"))
        return Windows1251(CsvText(rows, QLatin1Char(';')));
    if (format == QLatin1String("csv-comma"))
        return CsvText(rows, QLatin1Char(',')).toUtf8();
    if (format == QLatin1String("csv-tab"))
        return CsvText(rows, QLatin1Char('\t')).toUtf8();
    const QByteArray utf8 = CsvText(rows, QLatin1Char(';')).toUtf8();
    return format == QLatin1String("csv-bom") ? QByteArray("\xEF\xBB\xBF") + utf8 : utf8;
}

// The extension a table of that format is saved with.
inline QString TableExtension(const QString& format)
{
    // Gives "csv" for any format starting with "csv"; otherwise the part before the first '-', so
    // "xlsx-inline" gives "xlsx" and "ods" gives "ods".
    return format.startsWith(QLatin1String("csv")) ? QStringLiteral("csv") : format.left(format.indexOf(QLatin1Char('-')) < 0 ? format.size() : format.indexOf(QLatin1Char('-')));
}
