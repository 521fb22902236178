#pragma once
// The plan view `Table`: the lines of the plan (PlanModel) in a list of one line height, read-only;
// only the lines in sight are ever laid out or painted.
//
// Shown with a plan (showPlan), it also edits the order of the scans: the selected lines move
// up or down (Alt+↑, Alt+↓, drag and drop), before a given place, out of the plan (Del) and
// back; the view then emits orderChanged() and its owner numbers the plan anew. Left-out scans
// follow the numbered lines, greyed, without a new name; lines out of the natural order carry a
// bar; flagged lines are shaded, the current line framed.

#include "foliantmain/planmodel.h"
#include "plan/plan.h"
#include "plan/planorder.h"

#include <QHash>
#include <QList>
#include <QListView>
#include <QVector>

class QAction;
class QMenu;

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

class PlanTable : public QListView {
    Q_OBJECT
public:
    explicit PlanTable(QWidget* parent = nullptr);
    PlanModel* planModel() const { return m_model; }
    // Lines without a plan (cleared first by clear()).
    void clear();
    void appendLine(const QString& line);
    void appendLines(const QStringList& lines);
    int lineCount() const { return m_model->rowCount(); }
    QString lineText(int index) const { return m_model->lineText(index); }
    // The text of the selected lines, one a line (all of them when `all`): what Ctrl+C copies.
    QString linesText(bool all = false) const;
    // The current line, -1 in an empty view; setCaretLine makes a line current and selects it
    // alone, in sight (in the middle of the view when `centre`).
    int caretLine() const;
    void setCaretLine(int line, bool centre = false);
    // Selects the lines from `first` to `last`, the current one being `last`.
    void selectLines(int first, int last);
    // Where the current line stands, in the viewport.
    QRect cursorRect() const;
    // Where a line stands, in the viewport.
    QRect lineRect(int line) const;
    // Marks lines (by index) as flagged, each with its reasons as its hint; an empty map
    // removes the marks. Cleared with the lines.
    void setLineMarks(const QHash<int, QString>& reasons) { m_model->setMarks(reasons); }
    const QHash<int, QString>& lineMarks() const { return m_model->marks(); }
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
    // «Копировать», «Выделить всё» and the order's actions, for the view's menu.
    QMenu* createStandardContextMenu(const QPoint& position);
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
    // The operator changed the order; the view shows the old numbering until it is planned anew.
    void orderChanged();
    // The current line changed, or the lines did.
    void currentLineChanged();
    void linesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    void keepSelectionVisible();
    void updateActions();
    void fitWidth();
    // Selected lines (or the current one) that are numbered scans, resp. left-out scans.
    QList<int> selectedRows() const;
    QStringList selectedNames(bool leftOut) const;
    PlanOrder shownOrder() const; // every scan of the shown plan named
    // `move`: the selected numbered lines, one block, go before that line (-1: not a block move).
    void edit(const PlanOrder& changed, const QStringList& keepSelected, int move = -1);
    void moveSelectedBefore(int before);
    void applyOrder(const PlanOrder& order);
    void stepOrder(QVector<PlanOrder>& from, QVector<PlanOrder>& to);
    void askPlaceAndPut();

    PlanModel* m_model;
    bool m_stale = false;
    int m_lineWidth = 0;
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
    QAction* m_copy;
    QAction* m_selectAll;
    QVector<PlanOrder> m_undoOrders; // the orders before each edit, the latest last
    QVector<PlanOrder> m_redoOrders;
};
