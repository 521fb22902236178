/*
 * Reads a table of archive units, in which each row is either a heading or a unit, and shows a
 * state for every unit; it can then rename the ready units or undo one unit's renaming. openTable
 * fills the model and hands the unit rows to lookAt, which maps LookAtUnit over them on a thread
 * pool; each result comes back through m_watcher into m_states and showState. renameReady and
 * undoChosenUnit run their work in m_run with QtConcurrent::run and post every widget change back
 * to the window's thread. The worker checks the shared m_stop flag. setRunning locks the buttons,
 * and busy() refuses new work while look-ups or a run are under way. The window's place and its
 * last table are kept in foliant.ini.
 */
#include "foliantmain/queuewindow.h"
#include "ui_queuewindow.h"

#include "apply/journal.h"
#include "apply/journalarchive.h"
#include "apply/outcome.h"
#include "apply/resume.h"
#include "files/unitpaths.h"
#include "apply/renameplan.h"
#include "apply/undo.h"
#include "apply/worklock.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/screenfit.h"
#include "plan/findings.h"
#include "plan/prepare.h"
#include "settings/inifile.h"
#include "sheets/sheetnames.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QShortcut>
#include <QStandardItemModel>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The foliant.ini section used by the constructor, lastTable and saveSettings.
const QString Section = QStringLiteral("TApplication.Form1");

// ColumnCount stays last: it sizes the model, and a heading's span covers ColumnCount - 1 columns,
// six here, from the second column to the end.
enum Column { NumberColumn, UnitColumnText, TitleColumn, ScansColumn, SheetsColumn, WarningsColumn, StateColumn, ColumnCount };

} // namespace

QueueWindow::QueueWindow(QWidget* parent) : QWidget(parent, Qt::Window), ui(new Ui::QueueWindow)
{
    ui->setupUi(this);
    m_model = new QStandardItemModel(0, ColumnCount, this);
    // The first column is the unit's row in the table, as the messages about a row name it.
    m_model->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Фонд / Опись / Дело"), QStringLiteral("Заголовок"),
                                        QStringLiteral("Сканы"), QStringLiteral("Листы"), QStringLiteral("Предупреждения"),
                                        QStringLiteral("Состояние")});
    ui->units->setModel(m_model);
    ui->units->verticalHeader()->hide();
    ui->units->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    ui->units->horizontalHeader()->setSectionResizeMode(WarningsColumn, QHeaderView::Interactive);
    ui->units->setColumnWidth(NumberColumn, 50);
    ui->units->setColumnWidth(UnitColumnText, 150);
    ui->units->setColumnWidth(ScansColumn, 60);
    ui->units->setColumnWidth(SheetsColumn, 90);
    ui->units->setColumnWidth(WarningsColumn, 200);
    ui->units->setColumnWidth(StateColumn, 170);
    ui->progress->hide();
    ui->progressText->hide();
    ui->stop->hide();

    m_watcher = new QFutureWatcher<UnitState>(this);
    connect(m_watcher, &QFutureWatcher<UnitState>::resultReadyAt, this, [this](int index) {
        if (index < m_looking.size()) {
            const int line = m_looking.at(index);
            m_states[line] = m_watcher->resultAt(index);
            showState(line);
            --m_pending;
        }
    });

    connect(ui->units, &QAbstractItemView::doubleClicked, this, &QueueWindow::chooseLine);
    // Both Return and Enter choose the current line, but only while the table itself has the focus
    // (WidgetShortcut).
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(QKeySequence(key), ui->units);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { chooseLine(ui->units->currentIndex()); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape clicks Stop, and a disabled button ignores click(), so Escape is dead once
    // setRunning(false) has disabled it.
    connect(escape, &QShortcut::activated, ui->stop, &QPushButton::click);
    // Stop only raises m_stop. The worker reads it before each unit and through stopRequested, so
    // the current file is finished first. Each run clears the flag before it starts.
    connect(ui->stop, &QPushButton::clicked, this, [this] {
        m_stop = true;
        ui->stop->setEnabled(false);
        ui->progressText->setText(QStringLiteral("Останавливаю после текущего файла…"));
    });
    connect(ui->renameReady, &QPushButton::clicked, this, &QueueWindow::renameReady);
    connect(ui->report, &QPushButton::clicked, this, &QueueWindow::writeReport);
    connect(ui->undoUnit, &QPushButton::clicked, this, &QueueWindow::undoChosenUnit);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The chooser is read at click time, so a chooser set later is used too. The window only emits
    // tableWanted; opening the table is left to whoever listens.
    connect(ui->openTable, &QPushButton::clicked, this, [this] {
        const QString path = tableChooser ? tableChooser(this) : QString();
        if (!path.isEmpty())
            emit tableWanted(path);
    });
    tableChooser = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Таблица дел"), QString(),
                                            QStringLiteral("Таблицы (*.xlsx *.ods *.csv *.txt);;Все файлы (*)"));
    };
    reportChooser = [](QWidget* owner) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Отчёт за день"),
                                            QStringLiteral("отчёт-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)),
                                            QStringLiteral("CSV (*.csv)"));
    };

    // The window's place as it was left.
    IniFile ini;
    if (ini.load(QStringLiteral("foliant.ini"))) {
        const int width = ini.value(Section, QStringLiteral("queue_Width")).toInt();
        const int height = ini.value(Section, QStringLiteral("queue_Height")).toInt();
        // A stored size smaller than 300×200 is ignored, and the stored position is then ignored
        // with it.
        if (width >= 300 && height >= 200) {
            resize(width, height);
            move(ini.value(Section, QStringLiteral("queue_Left")).toInt(), ini.value(Section, QStringLiteral("queue_Top")).toInt());
        }
    }
    KeepWholeOnScreen(this);
}

QueueWindow::~QueueWindow()
{
    // The flag goes up first so that a rename loop breaks before its next unit. Both futures are
    // then waited on, because their lambdas capture `this` and write into its members.
    m_stop = true;
    m_watcher->cancel();
    m_watcher->waitForFinished();
    m_run.waitForFinished();
}

QString QueueWindow::lastTable()
{
    IniFile ini;
    return ini.load(QStringLiteral("foliant.ini")) ? ini.value(Section, QStringLiteral("queue_Table")) : QString();
}

void QueueWindow::saveSettings() const
{
    IniFile ini;
    if (!ini.load(QStringLiteral("foliant.ini")))
        return; // a settings file that cannot be read is not written over
    ini.setValue(Section, QStringLiteral("queue_Table"), m_tablePath);
    ini.setValue(Section, QStringLiteral("queue_Left"), QString::number(x()));
    ini.setValue(Section, QStringLiteral("queue_Top"), QString::number(y()));
    ini.setValue(Section, QStringLiteral("queue_Width"), QString::number(width()));
    ini.setValue(Section, QStringLiteral("queue_Height"), QString::number(height()));
    ini.save(QStringLiteral("foliant.ini"));
}

void QueueWindow::closeEvent(QCloseEvent* event)
{
    // Closing is refused during a run, because the worker keeps posting to this window and reading
    // its m_stop.
    if (m_running) {
        ShowNotice(DialogCaption(), QStringLiteral("Идёт переименование очереди: остановите его (Стоп или Esc)."),
                   DialogKind::Information);
        event->ignore();
        return;
    }
    saveSettings();
    QWidget::closeEvent(event);
}

bool QueueWindow::busy() const
{
    return m_pending > 0 || m_running;
}

bool QueueWindow::openTable(const QString& path, const JobFields& base)
{
    // On any failure the table already shown stays as it was.
    if (m_running)
        return false;
    UnitTable table;
    QString error;
    if (!ReadUnitTable(path, &table, &error)) {
        ShowNotice(DialogCaption(), QStringLiteral("Таблица «%1» не открыта. %2").arg(QDir::toNativeSeparators(path), error),
                   DialogKind::Error);
        return false;
    }
    // The old look-ups are cancelled and waited on before m_table and m_states are replaced.
    // m_pending is zeroed because results the cancel drops never lower it.
    m_watcher->cancel();
    m_watcher->waitForFinished();
    m_pending = 0;
    CheckUnitFolders(table, table.rows, base);
    m_table = table;
    m_base = base;
    m_tablePath = path;
    m_chosen = -1;
    ui->tableName->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    m_states = QVector<UnitState>(m_table.rows.size());
    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(int(m_table.rows.size()));
    // Spans belong to row indices, so a heading's span from the previous table would otherwise
    // cover a unit row of the new one.
    ui->units->clearSpans();
    QVector<int> lines;
    for (int i = 0; i < m_table.rows.size(); ++i) {
        const UnitRow& row = m_table.rows.at(i);
        m_states[i].row = row.row;
        // Every state starts as Heading or NoScans until its look-up replaces it; heading rows are
        // never looked at.
        m_states[i].kind = row.kind == UnitRow::Heading ? UnitState::Heading : UnitState::NoScans;
        m_model->setItem(i, NumberColumn, new QStandardItem(QString::number(row.row)));
        if (row.kind == UnitRow::Heading) {
            m_model->setItem(i, UnitColumnText, new QStandardItem(row.heading));
            ui->units->setSpan(i, UnitColumnText, 1, ColumnCount - 1);
            continue;
        }
        // Unit fields come from the table row combined with the base fields given to openTable.
        const JobFields f = UnitFields(m_table, row, m_base);
        m_model->setItem(i, UnitColumnText, new QStandardItem(QStringList{f.fond, f.Opic, f.delo}.join(QStringLiteral(" / "))));
        m_model->setItem(i, TitleColumn, new QStandardItem(row.value(UnitColumn::Title)));
        m_model->setItem(i, StateColumn, new QStandardItem(QStringLiteral("проверяется…")));
        lines.append(i);
    }
    saveSettings();
    lookAt(lines);
    return true;
}

void QueueWindow::lookAt(const QVector<int>& lines)
{
    // The table and base fields are copied into the map function, so pool threads never read
    // members that the window's thread may replace.
    m_looking = lines;
    m_pending = int(lines.size());
    const UnitTable table = m_table;
    const JobFields base = m_base;
    const std::function<UnitState(int)> look = [table, base](int line) {
        const UnitRow& row = table.rows.at(line);
        return LookAtUnit(row, UnitFields(table, row, base));
    };
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Under Qt 6 the look-ups run on the window's own pool, m_lookPool.
    m_watcher->setFuture(QtConcurrent::mapped(&m_lookPool, m_looking, look));
#else
    m_watcher->setFuture(QtConcurrent::mapped(m_looking, look)); // Qt 5 maps on the global pool only
#endif
}

JobFields QueueWindow::unitFields(int line) const
{
    return UnitFields(m_table, m_table.rows.at(line), m_base);
}

void QueueWindow::showState(int line)
{
    const UnitState& s = m_states.at(line);
    if (s.kind == UnitState::Heading)
        return;
    // The scan count is shown only for states that have counted scans; Faulty, NoScans and Failed
    // leave it blank.
    const bool counted = s.kind != UnitState::Faulty && s.kind != UnitState::NoScans && s.kind != UnitState::Failed;
    // Each call puts a new item in place of the old one, so an earlier background colour goes with
    // it. The tooltip repeats the text unless another one is given.
    auto set = [&](int column, const QString& text, const QString& tip = QString()) {
        QStandardItem* item = new QStandardItem(text);
        item->setToolTip(tip.isEmpty() ? text : tip);
        m_model->setItem(line, column, item);
    };
    set(ScansColumn, counted ? QString::number(s.scans) : QString());
    set(SheetsColumn, s.firstSheet.isEmpty() ? QString() : QStringLiteral("%1–%2").arg(s.firstSheet, s.lastSheet));
    set(WarningsColumn, s.warnings ? QStringLiteral("%1: %2").arg(s.warnings).arg(s.firstWarning) : QString());
    set(StateColumn, UnitStateText(s));
    QColor colour;
    switch (s.kind) {
    case UnitState::Renamed:
        colour = QColor(0xd8, 0xf0, 0xd8);
        break;
    case UnitState::Warnings:
    case UnitState::Unfinished:
        colour = QColor(0xfb, 0xf0, 0xc8);
        break;
    case UnitState::Failed:
    case UnitState::Faulty:
        colour = QColor(0xf6, 0xd6, 0xd6);
        break;
    default:
        break;
    }
    if (colour.isValid())
        m_model->item(line, StateColumn)->setBackground(colour);
}

void QueueWindow::chooseLine(const QModelIndex& index)
{
    // Choosing is ignored during a run and on heading rows. m_chosen keeps the line so that
    // refreshChosen can look at it again.
    if (!index.isValid() || m_running)
        return;
    const int line = index.row();
    if (m_table.rows.at(line).kind != UnitRow::Unit)
        return;
    m_chosen = line;
    emit unitChosen(unitFields(line));
}

void QueueWindow::refreshChosen()
{
    // Only when idle: lookAt replaces m_looking, and results still pending would otherwise be
    // matched to the wrong lines.
    if (m_chosen >= 0 && m_chosen < m_table.rows.size() && !busy()) {
        m_model->setItem(m_chosen, StateColumn, new QStandardItem(QStringLiteral("проверяется…")));
        lookAt({m_chosen});
    }
}

void QueueWindow::setRunning(bool running)
{
    m_running = running;
    // Stop is the only button left enabled during a run.
    for (QWidget* w : {static_cast<QWidget*>(ui->renameReady), static_cast<QWidget*>(ui->undoUnit), static_cast<QWidget*>(ui->openTable),
                       static_cast<QWidget*>(ui->report), static_cast<QWidget*>(ui->closeButton)})
        w->setEnabled(!running);
    ui->stop->setVisible(running);
    ui->stop->setEnabled(running);
    ui->progress->setVisible(running);
    ui->progressText->setVisible(running);
}

void QueueWindow::renameReady()
{
    if (busy())
        return;
    QVector<int> ready;
    QStringList names;
    int scans = 0;
    // Only units whose state is Ready are renamed, and their scans add up to the progress range.
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i).kind == UnitState::Ready) {
            ready.append(i);
            names.append(QStringLiteral("строка %1: %2 (сканов: %3)").arg(m_states.at(i).row).arg(m_states.at(i).stem).arg(m_states.at(i).scans));
            scans += m_states.at(i).scans;
        }
    }
    if (ready.isEmpty()) {
        ShowNotice(DialogCaption(), QStringLiteral("Готовых к переименованию дел в очереди нет."), DialogKind::Information);
        return;
    }
    const QString question = QStringLiteral("Вы хорошо подумали?\nПереименовать готовые дела (%1, сканов: %2):\n%3")
                                 .arg(ready.size())
                                 .arg(scans)
                                 .arg(names.join(QLatin1Char('\n')));
    if (AskYesNo(DialogCaption(), question, DialogKind::Confirmation, DialogButtons::YesNo, 460) != ResultYes)
        return;

    // The fields are built here on the window's thread, and the worker gets copies of them and of
    // the table.
    QVector<QPair<int, JobFields>> jobs;
    for (const int line : ready)
        jobs.append({line, unitFields(line)});
    m_stop = false;
    // qMax keeps the range non-zero, because a 0–0 range turns a QProgressBar into a busy
    // indicator.
    ui->progress->setRange(0, qMax(1, scans));
    ui->progress->setValue(0);
    setRunning(true);
    const UnitTable table = m_table;
    m_run = QtConcurrent::run([this, jobs, table, scans] {
        // Held across the units, so that no other job comes between a unit's Prepare and its
        // Rename; Rename's own hold of the lock nests in it.
        WorkLock lock;
        QString message;
        // Every change to widgets or to m_states from the worker goes through post, queued onto
        // the window's thread in the order posted.
        auto post = [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
        if (!lock.acquire(&message)) {
            post([message] { ShowNotice(DialogCaption(), message, DialogKind::Error); });
        } else {
            QElapsedTimer clock;
            clock.start();
            int done = 0;
            bool stopped = false;
            for (const auto& job : jobs) {
                if (m_stop)
                    break;
                const int line = job.first;
                const JobFields& fields = job.second;
                const QString stem = BuildNameStem(fields);
                const PrepareResult prepared = Prepare(fields);
                // A unit is renamed only if Prepare is done with a non-empty plan, CheckPlan has
                // no findings, and no file of its stem is already in the output folder. Any other
                // unit is skipped but still looked at again.
                const bool clean = prepared.kind == PrepareResult::Done && !prepared.plan.entries.isEmpty()
                    && CheckPlan(prepared.plan, fields).isEmpty() && FilesOfStemInOutputFolder(stem) == 0;
                if (clean) {
                    const int before = done;
                    const int unitScans = int(prepared.plan.entries.size());
                    RenameProgress progress;
                    // Worked example: with scans 300, before 100, unitScans 50 and position 20,
                    // now is 120. After 6000 ms, left = 6000*180/120/1000 = 9 seconds. When now is
                    // 0, left is -1 and no estimate is shown. The clock is captured by reference,
                    // so the callback may run only inside RenamePlan.
                    progress.setPosition = [&, before, unitScans, stem](int position) {
                        const int now = before + qMin(position, unitScans);
                        const qint64 ms = clock.elapsed();
                        const qint64 left = now > 0 ? ms * (scans - now) / now / 1000 : -1;
                        post([this, now, stem, position, unitScans, left] {
                            ui->progress->setValue(now);
                            ui->progressText->setText(QStringLiteral("%1: скан %2 из %3%4")
                                                          .arg(stem).arg(qMin(position, unitScans)).arg(unitScans)
                                                          .arg(left >= 0 ? QStringLiteral(" · осталось около %1 с").arg(left) : QString()));
                        });
                    };
                    progress.stopRequested = [this] { return m_stop.load(); };
                    RenameOptions options;
                    options.withSha = fields.withsha;
                    const bool copy = fields.withcopy;
                    const RenameResult result = RenamePlan(prepared.plan, stem, fields.lzok, [copy] { return copy; }, progress, options);
                    // done moves past the whole unit even when RenamePlan stopped part of the way
                    // through it.
                    done = before + unitScans;
                    stopped = result.kind == RenameResult::Stopped;
                }
                // Every job is looked at again, renamed or not, so that its row shows what is on
                // disk now.
                const UnitState state = LookAtUnit(table.rows.at(line), fields);
                post([this, line, state] {
                    // A renamed unit's journal names its scans, not its sheets: they are kept from before.
                    UnitState shown = state;
                    if (shown.firstSheet.isEmpty()) {
                        shown.firstSheet = m_states.at(line).firstSheet;
                        shown.lastSheet = m_states.at(line).lastSheet;
                    }
                    m_states[line] = shown;
                    showState(line);
                });
                // The break comes after the unit's state has been posted, so a stopped unit still
                // shows its partial result.
                if (stopped)
                    break;
            }
            // runStopped is emitted only when RenamePlan reported Stopped. A stop seen at the head
            // of the loop breaks without it.
            post([this, stopped] {
                if (stopped)
                    emit runStopped();
            });
        }
        // This is posted last and also when the lock fails. Queued calls run in order, so the
        // buttons come back only after every state update.
        post([this] { setRunning(false); });
    });
}

void QueueWindow::writeReport()
{
    // No report is possible before a table has been opened.
    if (m_tablePath.isEmpty())
        return;
    const QString path = reportChooser ? reportChooser(this) : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (WriteDayReport(path, m_states, &error))
        ShowNotice(DialogCaption(), QStringLiteral("Отчёт за день записан: %1").arg(QDir::toNativeSeparators(path)),
                   DialogKind::Information);
    else
        ShowNotice(DialogCaption(), QStringLiteral("Отчёт «%1» не записан: %2").arg(QDir::toNativeSeparators(path), error),
                   DialogKind::Error);
}

void QueueWindow::undoChosenUnit()
{
    // Undo acts on the table's current row, not on m_chosen, and only on a unit row.
    const int line = ui->units->currentIndex().row();
    if (busy() || line < 0 || line >= m_table.rows.size() || m_table.rows.at(line).kind != UnitRow::Unit)
        return;
    const QString stem = BuildNameStem(unitFields(line));
    const QString path = JournalOfUnit(stem);
    Journal journal;
    QString error;
    if (path.isEmpty()) {
        ShowNotice(DialogCaption(), QStringLiteral("Отменять нечего: у дела «%1» нет журнала переименования.").arg(stem),
                   DialogKind::Information);
        return;
    }
    // A journal read without error but with another stem gets the message "журнал другого дела" in
    // place of an empty error.
    if (!ReadJournal(path, &journal, &error) || !SamePathText(journal.stem, stem)) {
        ShowNotice(DialogCaption(), JournalNotReadMessage(path, error.isEmpty() ? QStringLiteral("журнал другого дела") : error),
                   DialogKind::Error);
        return;
    }
    if (AskYesNo(DialogCaption(), UndoQuestion(journal), DialogKind::Confirmation, DialogButtons::YesNo, 420) != ResultYes)
        return;
    m_stop = false;
    // The progress counts journal lines, and qMax keeps the range non-zero as for renaming.
    ui->progress->setRange(0, qMax(1, int(journal.lines.size())));
    ui->progress->setValue(0);
    setRunning(true);
    const UnitRow row = m_table.rows.at(line);
    const JobFields fields = unitFields(line);
    m_run = QtConcurrent::run([this, path, row, fields, line] {
        auto post = [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
        RenameProgress progress;
        // post is captured by reference. It lives in the worker lambda until UndoRename returns,
        // and the progress is called only inside UndoRename.
        progress.setPosition = [&post, this](int position) { post([this, position] { ui->progress->setValue(position); }); };
        progress.stopRequested = [this] { return m_stop.load(); };
        const UndoResult result = UndoRename(path, progress);
        const UnitState state = LookAtUnit(row, fields);
        // The buttons come back before the state is updated and the outcome is shown, so the
        // outcome notice appears over a window that is already idle.
        post([this, result, state, line] {
            setRunning(false);
            m_states[line] = state;
            showState(line);
            ShowOutcome(UndoOutcome(result, OutcomeReader::Window));
        });
    });
}
