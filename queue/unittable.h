#pragma once
// A table of units: one row a unit of an inventory, read from a CSV (UTF-8 or Windows-1251), an
// .xlsx or an .ods file. The file is untrusted input: its size is bounded, its format is told by
// its content, and a fault is named by the row and the column where it lies.

#include <QString>
#include <QStringList>
#include <QVector>

struct JobFields;

// A table file larger than this is refused as a whole.
constexpr qint64 MaxTableFileBytes = 20 * 1024 * 1024;

// The cells of a table as the sheet shows them: rows with their numbers in the file (from 1).
struct TableRow {
    int number = 0;
    QStringList cells;
};
struct TableCells {
    QVector<TableRow> rows;
};

// The cells of the first sheet (CSV: of the file); false with a message for the operator when the
// file is no table of an accepted format, is too large or cannot be read.
bool ReadTableCells(const QString& path, TableCells* cells, QString* error);
// The same from bytes already in memory (the format told by the content alone).
bool ParseTableCells(const QByteArray& bytes, TableCells* cells, QString* error);

// The columns a table of units may have.
enum class UnitColumn {
    Number,     // «№ п/п»
    Fond,       // «Фонд»
    Opic,       // «Опись»
    Delo,       // «Дело»
    Title,      // «Заголовок»
    First,      // «Лист»
    Last,       // «по»
    Missing,    // «Пропущенные»
    Lettered,   // «Литерные»
    Reverse,    // «Оборотные»
    Folder,     // «Папка»
    SheetCount, // «Количество листов»
    Count
};
// The header texts that name each column (compared without case, spaces and a trailing dot).
QStringList UnitColumnNames(UnitColumn column);

struct UnitRow {
    enum Kind {
        Unit,    // a unit to prepare and rename
        Heading, // a row without a unit number: a section heading, a total; shown as it is
        Faulty   // a unit row that cannot be used: `problem` says why, naming the row and column
    };
    Kind kind = Unit;
    int row = 0;            // the row's number in the file
    QStringList values;     // by UnitColumn; empty text where the column is absent
    QString heading;        // Heading: the row's text
    QString problem;        // Faulty: the message for the operator

    QString value(UnitColumn column) const { return values.value(int(column)); }
};

struct UnitTable {
    int headerRow = 0;
    QVector<int> columns;   // by UnitColumn: the column's index in the row, -1 when absent
    QVector<UnitRow> rows;  // every row under the header but the column numbers and empty rows

    bool has(UnitColumn column) const { return columns.value(int(column), -1) >= 0; }
};

// The units of a table; false with a message (nothing is to be renamed) when the table itself is
// wrong: no table of an accepted format, too large, neither a «Дело» nor a «№ п/п» column.
bool ReadUnitTable(const QString& path, UnitTable* table, QString* error);
bool UnitTableOfCells(const TableCells& cells, UnitTable* table, QString* error);

// The job fields of one unit: `base` (foliant.ini and the command line) with every column that the
// table has set from the row. Without «Папка» the scans are in `<base.front>/<Дело>`.
JobFields UnitFields(const UnitTable& table, const UnitRow& row, const JobFields& base);

// Marks as Faulty the rows that would write into another unit's folder: two units of one name
// stem, or a unit whose scans folder is another's unit folder. The first of two stays a unit.
void CheckUnitFolders(const UnitTable& table, QVector<UnitRow>& rows, const JobFields& base);

// "Строка 14, столбец D «Литерные»: …": where a fault of the table lies.
QString TablePlace(int row, int column, const QString& header = QString());
