#include "foliantmain/planreview.h"

#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/jobtexts.h"
#include "foliantmain/plantable.h"
#include "foliantmain/scanpreview.h"
#include "plan/plan.h"
#include "plan/sourcefiles.h"
#include "sheets/sheetnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <QPalette>

namespace {

constexpr int kSummaryHeight = 18; // one line of the window's font
constexpr int kSummaryGap = 2;
constexpr int kPanelGap = 6;
// Warnings listed in the question before Rename; the rest are counted.
constexpr int kListedWarnings = 8;
// Lines of the findings list in sight at once; more scroll.
constexpr int kFindingsRows = 4;
constexpr int kEntryRole = Qt::UserRole + 1; // the plan entry of a finding, -1 for the unit

} // namespace

PlanReview::PlanReview(QWidget* window, PlanTable* table, QLabel* summary, QCheckBox* preview,
                       ScanPreview* panel, QCheckBox* findingsSwitch, QListWidget* findingsList,
                       const Plan* plan, std::function<JobFields()> fields)
    : QObject(window), m_window(window), m_table(table), m_summary(summary), m_preview(preview),
      m_panel(panel), m_listSwitch(findingsSwitch), m_list(findingsList), m_plan(plan), m_fields(std::move(fields))
{
    // The summary row («Предупреждения», «Просмотр») is there from the start: the plan view keeps
    // one height whether or not there is a plan.
    m_panel->hide();
    m_list->hide();
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long warning wraps rather than losing its end.
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click, Enter or a double click takes the operator to the scan the warning is about.
    connect(m_list, &QListWidget::itemClicked, this, &PlanReview::findingChosen);
    connect(m_list, &QListWidget::itemActivated, this, &PlanReview::findingChosen);
    // Enter stays with the list: it is not the window's default button then.
    m_list->installEventFilter(this);
    connect(m_listSwitch, &QCheckBox::toggled, this, [this] { place(m_area); });
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_table, &PlanTable::currentLineChanged, this, &PlanReview::showSelected);
    // The plan leaves the view after Rename or New: the marks, the summary and the panel go too.
    connect(m_table, &PlanTable::linesChanged, this, [this] {
        if (!havePlan() && m_checking) {
            dropCheck(); // the check of a plan that is gone
            m_unchecked = false;
        }
        if (!havePlan() && !m_summary->text().isEmpty())
            refresh();
    });
    connect(m_preview, &QCheckBox::toggled, this, [this] {
        place(m_area);
        showSelected();
    });
}

void PlanReview::fieldsChanged(const JobFields& fields)
{
    if (!havePlan())
        return;
    if (m_checking && !MadeFromFields(*m_plan, fields))
        dropCheck(); // the check of the old fields' plan
    refresh();
}

void PlanReview::setNote(const QString& note)
{
    if (note == m_note)
        return;
    m_note = note;
    refresh();
}

bool PlanReview::stale() const
{
    return havePlan() && !MadeFromFields(*m_plan, m_fields());
}

bool PlanReview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findingChosen(m_list->currentItem());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PlanReview::havePlan() const
{
    // New and Rename clear the view before the plan: an empty view has no plan to review.
    return !m_plan->entries.isEmpty() && m_table->lineCount() > 0;
}

PlanReview::~PlanReview()
{
    if (m_cancel)
        *m_cancel = true;
    // A check reads the scans of its own copy of the plan; it stops at the next scan.
    for (QFutureWatcher<ScanReadings>* check : std::as_const(m_checks)) {
        disconnect(check, nullptr, this, nullptr);
        check->waitForFinished();
    }
}

void PlanReview::planPrepared()
{
    if (m_checking)
        dropCheck();
    ++m_generation;
    m_scanFindings.clear();
    m_readings = ScanReadings();
    m_targetFindings = CheckTargets(*m_plan);
    m_unchecked = false;
    const JobFields fields = m_fields();
    m_checkExt = fields.ext;
    m_planFront = fields.front;
    m_checking = havePlan();
    refresh(); // the plan and the fields' warnings at once
    if (!m_checking) {
        m_window->unsetCursor();
        return;
    }
    startCheck();
}

void PlanReview::orderEdited()
{
    if (!havePlan() || m_unchecked || (!m_checking && !ReadingsCover(m_readings, *m_plan, m_checkExt))) {
        planPrepared(); // nothing to judge from: the scans are read
        return;
    }
    m_targetFindings = CheckTargets(*m_plan);
    if (!m_checking)
        m_scanFindings = JudgeScans(*m_plan, m_readings);
    refresh();
}

void PlanReview::whenChecked(std::function<void()> then)
{
    if (!havePlan()) {
        then();
        return;
    }
    // A check dropped when a field was edited is made again for the plan to be carried out.
    if (m_unchecked && !m_checking)
        startCheck();
    if (!m_checking) {
        then();
        return;
    }
    m_whenChecked = std::move(then);
}

bool PlanReview::sourcesChanged() const
{
    return havePlan() && !SourcesUnchanged(*m_plan, m_planFront, m_checkExt);
}

void PlanReview::dropCheck()
{
    ++m_generation; // its outcome, when it comes, belongs to no plan shown
    if (m_cancel)
        *m_cancel = true;
    m_checking = false;
    m_unchecked = true;
    m_whenChecked = nullptr;
    m_window->unsetCursor();
}

void PlanReview::startCheck()
{
    // The scans are read off the window's thread: the window stays alive on thousands of them.
    // The reading holds for any order of the same scans (the left-out ones are read too).
    const int generation = m_generation;
    m_checking = true;
    m_unchecked = false;
    m_window->setCursor(Qt::BusyCursor);
    const Plan plan = *m_plan;
    const QString ext = m_checkExt;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    auto* check = new QFutureWatcher<ScanReadings>(this);
    m_checks.append(check);
    connect(check, &QFutureWatcher<ScanReadings>::finished, this, [this, check, generation] {
        m_checks.removeOne(check);
        check->deleteLater();
        scansChecked(generation, check->result());
    });
    check->setFuture(QtConcurrent::run([plan, ext, cancel] { return ReadScans(plan, ext, [cancel] { return cancel->load(); }); }));
}

void PlanReview::scansChecked(int generation, const ScanReadings& readings)
{
    if (generation != m_generation)
        return; // a newer plan, or none: this outcome is stale
    m_checking = false;
    m_window->unsetCursor();
    m_readings = readings;
    // The plan as it is now: an order edit made while the scans were read is judged too.
    m_scanFindings = JudgeScans(*m_plan, m_readings);
    refresh();
    if (m_whenChecked) {
        const std::function<void()> then = std::move(m_whenChecked);
        m_whenChecked = nullptr;
        then();
    }
}

Findings PlanReview::findings() const
{
    if (!havePlan())
        return Findings();
    const JobFields fields = m_fields();
    Findings all = CheckFields(fields);
    all += CheckOrder(*m_plan);
    all += CheckCompleteness(*m_plan, fields);
    all += m_targetFindings;
    all += m_scanFindings;
    return all;
}

void PlanReview::refresh()
{
    m_shown = findings();
    // Each flagged line's reasons, one a line (ReasonsOf, in one pass over the findings).
    QHash<int, QString> marks;
    for (const Finding& finding : m_shown) {
        if (finding.entry < 0)
            continue;
        QString& reasons = marks[finding.entry];
        if (!reasons.isEmpty())
            reasons += QLatin1Char('\n');
        reasons += finding.message;
    }
    m_table->setLineMarks(marks);
    m_stale = stale();
    m_table->setStale(m_stale);
    if (havePlan()) {
        const JobFields fields = m_fields();
        m_folder = QDir::current().absoluteFilePath(OutputFolder(BuildNameStem(fields)));
        m_expected = ExpectedScans(fields);
        showSummary();
        QStringList unitWarnings;
        for (const Finding& finding : m_shown) {
            if (finding.entry < 0)
                unitWarnings.append(finding.message);
        }
        m_summary->setToolTip(unitWarnings.join(QLatin1Char('\n')));
        QPalette palette = m_window->palette();
        if (!m_shown.isEmpty() || m_stale)
            palette.setColor(QPalette::WindowText, WarningColor());
        m_summary->setPalette(palette);
    }
    if (!havePlan()) {
        m_summary->setText(m_note);
        m_summary->setToolTip(QString());
        m_summary->setPalette(m_window->palette());
    }
    fillFindingsList();
    place(m_area); // the list's height follows the number of warnings
    showSelected();
}

bool PlanReview::findingsListShown() const
{
    return havePlan() && m_listSwitch->isChecked() && !m_shown.isEmpty();
}

void PlanReview::fillFindingsList()
{
    const QStringList lines = FindingLines(m_shown);
    // The same warnings again (a field typed that changes none of them): the list stays as it
    // is, with the operator's place in it.
    QStringList now;
    for (int i = 0; i < m_list->count(); ++i)
        now.append(m_list->item(i)->text());
    if (now == lines && havePlan())
        return;
    m_list->clear();
    m_listLaidOut = -1;
    if (!havePlan())
        return;
    for (int i = 0; i < m_shown.size() && i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines.at(i), m_list);
        item->setData(kEntryRole, m_shown.at(i).entry);
        item->setForeground(WarningColor());
        item->setToolTip(lines.at(i));
    }
}

void PlanReview::findingChosen(QListWidgetItem* item)
{
    const int entry = item ? item->data(kEntryRole).toInt() : -1;
    if (entry < 0 || entry >= m_plan->entries.size() || entry >= m_table->lineCount())
        return;
    // The plan line of the scan, with its picture beside the plan.
    m_table->setCaretLine(entry, true);
    if (!m_preview->isChecked())
        m_preview->setChecked(true);
    else
        showSelected();
}

void PlanReview::showSummary()
{
    const int warnings = int(m_shown.size());
    // A stale plan is said first, where it is never cut off.
    QString stale = m_stale ? StalePlanText() + QStringLiteral(" · ") : QString();
    if (!m_note.isEmpty())
        stale.prepend(m_note + QStringLiteral(" · ")); // a run left unfinished, before all
    const QString checking = m_checking ? QStringLiteral(" · проверяю сканы…")
        : m_unchecked ? QStringLiteral(" · сканы не проверены: поля изменены после «Подготовить»")
                      : QString();
    const QString full = stale + PlanSummary(*m_plan, m_folder, warnings, m_expected) + checking;
    const QFontMetrics metrics(m_summary->font());
    const int room = m_summary->width() - 8;
    if (metrics.horizontalAdvance(full) <= room || !havePlan()) {
        m_summary->setText(full);
        return;
    }
    // A long folder gives way in its middle, so that both of its ends stay in sight.
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(m_folder));
    const int rest = metrics.horizontalAdvance(full) - metrics.horizontalAdvance(native);
    const QString shortFolder = metrics.elidedText(native, Qt::ElideMiddle, qMax(40, room - rest - 4));
    m_summary->setText(stale + PlanSummary(*m_plan, shortFolder, warnings, m_expected) + checking);
}

QString PlanReview::warningLines(int* count)
{
    if (!havePlan()) {
        *count = 0;
        return QString();
    }
    m_targetFindings = CheckTargets(*m_plan); // the unit's folder as it is now
    refresh();
    *count = int(m_shown.size());
    QStringList lines;
    for (const QString& line : FindingLines(m_shown).mid(0, kListedWarnings))
        lines.append(QStringLiteral("• ") + line);
    if (m_shown.size() > kListedWarnings)
        lines.append(QStringLiteral("… и ещё %1.").arg(m_shown.size() - kListedWarnings));
    return lines.join(QLatin1Char('\n'));
}

void PlanReview::place(const QRect& tableArea)
{
    m_area = tableArea;
    if (tableArea.isEmpty())
        return;
    QRect table = tableArea;
    {
        table.setHeight(tableArea.height() - kSummaryHeight - kSummaryGap);
        const int boxWidth = m_preview->sizeHint().width();
        const int switchWidth = m_listSwitch->sizeHint().width();
        const int y = table.bottom() + 1 + kSummaryGap;
        m_preview->setGeometry(tableArea.right() + 1 - boxWidth, y, boxWidth, kSummaryHeight);
        m_listSwitch->setGeometry(m_preview->x() - 10 - switchWidth, y, switchWidth, kSummaryHeight);
        m_summary->setGeometry(tableArea.left(), y, m_listSwitch->x() - 10 - tableArea.left(), kSummaryHeight);
        if (havePlan())
            showSummary();
    }
    const bool listed = findingsListShown();
    if (listed) {
        // Under the plan, as many lines as there are warnings up to a few; the plan keeps the rest.
        // The list's width first: the wrapped lines' heights depend on it.
        m_list->setGeometry(tableArea.left(), m_list->y(), tableArea.width(), qMax(m_list->height(), 20));
        if (m_listLaidOut != tableArea.width()) {
            // Laid out again only when its lines or its width changed: thousands of wrapped
            // lines take their time.
            m_list->doItemsLayout();
            m_listLaidOut = tableArea.width();
        }
        int rowsHeight = 0;
        for (int row = 0; row < qMin(kFindingsRows, m_list->count()); ++row)
            rowsHeight += qMax(m_list->visualItemRect(m_list->item(row)).height(), m_list->fontMetrics().height());
        const int height = qMin(rowsHeight + 2 * m_list->frameWidth() + 2, table.height() / 2);
        table.setHeight(table.height() - height - kSummaryGap);
        m_list->setGeometry(tableArea.left(), table.bottom() + 1 + kSummaryGap, tableArea.width(), height);
    }
    m_list->setVisible(listed);
    const bool panel = havePlan() && m_preview->isChecked();
    if (panel) {
        // A third of the width, never less than a thumbnail that can be made out.
        const int width = qMax(220, tableArea.width() * 3 / 10);
        table.setWidth(tableArea.width() - width - kPanelGap);
        m_panel->setGeometry(table.right() + 1 + kPanelGap, table.top(), width, table.height());
    }
    m_panel->setVisible(panel);
    m_table->setGeometry(table);
}

void PlanReview::showSelected()
{
    if (m_panel->isHidden())
        return;
    const int line = m_table->caretLine();
    const int numbered = int(m_plan->entries.size());
    if (line >= numbered && line - numbered < m_plan->leftOut.size()) {
        // A scan left out of the plan, shown below it.
        m_panel->showScan(m_plan->leftOut.at(line - numbered), QString());
        return;
    }
    if (line < 0 || line >= numbered) {
        m_panel->showScan(QString(), QString());
        return;
    }
    // The panel names the file itself: its reasons go without the file's name in front.
    const QString source = m_plan->entries.at(line).source;
    const QString named = QStringLiteral("«%1»: ").arg(QDir::toNativeSeparators(source));
    QStringList reasons = ReasonsOf(m_shown, line).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& reason : reasons) {
        if (reason.startsWith(named))
            reason.remove(0, named.size());
    }
    m_panel->showScan(source, reasons.join(QLatin1Char('\n')));
}
