#pragma once
// What the window shows of the checks before Rename: marks on the flagged plan lines, the
// one-line summary under the plan, the preview panel beside it, and the question that Rename
// asks when there are warnings. The checks themselves are the engine's (plan/findings.h).

#include "plan/findings.h"
#include "sheets/jobfields.h"

#include <QFutureWatcher>
#include <QObject>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>

class PlanTable;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QWidget;
class ScanPreview;
struct Plan;

class PlanReview : public QObject {
    Q_OBJECT
public:
    // The window's plan view, summary line, preview switch and panel; `plan` is the plan the
    // view shows, `fields` reads the job fields now.
    // `findingsSwitch` and `findingsList` are the switch «Предупреждения» and the list it shows.
    PlanReview(QWidget* window, PlanTable* table, QLabel* summary, QCheckBox* preview, ScanPreview* panel,
               QCheckBox* findingsSwitch, QListWidget* findingsList, const Plan* plan,
               std::function<JobFields()> fields);

    ~PlanReview() override;

    // After Prepare: shows the plan's field warnings at once and checks the scans (reads their
    // headers) on a worker thread; their warnings fill in when it is done. A newer Prepare, the
    // plan leaving the view, or an edit of a field the plan is made from drops a check still
    // running and stops its worker; after an edit the scans are checked again before Rename.
    void planPrepared();
    // After an order edit (the same scans numbered anew): the checks are judged again from what
    // was read of the scans, none of which is read again. A check still reading them goes on and
    // judges the plan as it is when it ends.
    void orderEdited();
    // Runs `then` once the scans of the plan shown are checked: at once when they are, otherwise
    // when their check ends (a dropped check is made again first). The window's thread never
    // waits for it; a newer plan, or the plan leaving the view, drops `then`.
    void whenChecked(std::function<void()> then);
    // The folder no longer lists the plan's scans as Prepare did (a scan added, removed, resized
    // or written since): the plan shown must not be carried out.
    bool sourcesChanged() const;
    // The fields no longer hold what the plan shown was made from (MadeFromFields): Rename
    // plans again before anything moves.
    bool stale() const;
    // What the summary line says first (a run left unfinished), or alone while no plan is shown
    // (what the last Rename did); empty for nothing.
    void setNote(const QString& note);
    // The scans' folder as it was typed when the plan shown was prepared.
    QString planFolder() const { return m_planFront; }
    // A check of the scans is running.
    bool checking() const { return m_checking; }
    // Workers not yet ended, dropped ones included (their outcome not yet delivered).
    int checksRunning() const { return int(m_checks.size()); }
    // The findings as they stand now (fields and completeness read anew).
    Findings findings() const;
    // Before Rename (once the scans are checked): the warnings as they stand now, one a line (the first few, the rest
    // counted), for the question of Rename; `count` receives their number.
    QString warningLines(int* count);

    // Places the summary line and the panel in the area the plan view was given (the view
    // gives up a line to the summary and its right part to the panel while they are shown).
    void place(const QRect& tableArea);

    // The findings list under the plan (one line per warning) and its switch «Предупреждения».
    QListWidget* findingsList() const { return m_list; }
    QCheckBox* findingsSwitch() const { return m_listSwitch; }

public slots:
    // A job field changed (the window's one signal for all of them): the warnings, the output
    // folder and the summary follow at once; a plan no longer made from the fields is marked
    // stale, and a check of its scans still running is dropped.
    void fieldsChanged(const JobFields& fields);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void startCheck();
    void dropCheck();
    void scansChecked(int generation, const ScanReadings& readings);
    void fillFindingsList();
    void findingChosen(QListWidgetItem* item);
    bool findingsListShown() const;
    void showSummary();
    void showSelected();
    bool havePlan() const;

    QWidget* m_window;
    PlanTable* m_table;
    QLabel* m_summary;
    QCheckBox* m_preview;
    ScanPreview* m_panel;
    QCheckBox* m_listSwitch = nullptr;
    QListWidget* m_list = nullptr;
    int m_listLaidOut = -1; // the width the findings list was laid out for, -1 for none
    const Plan* m_plan;
    std::function<JobFields()> m_fields;
    Findings m_scanFindings;
    Findings m_targetFindings; // names taken in the output folder, looked at after Prepare and before Rename
    Findings m_shown;
    QRect m_area;
    QString m_folder; // the absolute output folder
    int m_expected = -1;
    int m_generation = 0; // of the plan the running check belongs to
    bool m_checking = false;
    bool m_stale = false;
    QString m_note;           // the summary line without a plan     // the fields no longer hold what the plan shown was made from
    bool m_unchecked = false; // the check of this plan was dropped: the scans are read at Rename
    QString m_checkExt;       // the extension the plan was prepared with
    QString m_planFront;      // and the folder
    std::shared_ptr<std::atomic<bool>> m_cancel; // tells the running check to stop
    QList<QFutureWatcher<ScanReadings>*> m_checks; // running checks, dropped ones included
    ScanReadings m_readings;                        // what the last check of this plan's scans read
    std::function<void()> m_whenChecked;            // waits for the check of generation m_generation

};
