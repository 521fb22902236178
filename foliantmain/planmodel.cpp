/*
 * Backs the plan view as a flat list model. Rows run in the order lineText uses: numbered entries,
 * left-out scans, certificate lines, then extra lines appended afterwards. Two caches, a
 * scan-name-to-row hash and the list of numbered scan names, are rebuilt lazily and are cleared or
 * kept in step on every change. Marks map rows to reasons and feed the flag, tooltip and
 * background roles. Dragging carries numbered scans' file names under a private MIME type, and
 * moveRows reorders the scans while each place keeps its name.
 */
#include "foliantmain/planmodel.h"

#include "plan/planorder.h"

#include <QApplication>
#include <QFont>
#include <QMimeData>
#include <QPalette>
#include <QStringBuilder>

#include <algorithm>

namespace {

// Appends the left-out note to the source text, which stands as given.
QString LeftOutLine(const QString& source)
{
    return source % QStringLiteral("   — исключён из плана, остаётся на месте");
}

} // namespace

QString PlanModel::linesMimeType()
{
    // The only type mimeTypes() lists, so drags and drops of plan lines use this type alone.
    return QStringLiteral("application/x-foliant-plan-lines");
}

PlanModel::PlanModel(QObject* parent) : QAbstractListModel(parent) {}

void PlanModel::setPlan(const Plan& plan)
{
    // A new plan can put scans on other rows, so the name-to-row index is always dropped.
    m_rowOfName.clear();
    // The names stay when the plan numbers the scans as the lines stand (an order edit moved them).
    bool sameNames = m_numberedNames.size() == plan.entries.size();
    // The cache survives only when every row's scan name matches in count and order, as after
    // moveRows rotated both alike; a single mismatch clears it.
    for (int row = 0; sameNames && row < plan.entries.size(); ++row)
        sameNames = ScanFileNameView(plan.entries.at(row).source) == m_numberedNames.at(row);
    if (!sameNames)
        m_numberedNames.clear();
    const int rows = plan.viewLineCount() + int(plan.leftOut.size());
    // Same row count, no extra lines and at least one row: a dataChanged is sent instead of a
    // reset, and the marks are kept; a reset also drops the extra lines and the marks.
    if (m_extra.isEmpty() && rows == rowCount() && rows > 0) {
        m_plan = plan;
        emit dataChanged(index(0), index(rows - 1));
        return;
    }
    beginResetModel();
    m_plan = plan;
    m_extra.clear();
    m_marks.clear();
    endResetModel();
}

void PlanModel::clear()
{
    beginResetModel();
    m_plan.clear();
    m_extra.clear();
    m_marks.clear();
    m_rowOfName.clear();
    m_numberedNames.clear();
    endResetModel();
}

void PlanModel::appendLines(const QStringList& lines)
{
    // Returns early because an empty insert would give beginInsertRows a last row before its
    // first.
    if (lines.isEmpty())
        return;
    // Extra lines always go after every plan row.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + int(lines.size()) - 1);
    m_extra.append(lines);
    endInsertRows();
}

int PlanModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : planRows() + int(m_extra.size());
}

QString PlanModel::lineText(int row) const
{
    const int numbered = this->numbered();
    if (row < 0)
        return QString();
    if (row < numbered)
        return m_plan.entries.at(row).line();
    row -= numbered;
    if (row < leftOut())
        return LeftOutLine(m_plan.leftOut.at(row));
    row -= leftOut();
    // Certificate lines follow the left-out ones; past them, value() gives an empty string for any
    // row beyond the extra lines.
    if (row < m_plan.certificate.size())
        return m_plan.certificate.at(row);
    return m_extra.value(row - int(m_plan.certificate.size()));
}

QString PlanModel::scanName(int row) const
{
    if (isNumbered(row))
        return ScanFileName(m_plan.entries.at(row).source);
    // Left-out scans are indexed from the first row after the numbered ones.
    if (isLeftOut(row))
        return ScanFileName(m_plan.leftOut.at(row - numbered()));
    return QString();
}

int PlanModel::rowOfScan(const QString& name) const
{
    // Built on the first lookup after a clear; with duplicate names the later row overwrites the
    // earlier, and an unknown name gives -1.
    if (m_rowOfName.isEmpty()) {
        const int scans = numbered() + leftOut();
        m_rowOfName.reserve(scans);
        for (int row = 0; row < scans; ++row)
            m_rowOfName.insert(scanName(row), row);
    }
    return m_rowOfName.value(name, -1);
}

QStringList PlanModel::numberedNames() const
{
    // Size is the only check, because setPlan and moveRows keep the cache in step or clear it.
    if (m_numberedNames.size() != numbered()) {
        m_numberedNames.clear();
        m_numberedNames.reserve(numbered());
        for (const PlanEntry& entry : m_plan.entries)
            m_numberedNames.append(ScanFileName(entry.source));
    }
    return m_numberedNames;
}

QStringList PlanModel::leftOutNames() const
{
    QStringList names;
    names.reserve(leftOut());
    for (const QString& source : m_plan.leftOut)
        names.append(ScanFileName(source));
    return names;
}

void PlanModel::setMarks(const QHash<int, QString>& reasons)
{
    // Nothing to set and nothing to remove: no repaint.
    if (reasons.isEmpty() && m_marks.isEmpty())
        return;
    m_marks = reasons;
    // Painted with the lines in sight: marking never lays out the whole view.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {FlaggedRole, Qt::ToolTipRole, Qt::BackgroundRole});
}

QVariant PlanModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return lineText(row);
    case FlaggedRole:
        return m_marks.contains(row);
    case MovedRole:
        // Only numbered rows can be moved; the other rows never report it.
        return isNumbered(row) && m_plan.entries.at(row).moved;
    case LeftOutRole:
        return isLeftOut(row);
    case Qt::FontRole:
        if (isLeftOut(row)) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return QVariant();
    case Qt::ToolTipRole: {
        // A flagged, moved or left-out line gives its reasons as its hint.
        QStringList hint;
        // Reasons come in this order: the mark's reason, then moved, then left out, each on its
        // own line.
        const auto it = m_marks.constFind(row);
        if (it != m_marks.cend())
            hint.append(it.value());
        if (isNumbered(row) && m_plan.entries.at(row).moved)
            hint.append(QStringLiteral("Скан переставлен: его место не то, что в естественном порядке файлов."));
        if (isLeftOut(row))
            hint.append(QStringLiteral("Скан исключён из плана: он не получит нового имени и останется "
                                       "в папке исходных файлов («Вернуть в план» — в меню)."));
        // A null value when there is no reason, so the line shows no tooltip.
        return hint.isEmpty() ? QVariant() : QVariant(hint.join(QLatin1Char('\n')));
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags PlanModel::flags(const QModelIndex& index) const
{
    // The invalid index is the root, so drops land between rows and never onto one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled; // lines are dropped between lines, never onto one
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only numbered scans can be dragged; left-out, certificate and extra lines cannot.
    if (isNumbered(index.row()))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList PlanModel::mimeTypes() const
{
    return {linesMimeType()};
}

QMimeData* PlanModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // Selected rows other than numbered ones are skipped, and the rest are sorted so the names
        // go in row order whatever the selection order was.
        if (isNumbered(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (int row : rows)
        names.append(scanName(row));
    auto* data = new QMimeData;
    data->setData(linesMimeType(), names.join(QLatin1Char('\n')).toUtf8());
    return data;
}

bool PlanModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                         const QModelIndex& destinationParent, int destinationChild)
{
    const int numbered = this->numbered();
    // Rejects moves outside the numbered rows and moves that change nothing: for sourceRow 2 and
    // count 3, destinations 2 to 5 are refused.
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0
        || sourceRow + count > numbered || destinationChild < 0 || destinationChild > numbered
        || (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(), destinationChild))
        return false;
    // The scans move; the names, sheets and sides stay with the places: numbered anew, a place
    // keeps its name as long as the numbering keeps its length.
    QVector<PlanEntry>& entries = m_plan.entries;
    // Only rows from..to-1 change. Moving rows 5 and 6 to 1 gives from 1 and to 7, and the
    // rotation orders the copied scans 5,6,1,2,3,4; moving rows 1 and 2 to 6 gives 3,4,5,1,2.
    const int from = qMin(sourceRow, destinationChild);
    const int to = qMax(sourceRow + count, destinationChild);
    QVector<PlanEntry> scans(entries.cbegin() + from, entries.cbegin() + to);
    const auto first = scans.begin() + (sourceRow - from);
    if (destinationChild < sourceRow)
        std::rotate(scans.begin(), first, first + count);
    else
        std::rotate(first, first + count, scans.end());
    for (int i = from; i < to; ++i) {
        // Each place i takes the scan that now belongs there, together with the entry that held
        // place i before.
        entries[i] = ScanAtPlace(std::move(scans[i - from]), entries[i]);
    }
    // The cached names are rotated the same way, so setPlan's name check still matches after an
    // order edit.
    if (m_numberedNames.size() == numbered) {
        const auto names = m_numberedNames.begin();
        if (destinationChild < sourceRow)
            std::rotate(names + destinationChild, names + sourceRow, names + sourceRow + count);
        else
            std::rotate(names + sourceRow, names + sourceRow + count, names + destinationChild);
    }
    // Scans changed rows, so the name-to-row index is rebuilt on its next use.
    m_rowOfName.clear();
    endMoveRows();
    return true;
}
