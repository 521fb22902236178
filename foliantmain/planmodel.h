#pragma once
// The lines of the plan view as a list model over the plan itself: its numbered lines ("old path
// <=> new name"), the scans left out of the plan, the certifying-sheet block, and any lines shown
// without a plan (appendLines). Nothing is copied out of the plan per line: a line's text is made
// when the view asks for it, for the lines in sight.

#include "plan/plan.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

class PlanModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        FlaggedRole = Qt::UserRole + 1, // bool: the checks flagged the line
        MovedRole,                      // bool: placed out of the natural order
        LeftOutRole,                    // bool: a scan left out of the plan
    };
    // The MIME type of plan lines dragged within the view: their file names, one a line.
    static QString linesMimeType();

    explicit PlanModel(QObject* parent = nullptr);

    // Shows `plan`. When it has as many lines as the plan shown, its lines are changed in place
    // (the view keeps its place, nothing is laid out again); otherwise the model is reset.
    void setPlan(const Plan& plan);
    const Plan& plan() const { return m_plan; }
    void clear();
    // Lines shown after the plan's, without a plan of their own.
    void appendLines(const QStringList& lines);

    // Rows [0, numbered()) are the plan's numbered lines, the next leftOut() rows its left-out scans.
    int numbered() const { return int(m_plan.entries.size()); }
    int leftOut() const { return int(m_plan.leftOut.size()); }
    bool isNumbered(int row) const { return row >= 0 && row < numbered(); }
    bool isLeftOut(int row) const { return row >= numbered() && row < numbered() + leftOut(); }
    QString lineText(int row) const;
    // The file name of the scan of a numbered or left-out row, empty for other rows.
    QString scanName(int row) const;
    // The row of the scan with file name `name`, -1 when none.
    int rowOfScan(const QString& name) const;
    // The order the rows show: the numbered scans, then the left-out ones.
    QStringList numberedNames() const;
    QStringList leftOutNames() const;

    // The lines the checks flagged, each with its reasons.
    void setMarks(const QHash<int, QString>& reasons);
    const QHash<int, QString>& marks() const { return m_marks; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Moves the scans of numbered lines among the numbered lines; each place keeps its new name
    // (what numbering the moved order anew gives them). The view's selection stays on them.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

private:
    int planRows() const { return m_plan.viewLineCount() + leftOut(); }
    Plan m_plan;
    QStringList m_extra;
    QHash<int, QString> m_marks;
    // Made when first asked for, dropped with any change.
    mutable QHash<QString, int> m_rowOfName;
    mutable QStringList m_numberedNames;
};
