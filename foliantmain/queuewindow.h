#pragma once
// «Очередь»: the units of a day from a table, one row a unit with its state read from the disk,
// filled in on worker threads. A double click (or Enter) hands a unit to the main window; «
// Переименовать готовые» renames every unit that is ready, on a worker thread, Esc stopping it
// after the file in hand.

#include "queue/unitstate.h"
#include "queue/unittable.h"
#include "sheets/jobfields.h"

#include <QFuture>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QStandardItemModel;
template <typename T> class QFutureWatcher;

namespace Ui {
class QueueWindow;
}

class QueueWindow : public QWidget {
    Q_OBJECT
public:
    explicit QueueWindow(QWidget* parent = nullptr);
    ~QueueWindow() override;

    // Reads the table and lists its units at once; their states fill in as they are looked at.
    // `base` gives the fields the table has no column for. A table that is wrong is said and
    // nothing is listed (false).
    bool openTable(const QString& path, const JobFields& base);
    QString tablePath() const { return m_tablePath; }
    // The rows as shown (a table row a line) and their states.
    QStandardItemModel* model() const { return m_model; }
    const QVector<UnitState>& states() const { return m_states; }
    // True while lines are still being looked at (until their states are shown) or a rename runs.
    bool busy() const;
    // The unit of a line of the list, its fields as the main window takes them.
    JobFields unitFields(int line) const;
    // Looks at the line chosen last again (after the main window renamed or undid it).
    void refreshChosen();

    // Asks where to write the day's report; replaceable for tests. Empty text: cancelled.
    std::function<QString(QWidget*)> reportChooser;
    // Asks for a table to open; replaceable for tests.
    std::function<QString(QWidget*)> tableChooser;

    // "queue_Table" and the window's place in foliant.ini ([TApplication.Form1] queue_Left, …).
    static QString lastTable();

signals:
    // The operator chose the unit of a line: the main window takes its fields and prepares it.
    void unitChosen(const JobFields& fields);
    // Asked for by «Открыть таблицу…»: the main window gives its fields as the base.
    void tableWanted(const QString& path);
    // A rename of the queue was stopped: its unit is to be finished or undone.
    void runStopped();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void lookAt(const QVector<int>& lines);
    void showState(int line);
    void chooseLine(const QModelIndex& index);
    void renameReady();
    void undoChosenUnit();
    void writeReport();
    void setRunning(bool running);
    void saveSettings() const;

    std::unique_ptr<Ui::QueueWindow> ui;
    QStandardItemModel* m_model = nullptr;
    QString m_tablePath;
    UnitTable m_table;
    JobFields m_base;
    QVector<UnitState> m_states;
    QVector<int> m_looking;
    // The units are looked at on threads of the window's own: the global pool is where the
    // painting of the windows splits its work, and a table's worth of look-ups queued there
    // would hold every paint (and the window with it) until the last unit is done.
    QThreadPool m_lookPool;
    QFutureWatcher<UnitState>* m_watcher = nullptr;
    QFuture<void> m_run;
    std::atomic<bool> m_stop{false};
    int m_pending = 0;      // lines still being looked at
    bool m_running = false; // «Переименовать готовые» under way
    int m_chosen = -1;
};
