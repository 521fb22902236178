/*
 * Reads a table of archive units from CSV, .xlsx or .ods bytes into plain rows of cell text, then
 * turns those rows into a UnitTable of unit rows, headings and faulty rows. ParseTableCells picks
 * the reader from the file's first bytes and its contents. Each reader keeps only rows with some
 * text, numbers them as the sheet or file does, and stops at MaxRows rows and MaxColumns columns.
 * UnitTableOfCells finds the header row by the names in its cells, maps header cells to unit
 * columns through normalName and UnitColumnNames, and checks every later row. UnitFields builds
 * one unit's job fields from a row, and CheckUnitFolders marks rows whose folders collide with an
 * earlier row's.
 */
#include "queue/unittable.h"

#include "queue/ziparchive.h"
#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"
#include "sheets/sheetnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// No table holds more rows or columns than these (a sheet's empty rows and columns repeated by
// the millions are counted, not kept).
constexpr int MaxRows = 100000;
// Both limits are checked before a row or cell is added, so a table at the limit fails with
// tooManyRows rather than being cut short.
constexpr int MaxColumns = 1024;

QString tooLarge()
{
    // MaxTableFileBytes is divided down to whole megabytes for the message.
    return QStringLiteral("Таблица больше %1 МБ: разделите её на несколько.").arg(MaxTableFileBytes / (1024 * 1024));
}

QString tooManyRows()
{
    return QStringLiteral("В таблице больше %1 строк или %2 столбцов: разделите её на несколько.").arg(MaxRows).arg(MaxColumns);
}

// ---- CSV ----

bool isUtf8(const QByteArray& bytes)
{
    // Each lead byte must be one UTF-8 allows and be followed by the right number of bytes of the
    // form 10xxxxxx. Bytes 0x80 to 0xC1 and 0xF5 to 0xFF fail at once when they appear as a lead
    // byte.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    for (qint64 i = 0; i < n;) {
        const uchar c = p[i];
        int more = 0;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        // A sequence that would run past the end fails. For example, with n = 2 and a lead byte at
        // i = 0 that needs two more bytes, 0 + 2 >= 2.
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// Windows-1251, the code page a Russian Excel saves CSV in: the upper half of the byte range.
QString fromWindows1251(const QByteArray& bytes)
{
    // Bytes below 0x80 pass unchanged, bytes 0x80 to 0xBF go through this table, and bytes 0xC0 to
    // 0xFF map in one run from U+0410, so 0xC0 gives U+0410 and 0xFF gives U+044F.
    static const char16_t upper[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    // One byte always gives one character, so the string is sized once and filled through a
    // pointer.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        *out++ = c < 0x80 ? QChar(c) : c < 0xC0 ? QChar(upper[c - 0x80]) : QChar(char16_t(0x0410 + c - 0xC0));
    }
    return text;
}

QString normalName(const QString& text)
{
    // Header names are compared in this form: spaces removed, lower case, trailing dots cut and ё
    // read as е. For example, «№ Дела.» gives «№дела».
    QString name;
    for (const QChar c : text) {
        if (!c.isSpace())
            name.append(c.toLower());
    }
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    name.replace(QChar(0x0451), QChar(0x0435)); // ё as е
    return name;
}

bool namesKeyColumn(const QString& cell)
{
    const QString name = normalName(cell);
    // Only the Delo and Number columns can mark a row as the header.
    return !name.isEmpty()
        && (UnitColumnNames(UnitColumn::Delo).contains(name) || UnitColumnNames(UnitColumn::Number).contains(name));
}

// The delimiter of the header line: the one of ; , tab it holds most of (; first when equal).
QChar csvDelimiter(const QString& text)
{
    // Lines are cut at \n without regard to quotes. The header is the first line whose normalized
    // text holds «дело» or «п/п»; if there is none, the first line of the text is used.
    int start = 0;
    QString first;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = int(text.size());
        const QString line = text.mid(start, end - start);
        if (first.isNull())
            first = line;
        const QString lower = normalName(line);
        if (lower.contains(QStringLiteral("дело")) || lower.contains(QStringLiteral("п/п"))) {
            first = line;
            break;
        }
        start = end + 1;
    }
    // Only a strictly larger count replaces the current choice, so on a tie ; wins over tab and
    // tab wins over comma.
    QChar best = QLatin1Char(';');
    int most = int(first.count(best));
    for (const QChar c : {QLatin1Char('\t'), QLatin1Char(',')}) {
        if (int(first.count(c)) > most) {
            most = int(first.count(c));
            best = c;
        }
    }
    return best;
}

bool parseCsv(const QString& text, TableCells* cells, QString* error)
{
    // The delimiter is guessed once from the header line and then used for the whole text.
    const QChar delimiter = csvDelimiter(text);
    QStringList row;
    QString cell;
    bool quoted = false;
    bool rowHasText = false;
    // number counts records, not physical lines. A line break inside quotes stays in the cell and
    // does not advance it. Blank records are dropped but still counted, so each kept row keeps its
    // record number.
    int number = 1;
    auto endRow = [&] {
        row.append(cell);
        cell.clear();
        // A record with nothing but spaces is dropped, and the limits apply only to records that
        // are kept.
        if (rowHasText) {
            if (row.size() > MaxColumns || cells->rows.size() >= MaxRows)
                return false;
            cells->rows.append({number, row});
        }
        row.clear();
        rowHasText = false;
        ++number;
        return true;
    };
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    cell.append(c);
                    ++i;
                } else {
                    // After the closing quote the cell stays open, so any characters before the
                    // next delimiter are appended: "ab"c gives abc.
                    quoted = false;
                }
            } else {
                cell.append(c);
            }
            continue;
        }
        // A quote opens quoting only at the start of a cell; anywhere else it is kept as a plain
        // character. Opening a quote marks the row as holding text, so a row of empty quoted cells
        // is kept.
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
            rowHasText = true;
        } else if (c == delimiter) {
            row.append(cell);
            cell.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF counts as a single break, and a lone CR or a lone LF each ends a record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (!endRow()) {
                *error = tooManyRows();
                return false;
            }
        } else {
            cell.append(c);
            if (!c.isSpace())
                rowHasText = true;
        }
    }
    // An unclosed quote is reported at the record where it started and at the column of the cell
    // it opened.
    if (quoted) {
        *error = QStringLiteral("%1: кавычка не закрыта до конца файла.").arg(TablePlace(number, int(row.size())));
        return false;
    }
    // The last record is kept even without a final line break. A text that ends in a break has an
    // empty cell and row here, so nothing is added.
    if (!cell.isEmpty() || !row.isEmpty()) {
        if (!endRow()) {
            *error = tooManyRows();
            return false;
        }
    }
    return true;
}

// ---- spreadsheets ----

// Adds a cell at `column` (0-based) to `row`, filling the gap with empty cells.
bool putCell(QStringList& row, int column, const QString& text)
{
    // Cells are appended in column order, so callers must not pass a column below row.size(). A
    // column at or past MaxColumns fails instead of padding.
    if (column >= MaxColumns)
        return false;
    while (row.size() < column)
        row.append(QString());
    row.append(text);
    return true;
}

bool hasText(const QStringList& row)
{
    // A row counts as having text only if some cell holds more than whitespace.
    return std::any_of(row.cbegin(), row.cend(), [](const QString& c) { return !c.trimmed().isEmpty(); });
}

QString xmlProblem(const QXmlStreamReader& xml, const QString& part)
{
    return QStringLiteral("Часть «%1» таблицы не читается: %2 (строка %3).").arg(part, xml.errorString()).arg(xml.lineNumber());
}

// A number as the sheet shows it: 12 not 12.0, 0.3 not 0.30000000000000004.
QString numberText(const QString& stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok)
        return stored;
    // Fifteen significant digits drop the binary noise of a double, so "0.30000000000000004" shows
    // as 0.3. Text that is not a number is returned unchanged.
    return QString::number(value, 'g', 15);
}

// "BC12" -> 54 (0-based column of the reference), -1 when there is none.
int columnOfReference(const QString& ref)
{
    // Letters are read in base 26 with A as 1: BC is 2·26 + 3 = 55, which is 54 when counted from
    // 0. Four or more letters, or none at all, gives -1, and the caller then uses the next free
    // column.
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const ushort u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        column = column * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

// The text of the element the reader is on, its runs together, without phonetic hints.
QString xlsxText(QXmlStreamReader& xml)
{
    // Must be called while on the start element. depth tracks nested elements so that only the
    // matching end at depth 0 stops the read, and skip leaves out any text inside rPh elements at
    // any depth.
    QString text;
    const QString endName = xml.name().toString();
    int depth = 0;
    int skip = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++skip;
        } else if (xml.isEndElement()) {
            if (depth == 0 && xml.name() == endName)
                break;
            if (xml.name() == QLatin1String("rPh"))
                --skip;
            --depth;
        } else if (xml.isCharacters() && skip == 0) {
            text += xml.text();
        }
    }
    return text;
}

bool readPart(const ZipArchive& zip, const QString& name, QByteArray* bytes, QString* error)
{
    QString reason;
    if (zip.read(name, bytes, &reason))
        return true;
    *error = QStringLiteral("Таблица не читается: %1.").arg(reason);
    return false;
}

// The path in the container of the workbook's first sheet.
QString firstXlsxSheet(const ZipArchive& zip)
{
    QByteArray bytes;
    QString error;
    QString id;
    // Errors while reading the workbook or its relationships are not reported; any gap falls back
    // to sheet1.xml.
    if (zip.read(QStringLiteral("xl/workbook.xml"), &bytes, &error)) {
        QXmlStreamReader xml(bytes);
        // Reading stops at the first sheet element that carries an attribute whose local name is
        // id.
        while (!xml.atEnd() && id.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.name() == QLatin1String("id"))
                        id = a.value().toString();
                }
            }
        }
    }
    if (!id.isEmpty() && zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &bytes, &error)) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")
                && xml.attributes().value(QLatin1String("Id")) == id) {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                // A target with a leading slash is a path from the archive's root; any other
                // target is relative to xl/. The target is used only if the archive holds it.
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                if (zip.contains(target))
                    return target;
            }
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

bool parseXlsx(const ZipArchive& zip, TableCells* cells, QString* error)
{
    QStringList shared;
    // Shared strings are optional, but when the part exists, any read or XML error in it fails the
    // whole table.
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        QByteArray bytes;
        if (!readPart(zip, QStringLiteral("xl/sharedStrings.xml"), &bytes, error))
            return false;
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            // Each si element is one shared string, and its index is its position in order of
            // appearance.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared.append(xlsxText(xml));
        }
        if (xml.hasError()) {
            *error = xmlProblem(xml, QStringLiteral("xl/sharedStrings.xml"));
            return false;
        }
    }
    const QString sheet = firstXlsxSheet(zip);
    QByteArray bytes;
    if (!readPart(zip, sheet, &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    TableRow row;
    int nextRow = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a usable r attribute takes the number after the previous row's.
            row = TableRow{ok && r > 0 ? r : nextRow, {}};
            nextRow = row.number + 1;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            // The row is added at its end element, and only when some cell holds text.
            if (hasText(row.cells)) {
                if (cells->rows.size() >= MaxRows) {
                    *error = tooManyRows();
                    return false;
                }
                cells->rows.append(row);
            }
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString type = attributes.value(QLatin1String("t")).toString();
            int column = columnOfReference(attributes.value(QLatin1String("r")).toString());
            // A cell without a usable reference goes into the next free column.
            if (column < 0)
                column = int(row.cells.size());
            QString value, inlineText;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                    inlineText = xlsxText(xml);
            }
            QString text;
            // Type s looks up a shared string by index, inlineStr takes the text of the is
            // element, and str, e and b keep the stored value. Any other type, numbers included,
            // goes through numberText.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= shared.size()) {
                    *error = QStringLiteral("%1: ссылка на несуществующую строку таблицы.").arg(TablePlace(row.number, column));
                    return false;
                }
                text = shared.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("b")) {
                text = value;
            } else {
                text = numberText(value);
            }
            // A cell at a column that is already filled, such as a cell out of order, is an error.
            // A gap before the cell is padded with empty cells.
            if (column < row.cells.size() || !putCell(row.cells, column, text)) {
                *error = column < row.cells.size()
                    ? QStringLiteral("%1: ячейка встречается дважды.").arg(TablePlace(row.number, column))
                    : tooManyRows();
                return false;
            }
        }
    }
    // A malformed sheet part fails the whole table, even after rows were collected.
    if (xml.hasError()) {
        *error = xmlProblem(xml, sheet);
        return false;
    }
    return true;
}

// The text a cell of an .ods sheet shows: its paragraphs, one a line.
QString odsCellText(QXmlStreamReader& xml)
{
    // Each p or h after the first starts a new line. text:s adds the number of spaces given in
    // text:c, held between 1 and 1000. An annotation is skipped whole.
    QString text;
    int paragraphs = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString();
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                if (paragraphs++ > 0)
                    text += QLatin1Char('\n');
            } else if (name == QLatin1String("s")) {
                const int count = qBound(1, xml.attributes().value(QLatin1String("text:c")).toInt(), 1000);
                text += QString(count, QLatin1Char(' '));
            } else if (name == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (name == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            } else if (name == QLatin1String("annotation")) {
                xml.skipCurrentElement();
                // skipCurrentElement consumes the annotation's end element, so the depth raised
                // for its start is taken back here.
                --depth;
            }
        } else if (xml.isEndElement()) {
            // The end element at depth 0 is the cell's own end, which finishes the read.
            if (depth == 0)
                break;
            --depth;
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
    }
    return text;
}

bool parseOds(const ZipArchive& zip, TableCells* cells, QString* error)
{
    QByteArray bytes;
    if (!readPart(zip, QStringLiteral("content.xml"), &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    // tables counts table start elements, and reading stops at the end of the first table or the
    // start of a second one.
    int tables = 0;
    int rowNumber = 0;
    TableRow row;
    int rowRepeat = 1;
    int column = 0;
    while (!xml.atEnd() && tables < 2) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table")) {
            ++tables;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table")) {
            break; // the first sheet only
        } else if (tables == 1 && xml.isStartElement() && xml.name() == QLatin1String("table-row")) {
            // A row repeated N times is kept N times with consecutive numbers when it has text. An
            // empty repeated row only advances rowNumber, so millions of blank rows are counted
            // and not stored.
            rowRepeat = qMax(1, xml.attributes().value(QLatin1String("table:number-rows-repeated")).toInt());
            row = TableRow{rowNumber + 1, {}};
            column = 0;
        } else if (tables == 1 && xml.isEndElement() && xml.name() == QLatin1String("table-row")) {
            if (hasText(row.cells)) {
                for (int k = 0; k < rowRepeat; ++k) {
                    if (cells->rows.size() >= MaxRows) {
                        *error = tooManyRows();
                        return false;
                    }
                    cells->rows.append(row);
                    row.number++;
                }
            }
            rowNumber += rowRepeat;
        } else if (tables == 1 && xml.isStartElement()
                   && (xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell"))) {
            // An empty cell repeated any number of times only moves the column forward. A cell
            // with text is written at every repeated column and fails past MaxColumns.
            const int repeat = qMax(1, xml.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
            const QString text = odsCellText(xml);
            if (!text.trimmed().isEmpty()) {
                for (int k = 0; k < repeat; ++k) {
                    if (!putCell(row.cells, column + k, text)) {
                        *error = tooManyRows();
                        return false;
                    }
                }
            }
            // The step is capped at MaxColumns + 1, so a huge repeat count cannot overflow column,
            // and any later cell with text then fails in putCell.
            column += qMin(repeat, MaxColumns + 1);
        }
    }
    if (xml.hasError()) {
        *error = xmlProblem(xml, QStringLiteral("content.xml"));
        return false;
    }
    return true;
}

QString notATable()
{
    return QStringLiteral("Файл не таблица дел: ожидается CSV (UTF-8 или Windows-1251), .xlsx или .ods.");
}

QString columnLetters(int column)
{
    QString letters;
    // This is the inverse of columnOfReference, with letters counted from A as 1 and no zero
    // digit. Column 54 gives c = 55 and the letter C, then c = 2 and the letter B, so BC.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(ushort('A' + (c - 1) % 26)));
    return letters;
}

} // namespace

QString TablePlace(int row, int column, const QString& header)
{
    // The column is shown as letters, so TablePlace(12, 54) gives «Строка 12, столбец BC».
    QString place = QStringLiteral("Строка %1, столбец %2").arg(row).arg(columnLetters(column));
    if (!header.isEmpty())
        place += QStringLiteral(" «%1»").arg(header);
    return place;
}

bool ParseTableCells(const QByteArray& bytes, TableCells* cells, QString* error)
{
    // cells is emptied first, so a failed parse leaves no rows behind.
    cells->rows.clear();
    if (bytes.size() > MaxTableFileBytes) {
        *error = tooLarge();
        return false;
    }
    // A file with this signature is refused with the message below instead of being read as text.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *error = QStringLiteral("Это таблица старого формата Excel (.xls), её программа не читает. Сохраните её"
                                " в Excel или LibreOffice как .xlsx, .ods или .csv и откройте снова.");
        return false;
    }
    // A zip container is read as a workbook if it holds xl/workbook.xml, as an .ods if it holds
    // content.xml, and otherwise is not a table. The workbook check comes first.
    if (bytes.startsWith("PK\x03\x04")) {
        ZipArchive zip;
        QString reason;
        if (!zip.open(bytes, &reason)) {
            *error = QStringLiteral("Таблица не читается: %1.").arg(reason);
            return false;
        }
        if (zip.contains(QStringLiteral("xl/workbook.xml")))
            return parseXlsx(zip, cells, error);
        if (zip.contains(QStringLiteral("content.xml")))
            return parseOds(zip, cells, error);
        *error = notATable();
        return false;
    }
    // A NUL byte marks the file as binary; Windows-1251 decoding would otherwise accept it.
    if (bytes.contains('\0')) {
        *error = notATable();
        return false;
    }
    QString text;
    // A UTF-8 byte-order mark is dropped. Without one, text that is valid UTF-8 (plain ASCII
    // included) is read as UTF-8, and anything else as Windows-1251, which maps every byte.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    else if (isUtf8(bytes))
        text = QString::fromUtf8(bytes);
    else
        text = fromWindows1251(bytes);
    return parseCsv(text, cells, error);
}

bool ReadTableCells(const QString& path, TableCells* cells, QString* error)
{
    const QFileInfo info(path);
    // A symbolic link is refused even when it points at a regular file.
    if (info.isSymLink() || !info.isFile()) {
        *error = QStringLiteral("Таблица «%1» не найдена или не обычный файл.").arg(path);
        return false;
    }
    if (info.size() > MaxTableFileBytes) {
        *error = tooLarge();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Таблица «%1» не открывается: %2.").arg(path, file.errorString());
        return false;
    }
    // One byte over the limit is read, so a file that has grown since the size check still fails
    // in ParseTableCells.
    const QByteArray bytes = file.read(MaxTableFileBytes + 1);
    return ParseTableCells(bytes, cells, error);
}

QStringList UnitColumnNames(UnitColumn column)
{
    // Names are in normalName form (lower case, no spaces, no trailing dots, е for ё) so that they
    // match header cells after normalName. Count is not a column and gets no names.
    switch (column) {
    case UnitColumn::Number:
        return {QStringLiteral("№п/п"), QStringLiteral("№№п/п"), QStringLiteral("п/п"), QStringLiteral("номерп/п")};
    case UnitColumn::Fond:
        return {QStringLiteral("фонд"), QStringLiteral("№фонда"), QStringLiteral("номерфонда")};
    case UnitColumn::Opic:
        return {QStringLiteral("опись"), QStringLiteral("№описи"), QStringLiteral("номеописи"), QStringLiteral("номеровписи")};
    case UnitColumn::Delo:
        return {QStringLiteral("дело"), QStringLiteral("№дела"), QStringLiteral("номердела"), QStringLiteral("№ед.хр"),
                QStringLiteral("ед.хр")};
    case UnitColumn::Title:
        return {QStringLiteral("заголовок"), QStringLiteral("заголовокдела")};
    case UnitColumn::First:
        return {QStringLiteral("лист"), QStringLiteral("слиста"), QStringLiteral("первыйлист")};
    case UnitColumn::Last:
        return {QStringLiteral("по"), QStringLiteral("полист"), QStringLiteral("последнийлист")};
    case UnitColumn::Missing:
        return {QStringLiteral("пропущенные"), QStringLiteral("пропущенныелисты")};
    case UnitColumn::Lettered:
        return {QStringLiteral("литерные"), QStringLiteral("литерныелисты")};
    case UnitColumn::Reverse:
        return {QStringLiteral("оборотные"), QStringLiteral("оборотныелисты")};
    case UnitColumn::Folder:
        return {QStringLiteral("папка"), QStringLiteral("папкасканов")};
    case UnitColumn::SheetCount:
        return {QStringLiteral("количестволистов"), QStringLiteral("кол-волистов"), QStringLiteral("числолистов")};
    case UnitColumn::Count:
        break;
    }
    return {};
}

namespace {

bool isColumnNumbers(const QStringList& cells)
{
    // True for a row such as 1, 2, 3 under the header: each filled cell equals its own 1-based
    // column, and at least two cells are filled, so 1, empty, 3 counts as well.
    int filled = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const QString c = cells.at(i).trimmed();
        if (c.isEmpty())
            continue;
        if (c != QString::number(i + 1))
            return false;
        ++filled;
    }
    return filled >= 2;
}

QStringList listElements(const QString& typed)
{
    // A SheetListError thrown by Convertpasslist reaches the caller.
    return Convertpasslist(typed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

bool UnitTableOfCells(const TableCells& cells, UnitTable* table, QString* error)
{
    *table = UnitTable();
    // Every unit column starts at -1, which `has` treats as a column the table lacks.
    table->columns = QVector<int>(int(UnitColumn::Count), -1);
    int header = -1;
    // The header is the first row with a cell that names the Delo or Number column; rows above it
    // are ignored.
    for (int i = 0; i < cells.rows.size() && header < 0; ++i) {
        for (const QString& cell : cells.rows.at(i).cells) {
            if (namesKeyColumn(cell)) {
                header = i;
                break;
            }
        }
    }
    if (header < 0) {
        *error = QStringLiteral("В таблице нет столбца «Дело» или «№ п/п»: ни одна строка не названа как заголовок"
                                " таблицы дел. Ничего не переименовано.");
        return false;
    }
    const TableRow& head = cells.rows.at(header);
    table->headerRow = head.number;
    QStringList headers;
    int width = 0;
    // Each header cell fills at most one unit column, and when a column name appears twice, the
    // first cell keeps it. width ends one past the last named header cell and limits the cells a
    // unit row may fill.
    for (int c = 0; c < head.cells.size(); ++c) {
        const QString name = normalName(head.cells.at(c));
        headers.append(head.cells.at(c).trimmed());
        if (name.isEmpty())
            continue;
        width = c + 1;
        for (int k = 0; k < int(UnitColumn::Count); ++k) {
            if (table->columns[k] < 0 && UnitColumnNames(UnitColumn(k)).contains(name)) {
                table->columns[k] = c;
                break;
            }
        }
    }
    const bool hasDelo = table->has(UnitColumn::Delo);
    // The key column is Delo when the header has one and Number otherwise; the header search
    // ensures one of them exists.
    const int key = table->columns.at(int(hasDelo ? UnitColumn::Delo : UnitColumn::Number));
    QHash<QString, int> seen;
    for (int i = header + 1; i < cells.rows.size(); ++i) {
        const TableRow& source = cells.rows.at(i);
        if (!hasText(source.cells))
            continue;
        // A row directly under the header that only numbers the columns is skipped.
        if (i == header + 1 && isColumnNumbers(source.cells))
            continue;
        UnitRow row;
        row.row = source.number;
        for (int k = 0; k < int(UnitColumn::Count); ++k) {
            const int c = table->columns.at(k);
            row.values.append(c >= 0 ? source.cells.value(c).trimmed() : QString());
        }
        // Without a Delo column, the Delo value is copied from Number, so Delo is filled for the
        // duplicate key and for UnitFields.
        if (!hasDelo)
            row.values[int(UnitColumn::Delo)] = row.value(UnitColumn::Number);
        auto fault = [&row](const QString& problem) {
            row.kind = UnitRow::Faulty;
            row.problem = problem;
        };
        // A unit number starts with a digit ("45", "45а"): "Раздел 2. …" or "Итого" in the
        // number's column is a heading too.
        const QString number = source.cells.value(key).trimmed();
        // A row whose key cell is empty or does not start with a digit becomes a heading made of
        // all its non-empty cells joined by spaces, and it is not checked any further.
        if (number.isEmpty() || !number.at(0).isDigit()) {
            row.kind = UnitRow::Heading;
            QStringList texts;
            for (const QString& c : source.cells) {
                if (!c.trimmed().isEmpty())
                    texts.append(c.trimmed());
            }
            row.heading = texts.join(QLatin1Char(' '));
            table->rows.append(row);
            continue;
        }
        // Any text past the header's width faults the row, and only the first such cell is
        // reported.
        for (int c = width; c < source.cells.size() && row.kind == UnitRow::Unit; ++c) {
            if (!source.cells.at(c).trimmed().isEmpty())
                fault(QStringLiteral("%1: в строке больше ячеек, чем столбцов в заголовке (строка %2).")
                          .arg(TablePlace(row.row, c))
                          .arg(table->headerRow));
        }
        // Only the first fault is kept, because each later check runs only while the row is still
        // a unit.
        for (const UnitColumn list : {UnitColumn::Missing, UnitColumn::Lettered, UnitColumn::Reverse}) {
            if (row.kind != UnitRow::Unit || !table->has(list))
                continue;
            // Convertpasslist is called here only to see whether it throws, and its result is
            // dropped.
            try {
                Convertpasslist(row.value(list));
            } catch (const SheetListError& e) {
                const int c = table->columns.at(int(list));
                fault(QStringLiteral("%1: «%2» — не список листов (%3).")
                          .arg(TablePlace(row.row, c, headers.value(c)), row.value(list), e.message()));
            }
        }
        if (row.kind == UnitRow::Unit && table->has(UnitColumn::SheetCount) && !row.value(UnitColumn::SheetCount).isEmpty()) {
            int count = 0;
            // An empty count cell is allowed, but a filled one must be a whole number of zero or
            // more.
            if (!ReadWholeNumber(row.value(UnitColumn::SheetCount), &count) || count < 0) {
                const int c = table->columns.at(int(UnitColumn::SheetCount));
                fault(QStringLiteral("%1: «%2» — не число листов.")
                          .arg(TablePlace(row.row, c, headers.value(c)), row.value(UnitColumn::SheetCount)));
            }
        }
        // Fond, opis and delo are joined with the unit separator character, so 1 + 23 and 12 + 3
        // give different keys.
        const QString unitKey = row.value(UnitColumn::Fond) + QLatin1Char('\x1f') + row.value(UnitColumn::Opic)
            + QLatin1Char('\x1f') + row.value(UnitColumn::Delo);
        // Only rows that passed every check enter seen, so a duplicate is reported against the
        // first valid row with the same key.
        if (row.kind == UnitRow::Unit) {
            const auto earlier = seen.constFind(unitKey);
            if (earlier != seen.constEnd())
                fault(QStringLiteral("%1: дело «%2» уже есть в таблице (строка %3).")
                          .arg(TablePlace(row.row, key, headers.value(key)), row.value(UnitColumn::Delo))
                          .arg(*earlier));
            else
                seen.insert(unitKey, row.row);
        }
        table->rows.append(row);
    }
    return true;
}

bool ReadUnitTable(const QString& path, UnitTable* table, QString* error)
{
    TableCells cells;
    // Both steps share one error string, and the unit step runs only if the cells were read.
    return ReadTableCells(path, &cells, error) && UnitTableOfCells(cells, table, error);
}

JobFields UnitFields(const UnitTable& table, const UnitRow& row, const JobFields& base)
{
    // base supplies every field the table lacks, while a column present in the table overrides it
    // even when its cell is empty.
    JobFields f = base;
    // A unit of the queue is numbered in the natural order of its own scans.
    f.order.clear();
    f.leftout.clear();
    auto set = [&](UnitColumn column, QString& field) {
        if (table.has(column))
            field = row.value(column);
    };
    auto setList = [&](UnitColumn column, QStringList& field) {
        // A list cell becomes a one-element list holding the cell's whole text.
        if (table.has(column))
            field = QStringList{row.value(column)};
    };
    set(UnitColumn::Fond, f.fond);
    set(UnitColumn::Opic, f.Opic);
    // Delo is always taken from the row, since UnitTableOfCells fills it for every row.
    f.delo = row.value(UnitColumn::Delo);
    set(UnitColumn::First, f.list);
    set(UnitColumn::Last, f.lastlist);
    setList(UnitColumn::Missing, f.passlist);
    setList(UnitColumn::Lettered, f.literalist);
    setList(UnitColumn::Reverse, f.oborotlist);
    // «Папка» names the scans folder; an empty cell (or no column) means <scans folder>/<Дело>.
    const QString folder = row.value(UnitColumn::Folder);
    f.front = !folder.isEmpty() ? folder : base.front + QLatin1Char('/') + row.value(UnitColumn::Delo);
    // «Количество листов» (lettered sheets counted, missing ones not) gives the last sheet where
    // the table has no «по».
    if (!table.has(UnitColumn::Last) && table.has(UnitColumn::SheetCount)) {
        int count = 0;
        // For example, with FirstSheetNumber of list at 1, a count of 10, two missing and one
        // lettered sheet, the last sheet is 1 + 10 − 1 + 2 − 1 = 11. A list that throws leaves its
        // count, and any later one, at zero.
        if (ReadWholeNumber(row.value(UnitColumn::SheetCount), &count) && count > 0) {
            int missing = 0, lettered = 0;
            try {
                missing = int(listElements(JobFields::firstLine(f.passlist)).size());
                lettered = int(listElements(JobFields::firstLine(f.literalist)).size());
            } catch (const SheetListError&) {
            }
            f.lastlist = QString::number(FirstSheetNumber(f.list) + count - 1 + missing - lettered);
        } else {
            f.lastlist.clear();
        }
    }
    return f;
}

void CheckUnitFolders(const UnitTable& table, QVector<UnitRow>& rows, const JobFields& base)
{
    QHash<QString, int> stems;    // unit folder (lower case) -> row
    QHash<QString, int> sources;  // scans folder (lower case) -> row
    // The fault is placed at the Delo column, or at the Number column when the table has no Delo.
    const int delo = table.columns.at(int(table.has(UnitColumn::Delo) ? UnitColumn::Delo : UnitColumn::Number));
    // Only earlier unit rows are compared, so of two clashing rows the later one is marked faulty,
    // and a faulty row enters neither hash.
    for (UnitRow& row : rows) {
        if (row.kind != UnitRow::Unit)
            continue;
        const JobFields f = UnitFields(table, row, base);
        // Stems and scans folders are compared in lower case, with the scans folder passed through
        // cleanPath first, so letter case, ./ parts and doubled slashes do not hide a clash.
        const QString stem = BuildNameStem(f).toLower();
        const QString front = QDir::cleanPath(f.front).toLower();
        QString clash;
        // Three clashes with earlier rows are checked: the same output folder, scans that lie in
        // an earlier unit's output folder, and an output folder where an earlier unit's scans lie.
        if (stems.contains(stem))
            clash = QStringLiteral("дело пишет в папку «%1», как дело строки %2.").arg(BuildNameStem(f)).arg(stems.value(stem));
        else if (stems.contains(front))
            clash = QStringLiteral("сканы дела лежат в папке «%1» дела строки %2.").arg(f.front).arg(stems.value(front));
        else if (sources.contains(stem))
            clash = QStringLiteral("дело пишет в папку «%1», где лежат сканы дела строки %2.").arg(BuildNameStem(f)).arg(sources.value(stem));
        if (!clash.isEmpty()) {
            row.kind = UnitRow::Faulty;
            row.problem = TablePlace(row.row, delo) + QStringLiteral(": ") + clash;
            continue;
        }
        stems.insert(stem, row.row);
        sources.insert(front, row.row);
    }
}
