/*
 * A list view of the plan whose lines can be reordered, left out of the plan and returned to it,
 * with up to 100 undo steps, by keys, menu actions or dragging. Each order edit works out a new
 * PlanOrder from the names shown and stores its simplified form in the two PlanOrderLines. It
 * pushes the old order for undo and emits orderChanged. The owner is then expected to number the
 * plan anew and hand it back through showPlan, which changes the model's lines in place and
 * selects again the scans named in m_reselect. The delegate reads m_lineWidth through a pointer,
 * so a width set by fitWidth takes effect at the next layout.
 */
#include "foliantmain/plantable.h"

#include "foliantmain/dialogs.h"
#include "foliantmain/jobtexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

const QColor kFlagged(255, 214, 153);
const QColor kMovedBar(20, 80, 220);
constexpr int kMovedBarWidth = 4;
constexpr int kOrderSteps = 100; // order edits that can be undone
constexpr int kTextMargin = 6;   // left of the text: room for the bar of a moved line

// One plan line: shaded when flagged, framed when current, a bar at its left when moved.
class PlanLineDelegate : public QStyledItemDelegate {
public:
    // `width` points at the view's m_lineWidth, so every line's size hint follows fitWidth without
    // making the delegate again.
    PlanLineDelegate(PlanTable* view, const int* width) : QStyledItemDelegate(view), m_view(view), m_width(width) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // One width for all lines, the widest line's: with uniform item sizes this gives the
        // horizontal scroll range, and two pixels over the font height leave room for the current
        // line's frame.
        return QSize(*m_width, option.fontMetrics.height() + 2);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Layers are painted in order: flagged shade, then a faint tint for a current line that is
        // not selected, then the selection, then the text, the frame and the moved bar. Each later
        // layer covers the earlier ones.
        const QRect line = option.rect;
        if (index.data(PlanModel::FlaggedRole).toBool())
            painter->fillRect(line, kFlagged);
        const bool current = index == m_view->currentIndex();
        const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
        if (current && !(option.state & QStyle::State_Selected)) {
            QColor tint = highlight;
            tint.setAlpha(45);
            painter->fillRect(line, tint);
        }
        if (option.state & QStyle::State_Selected)
            painter->fillRect(line, option.palette.color(QPalette::Active, QPalette::Highlight));
        // initStyleOption fills in the line's text and font from the model. The rect is moved
        // right by kTextMargin so the moved bar never covers the text.
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        text.rect.setLeft(line.left() + kTextMargin);
        text.palette.setColor(QPalette::Text, (option.state & QStyle::State_Selected)
                                                  ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                                                  : option.palette.color(QPalette::Active, QPalette::Text));
        // Left-out scans are drawn in the disabled text colour, even when selected.
        if (index.data(PlanModel::LeftOutRole).toBool())
            text.palette.setColor(QPalette::Text, option.palette.color(QPalette::Disabled, QPalette::Text));
        painter->save();
        // Clipped to the line so that text wider than the view's line rect does not spill into its
        // neighbours.
        painter->setClipRect(line);
        painter->setFont(text.font);
        painter->setPen(text.palette.color(QPalette::Text));
        painter->drawText(text.rect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text.text);
        painter->restore();
        if (current) {
            // The current line is framed, so that it is seen on a flagged line too.
            painter->save();
            painter->setPen(QPen(highlight, 1));
            // Half-pixel inset keeps the one-pixel frame inside the line rect at both ends.
            painter->drawRect(QRectF(line).adjusted(0.5, 0.5, -0.5, -0.5));
            painter->restore();
        }
        // Painted last, so the bar shows over the shade, the tint and the selection alike.
        if (index.data(PlanModel::MovedRole).toBool())
            painter->fillRect(QRect(line.left(), line.top(), kMovedBarWidth, line.height()), kMovedBar);
    }

private:
    PlanTable* m_view;
    const int* m_width;
};

} // namespace

PlanTable::PlanTable(QWidget* parent)
    : QListView(parent)
    , m_model(new PlanModel(this))
    , m_orderLines(new PlanOrderLines(QStringLiteral("order"), this))
    , m_leftOutLines(new PlanOrderLines(QStringLiteral("leftout"), this))
{
    // The delegate holds a pointer to m_lineWidth, so m_lineWidth must outlive it; both belong to
    // this view.
    setModel(m_model);
    setItemDelegate(new PlanLineDelegate(this, &m_lineWidth));
    // Every line is as high as the next: the view never measures the lines out of sight.
    setUniformItemSizes(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Set before any painting so the inactive colours match the active ones from the first paint.
    keepSelectionVisible();
    // Actions depend on the current line as well as on the selection, since selectedRows falls
    // back to the current row.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        updateActions();
        emit currentLineChanged();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &PlanTable::updateActions);
    // New lines: the current line is the first, as a caret at the start of a text.
    const auto linesNew = [this] {
        // Runs on a model reset or appended lines only; setPlan in place emits neither, which is
        // why showPlan emits linesChanged itself then.
        fitWidth();
        if (!currentIndex().isValid() && m_model->rowCount() > 0)
            selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
        updateActions();
        emit linesChanged();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, linesNew);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, linesNew);

    // With a key, the action is added to the view with a widget shortcut, so it fires only while
    // the view has the focus. Without one, it works only from wherever the owner puts
    // orderActions().
    const auto action = [this](const QString& text, const QKeySequence& key, void (PlanTable::*slot)()) {
        auto* a = new QAction(text, this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_up = action(QStringLiteral("Выше"), QKeySequence(Qt::ALT | Qt::Key_Up), &PlanTable::moveSelectedUp);
    m_down = action(QStringLiteral("Ниже"), QKeySequence(Qt::ALT | Qt::Key_Down), &PlanTable::moveSelectedDown);
    m_putBefore = action(QStringLiteral("Поставить перед…"), QKeySequence(), &PlanTable::askPlaceAndPut);
    m_leaveOut = action(QStringLiteral("Исключить из плана"), QKeySequence(Qt::Key_Delete), &PlanTable::leaveSelectedOut);
    m_return = action(QStringLiteral("Вернуть в план"), QKeySequence(Qt::Key_Insert), &PlanTable::returnSelectedToPlan);
    m_natural = action(QStringLiteral("Исходный порядок"), QKeySequence(), &PlanTable::restoreNaturalOrder);
    m_undo = action(QStringLiteral("Отменить изменение порядка"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                    &PlanTable::undoOrderEdit);
    m_redo = action(QStringLiteral("Повторить изменение порядка"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                    &PlanTable::redoOrderEdit);
    // Copy and select all are not added to the view's actions; they are reached through the
    // context menu and keyPressEvent.
    m_copy = new QAction(QStringLiteral("Копировать"), this);
    m_copy->setShortcut(QKeySequence::Copy);
    connect(m_copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(linesText()); });
    m_selectAll = new QAction(QStringLiteral("Выделить всё"), this);
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    connect(m_selectAll, &QAction::triggered, this, &QAbstractItemView::selectAll);
    updateActions();
}

void PlanTable::keepSelectionVisible()
{
    // The selection stays as visible when the view loses the focus.
    QPalette pal = palette();
    // Only Highlight and HighlightedText are copied; setStale changes Text in the same palette
    // separately.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void PlanTable::clear()
{
    setStale(false);
    m_model->clear();
}

void PlanTable::appendLine(const QString& line)
{
    appendLines(QStringList{line});
}

void PlanTable::appendLines(const QStringList& lines)
{
    m_model->appendLines(lines);
}

// Example: widest source 120 px, separator 30 px, widest new name 80 px give 230, and 244 once the
// margin and 8 px are added. A left-out or extra line wider than that takes over.
void PlanTable::fitWidth()
{
    // The widest line sets the width of all (the horizontal scroll). A plan line is at most the
    // widest source, the separator and the widest new name: two passes over short texts, no
    // line made for it.
    const QFontMetrics metrics(font());
    int source = 0, name = 0;
    for (const PlanEntry& entry : m_model->plan().entries) {
        source = qMax(source, metrics.horizontalAdvance(entry.source));
        name = qMax(name, metrics.horizontalAdvance(entry.newName));
    }
    // With no numbered lines the separator is not counted, so an empty plan leaves the width to
    // the other lines alone.
    int width = source + (source > 0 ? metrics.horizontalAdvance(PlanSeparator()) + name : 0);
    for (int row = m_model->numbered(); row < m_model->rowCount(); ++row)
        width = qMax(width, metrics.horizontalAdvance(m_model->lineText(row)));
    width += kTextMargin + 8;
    // Laying out again only on a change keeps an order edit, which keeps the same names, from
    // relaying thousands of lines.
    if (width != m_lineWidth) {
        m_lineWidth = width;
        scheduleDelayedItemsLayout();
    }
}

QString PlanTable::linesText(bool all) const
{
    QList<int> rows;
    if (all) {
        for (int row = 0; row < lineCount(); ++row)
            rows.append(row);
    } else {
        // selectedIndexes comes in the order lines were selected, not in view order; the sort
        // makes the copied text follow the view.
        for (const QModelIndex& index : selectionModel()->selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
    }
    QStringList lines;
    lines.reserve(rows.size());
    for (int row : rows)
        lines.append(lineText(row));
    return lines.join(QLatin1Char('\n'));
}

int PlanTable::caretLine() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// An out-of-range line gives an invalid index and changes nothing. The line becomes the only
// selected one.
void PlanTable::setCaretLine(int line, bool centre)
{
    const QModelIndex index = m_model->index(line);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void PlanTable::selectLines(int first, int last)
{
    const QModelIndex from = m_model->index(first);
    const QModelIndex to = m_model->index(last);
    if (!from.isValid() || !to.isValid())
        return;
    // The current index goes to the last line without changing the selection, then the whole range
    // is selected, so the caret ends at the range's bottom.
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
    scrollTo(to);
}

QRect PlanTable::cursorRect() const
{
    return visualRect(currentIndex());
}

QRect PlanTable::lineRect(int line) const
{
    return visualRect(m_model->index(line));
}

// The early return keeps repeated calls from resetting the palette and margins.
void PlanTable::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    QPalette pal = palette();
    const QPalette standard = QApplication::palette(this);
    // Stale lines take the disabled text colour in both focus states; clearing the flag restores
    // the application's colours, not ones set on this view before.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Text,
                     stale ? standard.color(QPalette::Disabled, QPalette::Text) : standard.color(group, QPalette::Text));
    setPalette(pal);
    // The top margin makes room for the band that event() paints above the lines: one font height
    // and 6 px.
    setViewportMargins(0, stale ? fontMetrics().height() + 6 : 0, 0, 0);
    update();
}

void PlanTable::showPlan(const Plan& plan)
{
    setStale(false);
    // The same number of lines (an order edit): changed in place, laid out and measured as they
    // were (the same scans, the same names).
    const bool inPlace = m_model->rowCount() == plan.viewLineCount() + plan.leftOut.size();
    m_model->setPlan(plan);
    if (inPlace)
        emit linesChanged();
    // A set order follows the plan, so that new scans are now part of it.
    if (!order().isNatural() && !plan.entries.isEmpty())
        applyOrder(Simplified(shownOrder()));

    // The lines just edited stay selected.
    QList<int> rows;
    // Rows are found again by scan name, since an edit changes which row each scan is on.
    for (const QString& name : qAsConst(m_reselect)) {
        const int row = m_model->rowOfScan(name);
        if (row >= 0)
            rows.append(row);
    }
    m_reselect.clear();
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        // Selects from the first to the last found row, so lines between them that were not edited
        // are selected too.
        selectLines(rows.first(), rows.last());
    }
    updateActions();
    viewport()->update();
}

PlanOrder PlanTable::order() const
{
    return PlanOrder{m_orderLines->lines(), m_leftOutLines->lines()};
}

// Drops the undo and redo history. Unlike an edit, it emits no orderChanged.
void PlanTable::setOrder(const PlanOrder& order)
{
    m_undoOrders.clear();
    m_redoOrders.clear();
    applyOrder(order);
}

// Stores the order and refreshes the actions; neither the history nor the model is touched.
void PlanTable::applyOrder(const PlanOrder& order)
{
    m_orderLines->setLines(order.numbered);
    m_leftOutLines->setLines(order.leftOut);
    updateActions();
}

QMenu* PlanTable::createStandardContextMenu(const QPoint& position)
{
    Q_UNUSED(position);
    auto* menu = new QMenu(this);
    // Enabled states are set each time the menu opens, since these two actions are not kept
    // current by updateActions.
    m_copy->setEnabled(selectionModel()->hasSelection());
    m_selectAll->setEnabled(lineCount() > 0);
    menu->addAction(m_copy);
    menu->addAction(m_selectAll);
    return menu;
}

QList<QAction*> PlanTable::orderActions() const
{
    return {m_up, m_down, m_putBefore, m_leaveOut, m_return, m_natural, m_undo, m_redo};
}

QList<int> PlanTable::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // With no selection the current line counts as selected, so the keys act on the caret's line.
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList PlanTable::selectedNames(bool leftOut) const
{
    QStringList names;
    for (int row : selectedRows()) {
        if (leftOut ? m_model->isLeftOut(row) : m_model->isNumbered(row))
            names.append(m_model->scanName(row));
    }
    return names;
}

PlanOrder PlanTable::shownOrder() const
{
    return PlanOrder{m_model->numberedNames(), m_model->leftOutNames()};
}

void PlanTable::updateActions()
{
    QList<int> numbered, leftOut;
    for (int row : selectedRows()) {
        if (m_model->isNumbered(row))
            numbered.append(row);
        else if (m_model->isLeftOut(row))
            leftOut.append(row);
    }
    // Up needs the first selected numbered line below the top; down needs the last above the
    // bottom of the numbered lines.
    m_up->setEnabled(!numbered.isEmpty() && numbered.first() > 0);
    m_down->setEnabled(!numbered.isEmpty() && numbered.last() < m_model->numbered() - 1);
    // Placing before a sheet needs at least one other numbered line to place against.
    m_putBefore->setEnabled(!numbered.isEmpty() && m_model->numbered() > 1);
    m_leaveOut->setEnabled(!numbered.isEmpty());
    m_return->setEnabled(!leftOut.isEmpty());
    m_natural->setEnabled(!order().isNatural());
    m_undo->setEnabled(!m_undoOrders.isEmpty());
    m_redo->setEnabled(!m_redoOrders.isEmpty());
}

void PlanTable::edit(const PlanOrder& changed, const QStringList& keepSelected, int move)
{
    // Nothing happens when both the stored order and the shown order would stay the same, so no
    // empty undo step is recorded.
    const PlanOrder simplified = Simplified(changed);
    if (simplified == order() && changed == shownOrder())
        return;
    m_undoOrders.append(order());
    // At 100 steps the oldest is dropped: the 101st edit makes the first one lost to undo.
    if (m_undoOrders.size() > kOrderSteps)
        m_undoOrders.removeFirst();
    m_redoOrders.clear();
    applyOrder(simplified);
    const QList<int> rows = selectedRows();
    // A block is a run of adjacent selected rows ending on a numbered line, given a non-negative
    // move.
    const bool block = move >= 0 && !rows.isEmpty() && rows.last() - rows.first() + 1 == rows.size()
        && m_model->isNumbered(rows.last());
    // A block of lines moves in the model at once, the selection with it; other edits select
    // their lines again once the plan is shown.
    if (!block || !m_model->moveRows(QModelIndex(), rows.first(), int(rows.size()), QModelIndex(), move))
        m_reselect = keepSelected;
    if (block) {
        // The lines stand where they go at once, under the operator's key; the plan is numbered
        // anew after that (its owner, on orderChanged()).
        scrollTo(currentIndex());
        // Repainted at once rather than at the next update, so a held Alt+arrow shows each step.
        viewport()->repaint();
    }
    emit orderChanged();
}

void PlanTable::moveSelectedBefore(int before)
{
    const QStringList names = selectedNames(false);
    if (names.isEmpty())
        return;
    // `before` is a row among the numbered lines, counted as they stand before the move. The same
    // number is handed to moveRows as its destination.
    edit(MoveScans(shownOrder(), names, before), names, before);
}

void PlanTable::stepOrder(QVector<PlanOrder>& from, QVector<PlanOrder>& to)
{
    // Without numbered lines there is no plan to order, and the stacks are left as they are.
    if (from.isEmpty() || m_model->numbered() == 0)
        return;
    to.append(order());
    // Both kinds of selected scans are remembered, so the same scans are selected after the step,
    // whichever side they end up on.
    m_reselect = selectedNames(false) + selectedNames(true);
    // The popped order is applied as stored, without Simplified, because it was stored already
    // simplified.
    applyOrder(from.takeLast());
    emit orderChanged();
}

void PlanTable::undoOrderEdit()
{
    stepOrder(m_undoOrders, m_redoOrders);
}

void PlanTable::redoOrderEdit()
{
    stepOrder(m_redoOrders, m_undoOrders);
}

void PlanTable::moveSelectedUp()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !m_model->isNumbered(rows.first()) || rows.first() <= 0)
        return;
    // Example: rows 5 and 6 selected give before 4, putting them ahead of the line above.
    moveSelectedBefore(rows.first() - 1);
}

void PlanTable::moveSelectedDown()
{
    QList<int> rows;
    for (int row : selectedRows()) {
        if (m_model->isNumbered(row))
            rows.append(row);
    }
    if (rows.isEmpty() || rows.last() >= m_model->numbered() - 1)
        return;
    moveSelectedBefore(rows.last() + 2);
}

void PlanTable::putSelectedBefore(int place)
{
    // `place` counts from 1, as the operator reads line numbers; 1 means the top.
    if (place < 1)
        return;
    moveSelectedBefore(place - 1);
}

bool PlanTable::putSelectedBeforeSheet(const QString& label)
{
    const QString wanted = label.trimmed();
    if (wanted.isEmpty()) {
        // An empty label puts the scans after the last numbered line.
        putSelectedBefore(m_model->numbered() + 1);
        return true;
    }
    const QVector<PlanEntry>& entries = m_model->plan().entries;
    for (int row = 0; row < entries.size(); ++row) {
        // The first entry whose sheet matches ignoring case wins.
        if (entries.at(row).sheet.compare(wanted, Qt::CaseInsensitive) == 0) {
            putSelectedBefore(row + 1);
            return true;
        }
    }
    // No matching sheet: nothing is changed, and the caller tells the operator.
    return false;
}

void PlanTable::askPlaceAndPut()
{
    const QStringList names = selectedNames(false);
    if (names.isEmpty())
        return;
    bool ok = false;
    const QString label = QInputDialog::getText(
        this, DialogCaption(),
        QStringLiteral("Поставить %1 перед листом (номер, как он написан на листе: 12, 3а, лз; пусто — в конец):")
            .arg(names.size() == 1 ? QStringLiteral("скан «%1»").arg(names.first())
                                   : QStringLiteral("выбранные сканы (%1)").arg(names.size())),
        QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog leaves ok false and does nothing.
    if (ok && !putSelectedBeforeSheet(label))
        ShowNotice(DialogCaption(), QStringLiteral("Листа «%1» в плане нет: порядок не изменён.").arg(label.trimmed()),
                   DialogKind::Information);
}

void PlanTable::leaveSelectedOut()
{
    const QStringList names = selectedNames(false);
    if (names.isEmpty())
        return;
    // The place is kept: the line after the ones left out becomes the current one (the one
    // before at the end), so that Del, Del, Del walks down the plan.
    const int last = m_model->rowOfScan(names.last());
    const int first = m_model->rowOfScan(names.first());
    QString next;
    if (last + 1 < m_model->numbered())
        next = m_model->scanName(last + 1);
    else if (first > 0)
        next = m_model->scanName(first - 1);
    // When every numbered line is left out there is no neighbour, and the left-out scans stay
    // selected instead.
    edit(LeaveOut(shownOrder(), names), next.isEmpty() ? names : QStringList{next});
}

void PlanTable::returnSelectedToPlan()
{
    const QStringList names = selectedNames(true);
    if (names.isEmpty())
        return;
    edit(ReturnToPlan(shownOrder(), names), names);
}

void PlanTable::restoreNaturalOrder()
{
    if (order().isNatural())
        return;
    // The default PlanOrder is handed to edit, where Simplified works out the stored order.
    edit(PlanOrder(), selectedNames(false) + selectedNames(true));
}

void PlanTable::keyPressEvent(QKeyEvent* event)
{
    // The same keys as the actions' shortcuts, should the view take them before the shortcut.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        event->key() == Qt::Key_Up ? moveSelectedUp() : moveSelectedDown();
        event->accept();
        return;
    }
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Insert)) {
        event->key() == Qt::Key_Delete ? leaveSelectedOut() : returnSelectedToPlan();
        event->accept();
        return;
    }
    if (mods == Qt::ControlModifier && (event->key() == Qt::Key_Z || event->key() == Qt::Key_Y)) {
        event->key() == Qt::Key_Z ? undoOrderEdit() : redoOrderEdit();
        event->accept();
        return;
    }
    // m_copy's shortcut is not registered on the view, so Ctrl+C reaches it here.
    if (event == QKeySequence::Copy) {
        m_copy->trigger();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PlanTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a line makes it the current one and opens its scan (doubleClicked()).
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QModelIndex index = indexAt(event->position().toPoint());
#else
    const QModelIndex index = indexAt(event->pos());
#endif
    // Other buttons and double clicks on empty space keep the list view's own handling.
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    setCaretLine(index.row());
    event->accept();
    // The base handler, which would emit doubleClicked too, is not called, so the signal goes out
    // once.
    emit doubleClicked(index);
}

void PlanTable::dropEvent(QDropEvent* event)
{
    // Lines of this view, dropped between its numbered lines: before the line under the drop
    // point, or after it in its lower half.
    if (event->source() != this || !event->mimeData()->hasFormat(PlanModel::linesMimeType())) {
        event->ignore();
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QPoint at = event->position().toPoint();
#else
    const QPoint at = event->pos();
#endif
    const QModelIndex target = indexAt(at);
    // A drop on a left-out or extra line, or below all lines, puts the scans after the last
    // numbered line.
    int before = m_model->numbered();
    if (target.isValid() && m_model->isNumbered(target.row()))
        before = target.row() + (at.y() > visualRect(target).center().y() ? 1 : 0);
    // Nothing is taken away by the drag itself: the order edit moves the lines.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    stopAutoScroll();
    // The base dropEvent is skipped, so auto-scroll, the drag state and the drop indicator are
    // cleared here.
    setState(NoState);
    viewport()->update();
    moveSelectedBefore(before);
}

bool PlanTable::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && m_stale) {
        // The band above the lines, in the margin the viewport leaves free.
        const bool handled = QListView::event(event);
        QPainter painter(this);
        const int frame = frameWidth();
        const QRect band(frame, frame, width() - 2 * frame, viewport()->y() - frame);
        painter.fillRect(band, kFlagged);
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        // One line that fits the band: what happened first, what to do after it; a narrow view
        // cuts the end, never the start.
        const QRect text = band.adjusted(6, 0, -6, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(StalePlanText()
                                                      + QStringLiteral(": поля изменены после «Подготовить». "
                                                                       "«Переименовать» составит план заново."),
                                                  Qt::ElideRight, text.width()));
        return handled;
    }
    return QListView::event(event);
}
