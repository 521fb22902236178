#pragma once
// The main window: every field of a job, the sheet-number list editors, the action buttons, the
// plan view `Table` and the progress bar.

#include "Unit1/form2.h"
#include "apply/fileopener.h"
#include "plan/plan.h"
#include "plan/prepare.h"
#include "settings/settingsstore.h"
#include "sheets/jobfields.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class PlanReview;
class QueueWindow;
class FileJob;
class QAction;
struct Journal;
struct RenameResult;
struct RenameRun;
struct Outcome;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The values of the controls, read now.
    JobFields jobFields() const;

    // The plan that the plan view shows, as Prepare made it; Rename carries out exactly this.
    const Plan& plan() const { return m_plan; }

    // The settings store of the window ("foliant.ini" in the working folder).
    IniPropStorage IniPropStorage1;

    // Opens a planned file with its associated program; replaceable for tests.
    FileOpener fileOpener = OpenWithAssociatedProgram;

    // Asks for the source folder: (owner, title, starting folder) -> the chosen folder, or empty
    // text when cancelled. By default the system's folder dialog.
    using FolderChooser = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;
    FolderChooser folderChooser;

    // The About window that `help` brings up (created once, elsewhere).
    void setAboutWindow(TForm2* about) { m_about = about; }

    // Key-down of the list editors: Enter (key code 13) becomes 0, so the editor ignores it and
    // keeps a single line; modifiers do not matter.
    void outlistKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);

    // The runner of the window's long file jobs (Rename, finishing and undoing one).
    FileJob* fileJob() const { return m_fileJob; }
    // What the window shows of the checks: the summary, the findings list, the preview.
    PlanReview* planReview() const { return m_review; }
    // «Отменить переименование»: undoes the last Rename (context menu of the plan view, its own key).
    QAction* undoAction() const { return m_undoAction; }

    // The queue of a day (formqueue.cpp): its window, made at the first call; showQueue opens
    // `table`, or the last table, or asks for one; loadUnit takes a unit's fields and prepares it.
    QueueWindow* queueWindow();
    void showQueue(const QString& table = QString());
    void loadUnit(const JobFields& fields);

public slots:
    void creatorClick();
    void renamerClick();
    void cleanClick();
    void helpClick();
    void selectFrontClick();
    void showhlpChange();
    void TableDblClick();
    // Undoes the last Rename of the working folder after a confirmation.
    void undoLastRename();
    // Offers to finish or undo an unfinished Rename found in the working folder (at start and
    // before Prepare and Rename). Returns true when there was none, so the caller may go on.
    bool settleUnfinishedJournal();

signals:
    // A control that jobFields() reads changed its value; `fields` are the values now.
    void jobFieldsChanged(const JobFields& fields);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpControls();
    void setButtonPictures();
    void setUpKeyboardAndDrops(); // formaccess.cpp
    void setUpQueue();            // formqueue.cpp
    QPointer<QueueWindow> m_queue;
    QString m_frontToolTip;
    void rememberDesignGeometry();
    void placeAnchoredControls();
    QSize m_designSize;
    QHash<const QWidget*, QRect> m_designGeometry;
    // The summary line and the preview panel share the plan view's place while they are shown.
    void placePlanReview();
    PlanReview* m_review = nullptr;
    // Saves the persisted fields once: at the close, or before destruction if never closed.
    void saveSettings(bool tellOperator);
    bool m_settingsSaved = false;
    void finishJournal();
    // Shows in the summary line that a run (or its undo) is unfinished, until it is settled.
    void noteUnfinished(const Journal& journal, int done);
    void undoJournal(bool ask);
    // Reports a Rename or a finished one; `certificate` is the block that the view keeps when
    // only the certifying-sheet file is missing.
    void showRenameOutcome(const RenameResult& result, const QStringList& certificate, const RenameRun& run);
    // Tells the outcome of a file job: a notice (with the failed lines), or for a stopped one the
    // offer to carry it on; a run left unfinished is noted in the summary line.
    void showOutcome(const Outcome& outcome);
    // The unfinished run's question, after `preface` (why it is asked now) when given.
    void offerUnfinishedRun(const QString& preface);
    // While a file job runs only «Стоп» (and Esc) takes input; the rest is disabled.
    void setJobRunning(bool running);
    QList<QPointer<QWidget>> m_disabledForJob;
    QPointer<QWidget> m_focusBeforeJob;
    QAction* m_stopAction = nullptr;
    bool m_closeAfterJob = false;
    void showPlanMenu(const QPoint& position);
    // The operator changed the order of the scans in the plan view: plan anew at once.
    void planOrderChanged();
    // `orderEdit`: the plan shown numbered anew after an order edit, its scans not read again.
    void showPrepared(const PrepareResult& result, bool orderEdit = false);
    // Rename once the scans are checked: the question, then the job.
    void askAndRename(bool replanned);
    // The folder no longer lists the plan's scans as Prepare did: says so, prepares anew, true.
    bool replanIfScansChanged();
    SourceListing m_listing; // of the plan shown, for its order edits
    // Prepare as the button does; true when a plan is shown afterwards.
    bool prepareAnew();
    // Emits jobFieldsChanged() for every change of a control that jobFields() reads.
    void watchJobFields();
    FileJob* m_fileJob = nullptr;
    QAction* m_undoAction = nullptr;
    Plan m_plan;

    std::unique_ptr<Ui::TForm1> ui;
    QPointer<TForm2> m_about;
};
