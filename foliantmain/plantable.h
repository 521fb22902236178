#pragma once
// The plan view `Table`: read-only plain lines, no wrap. Appending thousands of lines is one
// document update, not one relayout per line.
//
// Shown with a plan (showPlan), it also edits the order of the scans: the selected lines move
// up or down (Alt+↑, Alt+↓, drag and drop), before a given place, out of the plan (Del) and
// back; the view then emits orderChanged() and its owner plans anew. Left-out scans follow the
// numbered lines, greyed, without a new name; lines out of the natural order carry a bar.

#include "plan/plan.h"
#include "plan/planorder.h"
#include "plan/planview.h"

#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QSet>
#include <QVector>

class QAction;

// One list of the order as the settings store reaches it: a "lines" property, like a list
// editor's (objects "order" and "leftout" of the plan view: foliant.ini's order_Lines and
// leftout_Lines).
class PlanOrderLines : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines WRITE setLines)
public:
    PlanOrderLines(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }
    QStringList lines() const { return m_lines; }
    void setLines(const QStringList& lines) { m_lines = lines; }
private:
    QStringList m_lines;
};

class PlanTable : public QPlainTextEdit, public PlanView {
    Q_OBJECT
public:
    explicit PlanTable(QWidget* parent = nullptr);
    void clear() override;
    void appendLine(const QString& line) override;
    void appendLines(const QStringList& lines) override;
    int lineCount() const override;
    QString lineText(int index) const override;
    // The line index of the caret, -1 in an empty view.
    int caretLine() const;
    // Marks lines (by index) as flagged, each with its reasons as its hint; an empty map
    // removes the marks. Cleared with the text. Only the lines in sight are ever painted.
    void setLineMarks(const QHash<int, QString>& reasons);
    const QHash<int, QString>& lineMarks() const { return m_marks; }
    // The plan shown is no longer the one the fields make: its lines are greyed under a band
    // that says so, until the plan is shown again.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

    // Shows a plan: its numbered lines, its left-out scans, its certifying sheet. An order set
    // by the operator follows the plan (new scans now named in it).
    void showPlan(const Plan& plan);
    // The operator's order (empty: the natural order), kept in foliant.ini.
    PlanOrder order() const;
    void setOrder(const PlanOrder& order);
    // «Выше», «Ниже», «Поставить перед…», «Исключить из плана», «Вернуть в план», «Исходный
    // порядок», enabled as the selected lines allow.
    QList<QAction*> orderActions() const;
    // The same edits, on the selected lines.
    void moveSelectedUp();
    void moveSelectedDown();
    void putSelectedBefore(int place); // place: 1-based position in the numbering
    // Before the first plan line that shows sheet `label` as the operator reads it on the page
    // («12», «3а», «лз»); an empty label puts them at the end. False when no line shows it.
    bool putSelectedBeforeSheet(const QString& label);
    void leaveSelectedOut();
    void returnSelectedToPlan();
    void restoreNaturalOrder();
    // The order edits have their own undo and redo (Ctrl+Z, Ctrl+Y in the view), several steps
    // deep; setOrder() from outside starts them afresh.
    void undoOrderEdit();
    void redoOrderEdit();
    bool canUndoOrderEdit() const { return !m_undoOrders.isEmpty(); }
    bool canRedoOrderEdit() const { return !m_redoOrders.isEmpty(); }

signals:
    void doubleClicked();
    // The operator changed the order; the view shows the old plan until it is planned anew.
    void orderChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void keepSelectionVisible();
    void updateActions();
    // Selected lines (or the caret's) that are numbered scans, resp. left-out scans.
    QList<int> selectedRows() const;
    QStringList selectedNames(bool leftOut) const;
    PlanOrder shownOrder() const; // every scan of the shown plan named
    void edit(const PlanOrder& changed, const QStringList& keepSelected);
    void applyOrder(const PlanOrder& order);
    void stepOrder(QVector<PlanOrder>& from, QVector<PlanOrder>& to);
    void askPlaceAndPut();
    int rowAt(const QPoint& viewportPos) const;

    bool m_empty = true;      // no line at all (an empty document still has one empty block)
    bool m_appending = false; // our own change of the text
    QHash<int, QString> m_marks;
    bool m_stale = false;

    // The plan shown: rows [0, m_numbered) are numbered scans, the next m_leftOut rows are
    // left-out scans; m_names holds the file names of both.
    int m_numbered = 0;
    int m_leftOut = 0;
    QStringList m_names;
    QStringList m_sheets; // the sheet label of each numbered row
    QSet<int> m_moved;
    QStringList m_reselect; // names to select once the plan is shown again

    PlanOrderLines* m_orderLines;
    PlanOrderLines* m_leftOutLines;
    QAction* m_up;
    QAction* m_down;
    QAction* m_putBefore;
    QAction* m_leaveOut;
    QAction* m_return;
    QAction* m_natural;
    QAction* m_undo;
    QAction* m_redo;
    QVector<PlanOrder> m_undoOrders; // the orders before each edit, the latest last
    QVector<PlanOrder> m_redoOrders;

    // Dragging lines with the mouse.
    QList<int> m_dragRows;
    QPoint m_dragStart;
    bool m_dragging = false;
    bool m_pressWithinSelection = false;
    int m_dropRow = -1;
};
