#include "foliantmain/listeditor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ListEditor::ListEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reached with the mouse or its caption's Alt+letter, never by Tab; Tab and Shift+Tab leave
    // it like any one-line field.
    setFocusPolicy(Qt::ClickFocus);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    setFixedHeight(43);

    // Typing (or pasting) into an editor that holds no line gives it lines again.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingLines)
            m_noLines = false;
    });
}

QStringList ListEditor::lines() const
{
    QStringList result;
    if (m_noLines)
        return result;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        QString line = block.text();
        // Trailing spaces carry nothing.
        int end = int(line.size());
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        line.truncate(end);
        result.append(line);
    }
    return result;
}

void ListEditor::setLines(const QStringList& lines)
{
    m_settingLines = true;
    QStringList cleaned = lines;
    for (QString& line : cleaned)
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    setPlainText(cleaned.join(QLatin1Char('\n')));
    m_noLines = lines.isEmpty();
    m_settingLines = false;
}

QString ListEditor::firstLine() const
{
    return lines().value(0);
}

void ListEditor::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab has no use in a one-line field and never types a tab.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ListEditor::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText()) {
        QString text = source->text();
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        insertPlainText(text);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
