#include "foliantmain/plantable.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

PlanTable::PlanTable(QWidget* parent)
    : QPlainTextEdit(parent)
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
        if (!m_appending)
            m_empty = document()->isEmpty();
    });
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
        // One document update for the whole batch.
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

void PlanTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The caret goes to the clicked line first.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void PlanTable::setLineMarks(const QHash<int, QString>& reasons)
{
    m_marks = reasons;
    QList<QTextEdit::ExtraSelection> selections;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) {
        const QTextBlock block = document()->findBlockByNumber(it.key());
        if (!block.isValid())
            continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor(255, 214, 153));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections.append(mark);
    }
    setExtraSelections(selections);
}

bool PlanTable::event(QEvent* event)
{
    // A flagged line gives its reasons as its hint; elsewhere the view's own hint.
    if (event->type() == QEvent::ToolTip && !m_marks.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint inViewport = viewport()->mapFrom(this, help->pos());
        if (viewport()->rect().contains(inViewport)) {
            const QTextBlock block = cursorForPosition(inViewport).block();
            const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
            const auto it = m_marks.constFind(block.blockNumber());
            if (it != m_marks.cend() && area.contains(QPointF(area.left(), inViewport.y()))) {
                QToolTip::showText(help->globalPos(), it.value(), this);
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}
