#include "foliantmain/plantable.h"

#include "foliantmain/dialogs.h"
#include "foliantmain/jobtexts.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

const QColor kFlagged(255, 214, 153);
const QColor kMovedBar(20, 80, 220);
constexpr int kMovedBarWidth = 4;
constexpr int kOrderSteps = 100; // order edits that can be undone

QString LeftOutLine(const QString& source)
{
    return source + QStringLiteral("   — исключён из плана, остаётся на месте");
}

} // namespace

PlanTable::PlanTable(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_orderLines(new PlanOrderLines(QStringLiteral("order"), this))
    , m_leftOutLines(new PlanOrderLines(QStringLiteral("leftout"), this))
{
    setReadOnly(true);
    // Read-only, but the caret can still be moved and text selected with the keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(false);
    keepSelectionVisible();
    // Text set from elsewhere (setPlainText, the base class's clear()) counts as lines too.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_appending)
            return;
        m_empty = document()->isEmpty();
        // The text is no longer the plan shown: nothing to edit.
        m_numbered = m_leftOut = 0;
        m_names.clear();
        m_sheets.clear();
        m_moved.clear();
        updateActions();
    });
    // The caret's line is painted as the current line.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        viewport()->update();
        updateActions();
    });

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
    updateActions();
}

void PlanTable::keepSelectionVisible()
{
    // The selection stays as visible when the view loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void PlanTable::clear()
{
    setLineMarks({});
    setStale(false);
    QPlainTextEdit::clear();
    m_empty = true;
}

void PlanTable::appendLine(const QString& line)
{
    appendLines(QStringList{line});
}

void PlanTable::appendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    const QString text = lines.join(QLatin1Char('\n'));
    m_appending = true;
    if (m_empty) {
        // One document update for the whole batch, in the plain format: not in the grey of a
        // left-out line the caret stood on.
        setCurrentCharFormat(QTextCharFormat());
        setPlainText(text);
    } else {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(QLatin1Char('\n') + text);
        cursor.endEditBlock();
    }
    m_empty = false;
    m_appending = false;
}

int PlanTable::lineCount() const
{
    return m_empty ? 0 : document()->blockCount();
}

QString PlanTable::lineText(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    return document()->findBlockByNumber(index).text();
}

int PlanTable::caretLine() const
{
    return m_empty ? -1 : textCursor().blockNumber();
}

void PlanTable::setLineMarks(const QHash<int, QString>& reasons)
{
    // Painted with the lines in sight (paintEvent): marking never lays out the whole view.
    m_marks = reasons;
    viewport()->update();
}

void PlanTable::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    QPalette pal = palette();
    const QPalette standard = QApplication::palette(this);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Text,
                     stale ? standard.color(QPalette::Disabled, QPalette::Text) : standard.color(group, QPalette::Text));
    setPalette(pal);
    setViewportMargins(0, stale ? fontMetrics().height() + 6 : 0, 0, 0);
    update();
}

void PlanTable::showPlan(const Plan& plan)
{
    clear();
    QStringList lines;
    lines.reserve(plan.entries.size() + plan.leftOut.size() + plan.certificate.size());
    QStringList names;
    QSet<int> moved;
    m_sheets.clear();
    for (int i = 0; i < plan.entries.size(); ++i) {
        m_sheets.append(plan.entries.at(i).sheet);
        lines.append(plan.entries.at(i).line());
        names.append(ScanFileName(plan.entries.at(i).source));
        if (plan.entries.at(i).moved)
            moved.insert(i);
    }
    for (const QString& source : plan.leftOut) {
        lines.append(LeftOutLine(source));
        names.append(ScanFileName(source));
    }
    lines.append(plan.certificate);
    appendLines(lines);

    m_appending = true;
    if (!plan.leftOut.isEmpty()) {
        // Left-out scans are greyed.
        QTextCharFormat grey;
        grey.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        grey.setFontItalic(true);
        QTextCursor cursor(document()->findBlockByNumber(int(plan.entries.size())));
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(plan.leftOut.size()) - 1);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(grey);
        cursor.endEditBlock();
    }
    m_appending = false;
    m_numbered = int(plan.entries.size());
    m_leftOut = int(plan.leftOut.size());
    m_names = names;
    m_moved = moved;
    // A set order follows the plan, so that new scans are now part of it.
    if (!order().isNatural() && !plan.entries.isEmpty())
        applyOrder(OrderOfPlan(plan));

    // The lines just edited stay selected.
    QList<int> rows;
    for (const QString& name : qAsConst(m_reselect)) {
        const int row = int(m_names.indexOf(name));
        if (row >= 0)
            rows.append(row);
    }
    m_reselect.clear();
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        QTextCursor cursor(document()->findBlockByNumber(rows.first()));
        if (rows.size() > 1) {
            cursor.setPosition(document()->findBlockByNumber(rows.last()).position(), QTextCursor::KeepAnchor);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    updateActions();
    viewport()->update();
}

PlanOrder PlanTable::order() const
{
    return PlanOrder{m_orderLines->lines(), m_leftOutLines->lines()};
}

void PlanTable::setOrder(const PlanOrder& order)
{
    m_undoOrders.clear();
    m_redoOrders.clear();
    applyOrder(order);
}

void PlanTable::applyOrder(const PlanOrder& order)
{
    m_orderLines->setLines(order.numbered);
    m_leftOutLines->setLines(order.leftOut);
    updateActions();
}

QList<QAction*> PlanTable::orderActions() const
{
    return {m_up, m_down, m_putBefore, m_leaveOut, m_return, m_natural, m_undo, m_redo};
}

QList<int> PlanTable::selectedRows() const
{
    if (m_empty)
        return {};
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    QTextBlock last = document()->findBlock(cursor.selectionEnd());
    // A selection that ends at the very start of a line does not take that line.
    if (cursor.hasSelection() && last.blockNumber() > first.blockNumber() && cursor.selectionEnd() == last.position())
        last = last.previous();
    QList<int> rows;
    for (int row = first.blockNumber(); row <= last.blockNumber(); ++row)
        rows.append(row);
    return rows;
}

QStringList PlanTable::selectedNames(bool leftOut) const
{
    QStringList names;
    for (int row : selectedRows()) {
        const bool isLeftOut = row >= m_numbered && row < m_numbered + m_leftOut;
        if ((leftOut ? isLeftOut : row < m_numbered) && row < m_names.size())
            names.append(m_names.at(row));
    }
    return names;
}

PlanOrder PlanTable::shownOrder() const
{
    return PlanOrder{m_names.mid(0, m_numbered), m_names.mid(m_numbered, m_leftOut)};
}

void PlanTable::updateActions()
{
    QList<int> numbered, leftOut;
    for (int row : selectedRows()) {
        if (row < m_numbered)
            numbered.append(row);
        else if (row < m_numbered + m_leftOut)
            leftOut.append(row);
    }
    m_up->setEnabled(!numbered.isEmpty() && numbered.first() > 0);
    m_down->setEnabled(!numbered.isEmpty() && numbered.last() < m_numbered - 1);
    m_putBefore->setEnabled(!numbered.isEmpty() && m_numbered > 1);
    m_leaveOut->setEnabled(!numbered.isEmpty());
    m_return->setEnabled(!leftOut.isEmpty());
    m_natural->setEnabled(!order().isNatural());
    m_undo->setEnabled(!m_undoOrders.isEmpty());
    m_redo->setEnabled(!m_redoOrders.isEmpty());
}

void PlanTable::edit(const PlanOrder& changed, const QStringList& keepSelected)
{
    const PlanOrder simplified = Simplified(changed);
    if (simplified == order() && changed == shownOrder())
        return;
    m_undoOrders.append(order());
    if (m_undoOrders.size() > kOrderSteps)
        m_undoOrders.removeFirst();
    m_redoOrders.clear();
    applyOrder(simplified);
    m_reselect = keepSelected;
    emit orderChanged();
}

void PlanTable::stepOrder(QVector<PlanOrder>& from, QVector<PlanOrder>& to)
{
    if (from.isEmpty() || m_numbered == 0)
        return;
    to.append(order());
    m_reselect = selectedNames(false) + selectedNames(true);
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
    const QStringList names = selectedNames(false);
    const int first = int(m_names.indexOf(names.value(0)));
    if (names.isEmpty() || first <= 0)
        return;
    edit(MoveScans(shownOrder(), names, first - 1), names);
}

void PlanTable::moveSelectedDown()
{
    const QStringList names = selectedNames(false);
    const int last = int(m_names.indexOf(names.value(names.size() - 1)));
    if (names.isEmpty() || last < 0 || last >= m_numbered - 1)
        return;
    edit(MoveScans(shownOrder(), names, last + 2), names);
}

void PlanTable::putSelectedBefore(int place)
{
    const QStringList names = selectedNames(false);
    if (names.isEmpty() || place < 1)
        return;
    edit(MoveScans(shownOrder(), names, place - 1), names);
}

bool PlanTable::putSelectedBeforeSheet(const QString& label)
{
    const QString wanted = label.trimmed();
    if (wanted.isEmpty()) {
        putSelectedBefore(m_numbered + 1);
        return true;
    }
    for (int row = 0; row < m_numbered && row < m_sheets.size(); ++row) {
        if (m_sheets.at(row).compare(wanted, Qt::CaseInsensitive) == 0) {
            putSelectedBefore(row + 1);
            return true;
        }
    }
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
    const int last = int(m_names.indexOf(names.last()));
    const int first = int(m_names.indexOf(names.first()));
    QString next;
    if (last + 1 < m_numbered)
        next = m_names.at(last + 1);
    else if (first > 0)
        next = m_names.at(first - 1);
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
    QPlainTextEdit::keyPressEvent(event);
}

int PlanTable::rowAt(const QPoint& viewportPos) const
{
    return cursorForPosition(viewportPos).blockNumber();
}

void PlanTable::mousePressEvent(QMouseEvent* event)
{
    m_dragRows.clear();
    m_dragging = false;
    m_pressWithinSelection = false;
    const QPoint pos = event->pos();
    if (event->button() == Qt::RightButton && !selectedRows().contains(rowAt(pos))) {
        // The menu acts on the line clicked.
        setTextCursor(cursorForPosition(pos));
    }
    if (event->button() == Qt::LeftButton && m_numbered > 0) {
        const int row = rowAt(pos);
        const QList<int> selected = selectedRows();
        if (row < m_numbered && selected.size() > 1 && selected.contains(row)) {
            // A press on selected lines may start dragging them: the selection stays.
            m_pressWithinSelection = true;
            m_dragRows = selected;
            m_dragStart = pos;
            event->accept();
            return;
        }
        QPlainTextEdit::mousePressEvent(event);
        if (row < m_numbered && !(event->modifiers() & Qt::ShiftModifier)) {
            m_dragRows = {row};
            m_dragStart = pos;
        }
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void PlanTable::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragRows.isEmpty() && (event->buttons() & Qt::LeftButton)) {
        if (!m_dragging && (event->pos() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()
            && rowAt(event->pos()) != rowAt(m_dragStart))
            m_dragging = true;
        if (m_dragging) {
            viewport()->setCursor(Qt::DragMoveCursor);
            m_dropRow = qBound(0, rowAt(event->pos()), m_numbered - 1);
            viewport()->update();
            event->accept();
            return;
        }
        if (m_pressWithinSelection)
            return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void PlanTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const int target = m_dropRow;
        const QList<int> rows = m_dragRows;
        m_dragging = false;
        m_dragRows.clear();
        m_dropRow = -1;
        viewport()->unsetCursor();
        viewport()->update();
        QStringList names;
        for (int row : rows) {
            if (row < m_numbered)
                names.append(m_names.at(row));
        }
        // Dropped on a line: before it when dragged up, after it when dragged down.
        if (!names.isEmpty() && target >= 0 && !rows.contains(target))
            edit(MoveScans(shownOrder(), names, target > rows.last() ? target + 1 : target), names);
        event->accept();
        return;
    }
    if (m_pressWithinSelection) {
        // A click on the selection without a drag puts the caret there, as a click does.
        m_pressWithinSelection = false;
        setTextCursor(cursorForPosition(event->pos()));
    }
    m_dragRows.clear();
    QPlainTextEdit::mouseReleaseEvent(event);
}

void PlanTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The caret goes to the clicked line first.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void PlanTable::paintEvent(QPaintEvent* event)
{
    // Under the text, for the lines in sight only: flagged lines, the current line, the bar of
    // lines out of the natural order.
    const int caret = caretLine();
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    QColor current = highlight;
    current.setAlpha(45);
    const int width = viewport()->width();
    {
        QPainter painter(viewport());
        const QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF area = blockBoundingGeometry(block).translated(offset);
            if (area.top() > event->rect().bottom())
                break;
            const QRectF line(0, area.top(), width, area.height());
            const int row = block.blockNumber();
            if (m_marks.contains(row))
                painter.fillRect(line, kFlagged);
            if (row == caret)
                painter.fillRect(line, current);
        }
    }
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    if (caret >= 0) {
        // The current line is framed, so that it is seen on a flagged line too.
        const QTextBlock block = document()->findBlockByNumber(caret);
        const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
        QPen pen(highlight);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawRect(QRectF(0.5, area.top() + 0.5, width - 1.0, area.height() - 1.0));
    }
    if (!m_moved.isEmpty()) {
        // Over the frame of the current line, in the margin left of the text.
        const QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF area = blockBoundingGeometry(block).translated(offset);
            if (area.top() > event->rect().bottom())
                break;
            if (m_moved.contains(block.blockNumber()))
                painter.fillRect(QRectF(0, area.top(), kMovedBarWidth, area.height()), kMovedBar);
        }
    }
    if (m_dragging && m_dropRow >= 0) {
        // Where the dragged lines will go.
        const QTextBlock block = document()->findBlockByNumber(m_dropRow);
        const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
        const qreal y = m_dropRow > m_dragRows.last() ? area.bottom() : area.top();
        painter.fillRect(QRectF(0, y - 1, width, 3), kMovedBar);
    }
}

bool PlanTable::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && m_stale) {
        // The band above the lines, in the margin the viewport leaves free.
        const bool handled = QPlainTextEdit::event(event);
        QPainter painter(this);
        const int frame = frameWidth();
        const QRect band(frame, frame, width() - 2 * frame, viewport()->y() - frame);
        painter.fillRect(band, kFlagged);
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        painter.drawText(band.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         StalePlanText() + QStringLiteral(": поля изменены после «Подготовить». «Подготовить» "
                                                          "покажет план по новым полям, «Переименовать» "
                                                          "составит его заново."));
        return handled;
    }
    // A flagged, moved or left-out line gives its reasons as its hint; elsewhere the view's own hint.
    if (event->type() == QEvent::ToolTip && !m_empty) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint inViewport = viewport()->mapFrom(this, help->pos());
        if (viewport()->rect().contains(inViewport)) {
            const QTextBlock block = cursorForPosition(inViewport).block();
            const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
            const int row = block.blockNumber();
            QStringList hint;
            const auto it = m_marks.constFind(row);
            if (it != m_marks.cend())
                hint.append(it.value());
            if (m_moved.contains(row))
                hint.append(QStringLiteral("Скан переставлен: его место не то, что в естественном порядке файлов."));
            if (row >= m_numbered && row < m_numbered + m_leftOut)
                hint.append(QStringLiteral("Скан исключён из плана: он не получит нового имени и останется "
                                           "в папке исходных файлов («Вернуть в план» — в меню)."));
            if (!hint.isEmpty() && area.contains(QPointF(area.left(), inViewport.y()))) {
                QToolTip::showText(help->globalPos(), hint.join(QLatin1Char('\n')), this);
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}
