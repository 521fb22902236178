#include "foliantmain/planreview.h"

#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/plantable.h"
#include "foliantmain/scanpreview.h"
#include "plan/plan.h"
#include "sheets/sheetnames.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace {

constexpr int kSummaryHeight = 18; // one line of the window's font
constexpr int kSummaryGap = 2;
constexpr int kPanelGap = 6;
// Warnings listed in the question before Rename; the rest are counted.
constexpr int kListedWarnings = 8;

} // namespace

PlanReview::PlanReview(QWidget* window, PlanTable* table, QLabel* summary, QCheckBox* preview,
                       ScanPreview* panel, const Plan* plan, std::function<JobFields()> fields)
    : QObject(window), m_window(window), m_table(table), m_summary(summary), m_preview(preview),
      m_panel(panel), m_plan(plan), m_fields(std::move(fields))
{
    m_summary->hide();
    m_preview->hide();
    m_panel->hide();
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_table, &QPlainTextEdit::cursorPositionChanged, this, &PlanReview::showSelected);
    // The plan leaves the view after Rename or New: the marks, the summary and the panel go too.
    connect(m_table, &QPlainTextEdit::textChanged, this, [this] {
        if (!havePlan() && !m_summary->isHidden())
            refresh();
    });
    connect(m_preview, &QCheckBox::toggled, this, [this] {
        place(m_area);
        showSelected();
    });
    // Fields that the warnings and the output folder read are checked again as they are typed.
    for (const char* name : {"lastlist", "prefix", "viddoc", "fond", "Opic", "delo", "list"}) {
        if (auto* edit = window->findChild<QLineEdit*>(QLatin1String(name)))
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (havePlan())
                    refresh();
            });
    }
    for (const char* name : {"isPrefix", "isViddoc", "isFond", "isOpic", "isDelo"}) {
        if (auto* box = window->findChild<QCheckBox*>(QLatin1String(name)))
            connect(box, &QCheckBox::toggled, this, [this] {
                if (havePlan())
                    refresh();
            });
    }
}

bool PlanReview::havePlan() const
{
    // New and Rename clear the view before the plan: an empty view has no plan to review.
    return !m_plan->entries.isEmpty() && m_table->lineCount() > 0;
}

void PlanReview::planPrepared()
{
    m_scanFindings = havePlan() ? CheckScans(*m_plan, m_fields().ext) : Findings();
    refresh();
}

Findings PlanReview::findings() const
{
    if (!havePlan())
        return Findings();
    const JobFields fields = m_fields();
    Findings all = CheckFields(fields);
    all += CheckCompleteness(*m_plan, fields);
    all += m_scanFindings;
    return all;
}

void PlanReview::refresh()
{
    m_shown = findings();
    QHash<int, QString> marks;
    for (const Finding& finding : m_shown) {
        if (finding.entry >= 0)
            marks[finding.entry] = ReasonsOf(m_shown, finding.entry);
    }
    m_table->setLineMarks(marks);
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
        if (!m_shown.isEmpty())
            palette.setColor(QPalette::WindowText, WarningColor());
        m_summary->setPalette(palette);
    }
    const bool changed = !m_summary->isHidden() != havePlan();
    m_summary->setVisible(havePlan());
    m_preview->setVisible(havePlan());
    if (changed)
        place(m_area);
    showSelected();
}

void PlanReview::showSummary()
{
    const int warnings = int(m_shown.size());
    const QString full = PlanSummary(*m_plan, m_folder, warnings, m_expected);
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
    m_summary->setText(PlanSummary(*m_plan, shortFolder, warnings, m_expected));
}

bool PlanReview::confirmRename()
{
    if (!havePlan())
        return true;
    refresh();
    if (m_shown.isEmpty())
        return true;
    QStringList lines;
    for (const QString& line : FindingLines(m_shown).mid(0, kListedWarnings))
        lines.append(QStringLiteral("• ") + line);
    if (m_shown.size() > kListedWarnings)
        lines.append(QStringLiteral("… и ещё %1.").arg(m_shown.size() - kListedWarnings));
    const QString question = QStringLiteral("Проверка сканов и полей нашла предупреждения (%1):\n\n%2\n\n"
                                            "Переименовать всё равно?")
                                 .arg(m_shown.size())
                                 .arg(lines.join(QLatin1Char('\n')));
    return AskYesNo(DialogCaption(), question, DialogKind::Confirmation, DialogButtons::YesNo, 600) == ResultYes;
}

void PlanReview::place(const QRect& tableArea)
{
    m_area = tableArea;
    if (tableArea.isEmpty())
        return;
    QRect table = tableArea;
    if (!m_summary->isHidden()) {
        table.setHeight(tableArea.height() - kSummaryHeight - kSummaryGap);
        const int boxWidth = m_preview->sizeHint().width();
        const int y = table.bottom() + 1 + kSummaryGap;
        m_preview->setGeometry(tableArea.right() + 1 - boxWidth, y, boxWidth, kSummaryHeight);
        m_summary->setGeometry(tableArea.left(), y, tableArea.width() - boxWidth - 10, kSummaryHeight);
        if (havePlan())
            showSummary();
    }
    const bool panel = !m_summary->isHidden() && m_preview->isChecked();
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
    if (line < 0 || line >= m_plan->entries.size()) {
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
