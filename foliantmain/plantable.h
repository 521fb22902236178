#pragma once
// The plan view `Table`: read-only plain lines, no wrap. Appending thousands of lines is one
// document update, not one relayout per line.

#include "plan/planview.h"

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
signals:
    void doubleClicked();
protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void keepSelectionVisible();
    bool m_empty = true;      // no line at all (an empty document still has one empty block)
    bool m_appending = false; // our own change of the text
};
