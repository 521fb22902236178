#pragma once
// What the window shows of the checks before Rename: marks on the flagged plan lines, the
// one-line summary under the plan, the preview panel beside it, and the question that Rename
// asks when there are warnings. The checks themselves are the engine's (plan/findings.h).

#include "plan/findings.h"
#include "sheets/jobfields.h"

#include <QObject>
#include <QRect>

#include <functional>

class PlanTable;
class QCheckBox;
class QLabel;
class QWidget;
class ScanPreview;
struct Plan;

class PlanReview : public QObject {
    Q_OBJECT
public:
    // The window's plan view, summary line, preview switch and panel; `plan` is the plan the
    // view shows, `fields` reads the job fields now.
    PlanReview(QWidget* window, PlanTable* table, QLabel* summary, QCheckBox* preview, ScanPreview* panel,
               const Plan* plan, std::function<JobFields()> fields);

    // After Prepare: checks the scans (reads their headers) and shows the outcome.
    void planPrepared();
    // The findings as they stand now (fields and completeness read anew).
    Findings findings() const;
    // Before Rename: with warnings, asks whether to rename anyway (default «Нет»). True to go on.
    bool confirmRename();

    // Places the summary line and the panel in the area the plan view was given (the view
    // gives up a line to the summary and its right part to the panel while they are shown).
    void place(const QRect& tableArea);

private:
    void refresh();
    void showSummary();
    void showSelected();
    bool havePlan() const;

    QWidget* m_window;
    PlanTable* m_table;
    QLabel* m_summary;
    QCheckBox* m_preview;
    ScanPreview* m_panel;
    const Plan* m_plan;
    std::function<JobFields()> m_fields;
    Findings m_scanFindings;
    Findings m_shown;
    QRect m_area;
    QString m_folder; // the absolute output folder
    int m_expected = -1;
};
