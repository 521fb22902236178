#pragma once
// The plan view: the lines of the rename plan, then the certifying-sheet block.

#include "plan/plan.h"

#include <QString>
#include <QStringList>

class PlanView {
public:
    virtual ~PlanView() = default;
    virtual void clear() = 0;
    virtual void appendLine(const QString& line) = 0;
    virtual int lineCount() const = 0;
    virtual QString lineText(int index) const = 0;
    // Appends many lines at once; views that can do it faster override it.
    virtual void appendLines(const QStringList& lines)
    {
        for (const QString& line : lines)
            appendLine(line);
    }
};

// A plan view held in memory (the headless front end, tests).
class StringListPlanView : public PlanView {
public:
    void clear() override { m_lines.clear(); }
    void appendLine(const QString& line) override { m_lines.append(line); }
    void appendLines(const QStringList& lines) override { m_lines.append(lines); }
    int lineCount() const override { return int(m_lines.size()); }
    QString lineText(int index) const override { return m_lines.value(index); }
    const QStringList& lines() const { return m_lines; }
private:
    QStringList m_lines;
};
