#pragma once
// The plan view `Table`: read-only plain lines, no wrap. Appending thousands of lines is one
// document update, not one relayout per line.

#include "plan/planview.h"

#include <QHash>
#include <QPlainTextEdit>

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
    // removes the marks. Cleared with the text.
    void setLineMarks(const QHash<int, QString>& reasons);
    const QHash<int, QString>& lineMarks() const { return m_marks; }
signals:
    void doubleClicked();
protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void keepSelectionVisible();
    bool m_empty = true;      // no line at all (an empty document still has one empty block)
    bool m_appending = false; // our own change of the text
    QHash<int, QString> m_marks;
};
