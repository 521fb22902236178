#include "foliantmain/form1.h"
#include "ui_form1.h"

#include "apply/backup.h"
#include "apply/journal.h"
#include "apply/outcome.h"
#include "apply/renameplan.h"
#include "apply/resume.h"
#include "apply/undo.h"
#include "apply/worklock.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/screenfit.h"
#include "look/afterfirstpaint.h"
#include "look/programfont.h"
#include "foliantmain/planreview.h"
#include "foliantmain/filejob.h"
#include "foliantmain/focusframe.h"
#include "foliantmain/jobtexts.h"
#include "foliantmain/tooltipswitch.h"
#include "settings/widgetpropertyhost.h"
#include "plan/prepare.h"
#include "plan/reorder.h"
#include "sheets/sheetnames.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>

#include <utility>

static void initFormResources()
{
    // The resources of a static library must be brought in by hand.
    Q_INIT_RESOURCE(form1);
}

namespace {

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Enter as such, not a combination with Ctrl, Alt or Shift.
bool isPlainEnter(const QKeyEvent* event)
{
    return isEnterKey(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Keeps the widgets it watches from reacting to a new font while it lives (the font is theirs
// all the same).
class FontChangeHold : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::FontChange || QObject::eventFilter(watched, event);
    }
};

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TForm1)
{
    initFormResources();
    // The controls are made in the program's face: none is laid out in another first.
    setFont(ProgramFont(font()));
    ui->setupUi(this);
    rememberDesignGeometry();
    setUpControls();

    connect(ui->creator, &QPushButton::clicked, this, &TForm1::creatorClick);
    connect(ui->renamer, &QPushButton::clicked, this, &TForm1::renamerClick);
    connect(ui->clean, &QPushButton::clicked, this, &TForm1::cleanClick);
    connect(ui->help, &QPushButton::clicked, this, &TForm1::helpClick);
    connect(ui->selectFront, &QPushButton::clicked, this, &TForm1::selectFrontClick);
    connect(ui->showhlp, &QCheckBox::toggled, this, &TForm1::showhlpChange);
    connect(ui->Table, &PlanTable::doubleClicked, this, &TForm1::TableDblClick);
    // Numbered anew once the edited lines are painted where they go.
    connect(ui->Table, &PlanTable::orderChanged, this, &TForm1::planOrderChanged, Qt::QueuedConnection);
    setUpKeyboardAndDrops();
    m_review = new PlanReview(this, ui->Table, ui->summary, ui->preview, ui->previewPanel, ui->findings,
                              ui->findingsList, &m_plan, [this] { return jobFields(); });
    watchJobFields();
    connect(this, &TForm1::jobFieldsChanged, m_review, &PlanReview::fieldsChanged);

    m_fileJob = new FileJob(this, ui->ProgressBar1);
    connect(m_fileJob, &FileJob::started, this, [this] { setJobRunning(true); });
    // The window is the operator's again before the outcome is told.
    connect(m_fileJob, &FileJob::workDone, this, [this] { setJobRunning(false); });
    connect(m_fileJob, &FileJob::finished, this, [this] {
        if (m_closeAfterJob)
            QTimer::singleShot(0, this, &QWidget::close);
    });
    ui->stop->hide();
    ui->stop->setFont(ui->creator->font());
    connect(ui->stop, &QPushButton::clicked, m_fileJob, &FileJob::requestStop);
    connect(ui->stop, &QPushButton::clicked, this, [this] {
        ui->stop->setText(QStringLiteral("Останавливаю…"));
        ui->stop->setEnabled(false);
    });
    // Esc stops a running job after the file in hand (and does nothing otherwise).
    m_stopAction = new QAction(QStringLiteral("Стоп"), this);
    m_stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopAction->setShortcutContext(Qt::WindowShortcut);
    m_stopAction->setEnabled(false);
    addAction(m_stopAction);
    connect(m_stopAction, &QAction::triggered, ui->stop, &QPushButton::click);
    // Undoing a Rename is a command of its own, never the Ctrl+Z of an order edit in the plan.
    m_undoAction = new QAction(UndoRenameCommand(), this);
    m_undoAction->setShortcut(UndoRenameKey());
    m_undoAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_undoAction);
    connect(m_undoAction, &QAction::triggered, this, &TForm1::undoLastRename);
    setUpQueue();
    ui->Table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Table, &QWidget::customContextMenuRequested, this, &TForm1::showPlanMenu);
    // A Rename left unfinished in this working folder is offered as soon as the window runs.
    QTimer::singleShot(0, this, [this] { settleUnfinishedJournal(); });

    // The window opens where it was put, not centred by the system.
    move(404, 114);
    // The saved fields, position and size replace the design values before the window is shown.
    WidgetPropertyHost host(this);
    QString settingsProblem;
    if (!IniPropStorage1.restore(host, &settingsProblem))
        ShowNotice(DialogCaption(), settingsProblem + QStringLiteral(" Поля заполнены значениями по умолчанию."),
                   DialogKind::Error, DialogButtons::Ok);
    KeepWholeOnScreen(this);
    showhlpChange();
}

TForm1::~TForm1()
{
    saveSettings(false);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_fileJob->isRunning()) {
        // The files are never left half done: the job stops after the file in hand, then the
        // window closes.
        event->ignore();
        if (m_closeAfterJob)
            return;
        if (AskYesNo(DialogCaption(),
                     QStringLiteral("Идёт работа с файлами. Остановить её после текущего файла и закрыть окно?\n"
                                    "Незаконченное переименование можно будет завершить или отменить позже."),
                     DialogKind::Confirmation, DialogButtons::YesNo, 450)
            == ResultYes) {
            m_closeAfterJob = true;
            ui->stop->click();
        }
        return;
    }
    saveSettings(true);
    QWidget::closeEvent(event);
}

void TForm1::saveSettings(bool tellOperator)
{
    if (m_settingsSaved)
        return;
    m_settingsSaved = true;
    QString error;
    if (IniPropStorage1.save(WidgetPropertyHost(this), &error))
        return;
    // The window closes all the same; the operator learns that the fields were not kept.
    if (tellOperator)
        ShowNotice(DialogCaption(), error, DialogKind::Error);
    else
        qWarning("%s", qUtf8Printable(error));
}

void TForm1::setUpControls()
{
    const QFont base = font(); // the program's face, set before the controls were made

    QFont field = base;
    field.setPixelSize(15);
    const QList<QWidget*> fifteen{ui->prefix, ui->viddoc,   ui->fond,    ui->Opic,    ui->delo,
                                  ui->ext,    ui->list,     ui->front,   ui->vidnum,  ui->razvorot,
                                  ui->rezhim, ui->creator,  ui->renamer, ui->help,    ui->clean,
                                  ui->withcopy, ui->withsha, ui->Table,   ui->lastlist};
    {
        // A drop-down list reacts to a new font by making the window of its list at once. That
        // window takes the list's face from it whenever it is made: here, when first opened.
        FontChangeHold hold;
        for (QComboBox* box : {ui->vidnum, ui->razvorot, ui->rezhim})
            box->installEventFilter(&hold);
        for (QWidget* w : fifteen)
            w->setFont(field);
    }

    QFont lists;
    lists.setFamilies(InstalledFaces({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}));
    lists.setStyleHint(QFont::TypeWriter);
    lists.setPixelSize(19);
    lists.setBold(true);
    for (ListEditor* editor : {ui->passlist, ui->literalist, ui->oborotlist}) {
        editor->setFont(lists);
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Text, Qt::black);
        editor->setPalette(pal);
        editor->setLines({QString()});
        editor->installEventFilter(this);
    }

    const QSize pictureSize(16, 16);
    for (QPushButton* button : {ui->creator, ui->renamer, ui->help, ui->clean})
        button->setIconSize(pictureSize);
    // The pictures come once the window is on the screen: reading them has every image plugin
    // loaded to recognise them. Until then a blank of their size keeps the captions in place.
    QPixmap blank(pictureSize);
    blank.fill(Qt::transparent);
    for (QPushButton* button : {ui->creator, ui->renamer, ui->help, ui->clean})
        button->setIcon(QIcon(blank));
    AfterFirstPaint(this, [this] { setButtonPictures(); });
    // The focused button shows a frame of the selection colour over its face.
    auto* focusFrame = new FocusFrameStyle;
    focusFrame->setParent(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setStyle(focusFrame);
    // The default button: Enter in a field that has no use for it runs Prepare. Rename and New
    // have keys of their own, apart from the labels' Alt letters and the plan's keys.
    ui->creator->setDefault(true);
    ui->renamer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ui->clean->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));

    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->installEventFilter(this);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->installEventFilter(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(this);
    ui->Table->installEventFilter(this);

    ui->ProgressBar1->setRange(0, 100);
    ui->ProgressBar1->setValue(0);

    // Captions are never cut off: a caption wider than its place grows to the right.
    for (QLabel* label : findChildren<QLabel*>())
        if (label != ui->Label8)
            label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->resize(qMax(box->width(), box->sizeHint().width()), box->height());
}

void TForm1::setButtonPictures()
{
    ui->creator->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, ui->creator));
    ui->renamer->setIcon(style()->standardIcon(QStyle::SP_BrowserReload, nullptr, ui->renamer));
    ui->help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton, nullptr, ui->help));
    ui->clean->setIcon(QIcon(QStringLiteral(":/foliantmain/new16.png")));
}

void TForm1::rememberDesignGeometry()
{
    // Straight after setupUi every control stands where the .ui file puts it.
    m_designSize = size();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_designGeometry.insert(child, child->geometry());
}

void TForm1::placeAnchoredControls()
{
    // Rows 1 and 2 and the left buttons keep their places. The rest follows the window's width
    // around its centre line (Label8) and its right edge; only the plan view grows in height.
    // Every edge keeps the distance the .ui file gives it from the line it is tied to.
    enum Tie { Near, Centre, Far };
    struct Rule {
        QWidget* widget;
        Tie left, right, top, bottom;
    };
    const Rule rules[] = {
        {ui->Label8, Centre, Centre, Near, Near},
        {ui->passlist, Near, Far, Near, Near},
        {ui->literalist, Near, Centre, Near, Near},
        {ui->Label11, Centre, Centre, Near, Near},
        {ui->oborotlist, Centre, Far, Near, Near},
        {ui->clean, Far, Far, Near, Near},
        {ui->queue, Far, Far, Near, Near},
        {ui->help, Far, Far, Near, Near},
        {ui->showhlp, Far, Far, Near, Near},
        {ui->selectFront, Far, Far, Near, Near},
        {ui->front, Centre, Far, Near, Near},
        {ui->Label7, Centre, Centre, Near, Near},
        {ui->Table, Near, Far, Near, Far},
        {ui->ProgressBar1, Near, Far, Far, Far},
        {ui->stop, Far, Far, Far, Far},
    };
    const int grownX = width() - m_designSize.width();
    const int grownY = height() - m_designSize.height();
    const int centreShift = width() / 2 - m_designSize.width() / 2;
    const auto shiftX = [&](Tie tie) { return tie == Near ? 0 : tie == Centre ? centreShift : grownX; };
    const auto shiftY = [&](Tie tie) { return tie == Far ? grownY : 0; };

    for (const Rule& rule : rules) {
        const QRect design = m_designGeometry.value(rule.widget);
        const QPoint topLeft(design.x() + shiftX(rule.left), design.y() + shiftY(rule.top));
        if (rule.left == rule.right && rule.top == rule.bottom) {
            // Moved only: a caption keeps the width it was given to show all of its text.
            rule.widget->move(topLeft);
            continue;
        }
        const QPoint bottomRight(design.right() + shiftX(rule.right), design.bottom() + shiftY(rule.bottom));
        rule.widget->setGeometry(QRect(topLeft, bottomRight));
    }
    if (!ui->stop->isHidden()) {
        // The bar gives «Стоп» its right end while a job runs.
        QRect bar = ui->ProgressBar1->geometry();
        bar.setRight(ui->stop->x() - 7);
        ui->ProgressBar1->setGeometry(bar);
    }
    placePlanReview();
}

void TForm1::placePlanReview()
{
    if (m_review)
        m_review->place(ui->Table->geometry());
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAnchoredControls();
}

JobFields TForm1::jobFields() const
{
    JobFields f;
    f.prefix = ui->prefix->text();
    f.viddoc = ui->viddoc->text();
    f.fond = ui->fond->text();
    f.Opic = ui->Opic->text();
    f.delo = ui->delo->text();
    f.list = ui->list->text();
    f.ext = ui->ext->text();
    f.front = ui->front->text();
    f.lastlist = ui->lastlist->text();
    f.vidnum = ui->vidnum->currentIndex();
    f.razvorot = ui->razvorot->currentIndex();
    f.rezhim = ui->rezhim->currentIndex();
    f.isPrefix = ui->isPrefix->isChecked();
    f.isViddoc = ui->isViddoc->isChecked();
    f.isFond = ui->isFond->isChecked();
    f.isOpic = ui->isOpic->isChecked();
    f.isDelo = ui->isDelo->isChecked();
    f.isRezhim = ui->isRezhim->isChecked();
    f.lzok = ui->lzok->isChecked();
    f.addzero = ui->addzero->isChecked();
    f.withcopy = ui->withcopy->isChecked();
    f.withsha = ui->withsha->isChecked();
    f.passlist = ui->passlist->lines();
    f.literalist = ui->literalist->lines();
    f.oborotlist = ui->oborotlist->lines();
    const PlanOrder order = ui->Table->order();
    f.order = order.numbered;
    f.leftout = order.leftOut;
    return f;
}

void TForm1::watchJobFields()
{
    // The same controls as jobFields() reads (the order excepted: its edits plan anew at once).
    const auto changed = [this] { emit jobFieldsChanged(jobFields()); };
    for (QLineEdit* edit : {ui->prefix, ui->viddoc, ui->fond, ui->Opic, ui->delo, ui->list, ui->ext, ui->front,
                            ui->lastlist})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QComboBox* box : {ui->vidnum, ui->razvorot, ui->rezhim})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    for (QCheckBox* box : {ui->isPrefix, ui->isViddoc, ui->isFond, ui->isOpic, ui->isDelo, ui->isRezhim, ui->lzok,
                           ui->addzero, ui->withcopy, ui->withsha})
        connect(box, &QCheckBox::toggled, this, changed);
    for (ListEditor* editor : {ui->passlist, ui->literalist, ui->oborotlist})
        connect(editor, &QPlainTextEdit::textChanged, this, changed);
}

void TForm1::outlistKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    if (key == 13)
        key = 0;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    if (watched == ui->passlist || watched == ui->literalist || watched == ui->oborotlist) {
        int code = isEnterKey(key) ? 13 : key->key();
        outlistKeyDown(watched, code, key->modifiers());
        return code == 0; // a discarded key never reaches the editor
    }
    if (watched == ui->Table) {
        if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            // Shift+F10: the plan's menu, at the caret's line.
            showPlanMenu(ui->Table->cursorRect().center());
            return true;
        }
        // Enter, or the menu key, opens the scan of the caret's line, as a double click does.
        if (!isEnterKey(key) && key->key() != Qt::Key_Menu)
            return false;
        TableDblClick();
        return true;
    }
    if (!isPlainEnter(key))
        return QWidget::eventFilter(watched, event);
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        // Enter presses the focused button.
        button->click();
        return true;
    }
    // Edits, drop-down lists and check boxes have no use for Enter: the default button gets it.
    ui->creator->click();
    return true;
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (isPlainEnter(event)) {
        ui->creator->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::creatorClick()
{
    prepareAnew();
}

bool TForm1::prepareAnew()
{
    // An interrupted Rename is finished or undone first, never numbered anew.
    if (!settleUnfinishedJournal())
        return false;
    const JobFields fields = jobFields();
    SourceListing listing;
    const PrepareResult result = Prepare(fields, &listing);
    // Files of this unit already in its output folder: the new plan would number into them.
    // A folder that cannot be listed may hold them just as well: its problem is asked about alike.
    QString problem;
    const int taken = result.kind == PrepareResult::Done ? FilesOfStemInOutputFolder(result.plan.stem, &problem) : 0;
    if (taken != 0
        && AskYesNo(DialogCaption(),
                    (taken > 0 ? OutputFolderTakenMessage(result.plan.stem, taken) : problem)
                        + QStringLiteral("\n\nВсё равно подготовить план?"),
                    DialogKind::Confirmation, DialogButtons::YesNo, 450)
            != ResultYes)
        return false;
    m_listing = std::move(listing); // the listing of the plan shown, and of no other
    showPrepared(result);
    return result.kind == PrepareResult::Done && !m_plan.isEmpty();
}

void TForm1::showPrepared(const PrepareResult& result, bool orderEdit)
{
    m_review->setNote(QString());
    ui->Table->showPlan(result.plan);
    m_plan = result.plan;
    // The view names every scan in a set order it follows: that order makes this very plan.
    const PlanOrder shown = ui->Table->order();
    m_plan.fields.order = shown.numbered;
    m_plan.fields.leftout = shown.leftOut;
    if (orderEdit && result.kind == PrepareResult::Done)
        m_review->orderEdited();
    else
        m_review->planPrepared();
    if (result.kind == PrepareResult::Notice)
        ShowNotice(DialogCaption(), result.message, DialogKind::Information, DialogButtons::Ok);
    else if (result.kind == PrepareResult::Error)
        ShowNotice(DialogCaption(), result.message, DialogKind::Error, DialogButtons::Ok);
}

void TForm1::planOrderChanged()
{
    // As Prepare: an interrupted Rename is finished or undone first, never numbered anew.
    if (!settleUnfinishedJournal())
        return;
    // The same scans numbered anew from the listing Prepare made: the folder is not listed again
    // while the fields still name the folder and the mask it listed. Scans that only change places
    // are numbered in memory, from the plan shown.
    const JobFields fields = jobFields();
    if (m_listing.natural.isEmpty() || m_listing.front != fields.front || m_listing.ext != fields.ext) {
        showPrepared(Prepare(fields, &m_listing));
        return;
    }
    PrepareResult result;
    if (!PrepareReordered(m_plan, fields, m_listing, &result))
        result = PrepareFromListing(fields, m_listing);
    showPrepared(result, true);
}

void TForm1::renamerClick()
{
    if (m_fileJob->isRunning() || !settleUnfinishedJournal())
        return;
    if (m_plan.isEmpty()) {
        if (AskYesNo(DialogCaption(), QStringLiteral("Вы хорошо подумали?"), DialogKind::Confirmation,
                     DialogButtons::YesNo, 400)
            == ResultYes)
            ShowNotice(DialogCaption(), NotPreparedMessage(), DialogKind::Information, DialogButtons::Ok);
        return;
    }
    if (replanIfScansChanged())
        return;
    // Nor is it carried out from fields other than those of the moment: a field changed since
    // Prepare has the plan made again, shown, and asked about.
    const bool replanned = m_review->stale();
    if (replanned && !prepareAnew())
        return;
    // The question waits for the scans' own warnings; the window stays the operator's meanwhile.
    m_review->whenChecked([this, replanned] { askAndRename(replanned); });
}

bool TForm1::replanIfScansChanged()
{
    // A scan never gets a name from a plan that no longer matches the folder: when scans were
    // added, removed or written since Prepare, nothing is renamed and the plan is made again.
    // Otherwise what Prepare checked still holds and the scans are not read again.
    if (!m_review->sourcesChanged())
        return false;
    ShowNotice(DialogCaption(), ScansChangedText(m_review->planFolder()), DialogKind::Information, DialogButtons::Ok);
    creatorClick();
    return true;
}

void TForm1::askAndRename(bool replanned)
{
    if (m_fileJob->isRunning() || m_plan.isEmpty())
        return;
    // Everything Rename does comes from the plan; copying and the manifest are its own options.
    const JobFields fields = jobFields();
    const bool copy = fields.withcopy;
    RenameOptions options;
    options.withSha = fields.withsha;

    // One question that says what is about to happen, warnings included.
    RenameWhat what;
    what.replanned = replanned;
    what.scans = int(m_plan.entries.size());
    what.copy = copy;
    what.withSha = options.withSha;
    what.certificate = m_plan.fields.lzok;
    what.source = m_plan.fields.front;
    what.folder = QDir::current().absoluteFilePath(OutputFolder(m_plan.stem));
    what.warnings = m_review->warningLines(&what.warningCount);
    if (AskYesNo(DialogCaption(), RenameQuestionText(what), DialogKind::Confirmation, DialogButtons::YesNo,
                 what.warningCount > 0 ? 600 : 520)
        != ResultYes)
        return;
    // The question may have stood open for a while.
    if (replanIfScansChanged())
        return;

    // The files are processed off the window's thread; the outcome is told when they are done.
    const Plan plan = m_plan;
    const int scans = what.scans;
    m_fileJob->start<RenameResult>(
        scans,
        [plan, copy, options](const RenameProgress& progress) {
            return RenamePlan(plan, [copy] { return copy; }, progress, options);
        },
        [this, run = RenameRun{plan.stem, scans, copy, false}](const RenameResult& result) {
            showRenameOutcome(result, m_plan.certificate, run);
        });
}

void TForm1::setJobRunning(bool running)
{
    if (running) {
        m_focusBeforeJob = focusWidget(); // where the operator was, given back afterwards
        m_disabledForJob.clear();
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == ui->stop || child == ui->ProgressBar1 || !child->isEnabled())
                continue;
            child->setEnabled(false);
            m_disabledForJob.append(child);
        }
        ui->stop->setText(QStringLiteral("Стоп"));
        ui->stop->setEnabled(true);
        ui->stop->show();
        // The window has the keyboard again once the question is gone: Esc reaches «Стоп».
        activateWindow();
        ui->stop->setFocus();
    } else {
        for (const QPointer<QWidget>& child : m_disabledForJob) {
            if (child)
                child->setEnabled(true);
        }
        m_disabledForJob.clear();
        ui->stop->hide();
        if (m_focusBeforeJob && m_focusBeforeJob->isEnabled() && m_focusBeforeJob->isVisible())
            m_focusBeforeJob->setFocus();
        m_focusBeforeJob = nullptr;
    }
    m_stopAction->setEnabled(running);
    m_undoAction->setEnabled(!running);
    setAcceptDrops(!running);
    placeAnchoredControls();
}

void TForm1::showRenameOutcome(const RenameResult& result, const QStringList& certificate, const RenameRun& run)
{
    PlanTable* table = ui->Table;
    QProgressBar* bar = ui->ProgressBar1;
    const Outcome outcome = RenameOutcome(result, run, OutcomeReader::Window);
    // Every scan of the plan is done: its order must not number the next unit's scans, and the
    // bar reaches its end before the notice.
    const bool scansDone = outcome.severity == Outcome::Done || outcome.severity == Outcome::PartlyDone;
    if (scansDone) {
        table->setOrder(PlanOrder());
        bar->setValue(bar->maximum());
    }
    showOutcome(outcome);
    if (scansDone) {
        table->clear();
        if (outcome.keepCertificate) {
            // The view keeps the certifying sheet, which is not on disk yet.
            m_plan.entries.clear();
            m_plan.certificate = QStringList(certificate); // may be m_plan's own
            table->appendLines(m_plan.certificate);
        } else {
            m_plan.clear();
        }
    }
    if (outcome.severity == Outcome::Done)
        m_review->setNote(outcome.text.section(QLatin1Char('\n'), 1)); // what was done, until the next Prepare
    bar->setValue(0);
}

void TForm1::showOutcome(const Outcome& outcome)
{
    if (outcome.severity == Outcome::Stopped) {
        // The run stays journaled: the operator carries it on or takes it back, now or later.
        if (!m_closeAfterJob)
            QTimer::singleShot(0, this, [this, text = outcome.text] { offerUnfinishedRun(text); });
        return;
    }
    ShowOutcome(outcome);
    Journal journal;
    int done = 0;
    if (outcome.unfinished && FindUnfinishedJournal(&journal, &done))
        noteUnfinished(journal, done);
}

bool TForm1::settleUnfinishedJournal()
{
    if (m_fileJob->isRunning())
        return false;
    Journal journal;
    if (!FindUnfinishedJournal(&journal))
        return true;
    offerUnfinishedRun(QString());
    return false;
}

void TForm1::offerUnfinishedRun(const QString& preface)
{
    Journal journal;
    int done = 0;
    if (m_fileJob->isRunning() || !FindUnfinishedJournal(&journal, &done))
        return;
    QString running; // a run still going in another process: nothing to finish or undo yet
    if (WorkLock::heldElsewhere(&running)) {
        ShowNotice(DialogCaption(), running, DialogKind::Information, DialogButtons::Ok);
        return;
    }
    QString question;
    QStringList buttons;
    if (journal.undoing) {
        // An undo left unfinished is carried on, never the run finished over it.
        question = preface.isEmpty() ? UnfinishedUndoQuestion(journal, done) : preface;
        const int choice = AskChoice(DialogCaption(), question, DialogKind::Confirmation,
                                     {ContinueUndoCommand(), QStringLiteral("Позже")}, 1);
        if (choice == 0)
            undoJournal(false);
        else
            noteUnfinished(journal, done);
        return;
    }
    if (preface.isEmpty()) {
        question = UnfinishedRunQuestion(journal, done);
        buttons << QStringLiteral("Завершить переименование") << UndoRenameCommand() << QStringLiteral("Позже");
    } else {
        question = preface;
        buttons << QStringLiteral("Завершить") << UndoRenameCommand() << QStringLiteral("Позже");
    }
    // The safe answer is the default: nothing happens until the operator says so.
    const int choice = AskChoice(DialogCaption(), question, DialogKind::Confirmation, buttons, 2);
    if (choice == 0)
        finishJournal();
    else if (choice == 1)
        undoJournal(false);
    else
        noteUnfinished(journal, done);
}

void TForm1::noteUnfinished(const Journal& journal, int done)
{
    // Until it is settled the summary line says so (under a plan shown, once the plan goes).
    m_review->setNote(UnfinishedRunNote(journal, done));
}

void TForm1::finishJournal()
{
    m_review->setNote(QString());
    Journal journal;
    ReadJournal(JournalFileName(), &journal);
    const RenameRun run = RunOfJournal(journal);
    const int doneBefore = DoneLineCount(journal);
    const QStringList certificate = journal.certificate;
    m_fileJob->start<RenameResult>(
        run.scans, [](const RenameProgress& progress) { return FinishRename(JournalFileName(), progress); },
        [this, certificate, run](const RenameResult& result) { showRenameOutcome(result, certificate, run); },
        doneBefore);
}

void TForm1::undoJournal(bool ask)
{
    m_review->setNote(QString());
    if (!QFileInfo::exists(JournalFileName())) {
        ShowNotice(DialogCaption(), NothingToUndoMessage(), DialogKind::Information, DialogButtons::Ok);
        return;
    }
    Journal journal;
    QString error;
    if (!ReadJournal(JournalFileName(), &journal, &error)) {
        ShowNotice(DialogCaption(), JournalNotReadMessage(JournalFileName(), error), DialogKind::Error,
                   DialogButtons::Ok);
        return;
    }
    if (ask && AskYesNo(DialogCaption(), UndoRunQuestion(journal), DialogKind::Confirmation, DialogButtons::YesNo, 450)
            != ResultYes)
        return;
    // Undo goes from the last line back: the lines no run left on their new places (those a stopped
    // undo brought back, those a stopped rename never reached) come first and pass at once.
    const int scans = int(journal.lines.size());
    const int doneBefore = scans - DoneLineCount(journal);
    m_fileJob->start<UndoResult>(
        scans, [](const RenameProgress& progress) { return UndoRename(JournalFileName(), progress); },
        [this](const UndoResult& result) {
            showOutcome(UndoOutcome(result, OutcomeReader::Window));
            ui->ProgressBar1->setValue(0);
        },
        doneBefore);
}

void TForm1::undoLastRename()
{
    if (!m_fileJob->isRunning())
        undoJournal(true);
}

void TForm1::showPlanMenu(const QPoint& position)
{
    std::unique_ptr<QMenu> menu(ui->Table->createStandardContextMenu(position));
    menu->addSeparator();
    menu->addActions(ui->Table->orderActions());
    menu->addSeparator();
    menu->addAction(m_undoAction);
    m_undoAction->setEnabled(QFileInfo::exists(JournalFileName()));
    menu->exec(ui->Table->viewport()->mapToGlobal(position));
    m_undoAction->setEnabled(true);
}

void TForm1::cleanClick()
{
    const QString question = QStringLiteral("Будут очищены поля Фонд, Опись, Дело, «по», строки с\n"
                                            "пропущенными, литерными и оборотными ноиерами листов.\n"
                                            "\n"
                                            "Продолжать?");
    if (AskYesNo(DialogCaption(), question, DialogKind::Confirmation, DialogButtons::YesNo, 450) != ResultYes)
        return;
    const QString stem = BuildNameStem(jobFields());
    // The backup is named after the unit on the screen, so it holds that unit: the fields go to
    // the settings file first. A file that cannot be written is said, and nothing is backed up.
    QString error;
    if (!IniPropStorage1.save(WidgetPropertyHost(this), &error))
        ShowNotice(DialogCaption(), error, DialogKind::Error, DialogButtons::Ok);
    else if (BackupSettings(IniPropStorage1.fileName(), stem))
        ShowNotice(BackupNoticeCaption(), QStringLiteral("Резервная копия создана."), DialogKind::Information,
                   DialogButtons::Ok);

    ui->Table->clear();
    ui->Table->setOrder(PlanOrder()); // the order belongs to the unit (kept in its backup)
    m_plan.clear();
    ui->oborotlist->clearLines();
    ui->literalist->clearLines();
    ui->passlist->clearLines();
    ui->delo->clear();
    ui->Opic->clear();
    ui->fond->clear();
    ui->lastlist->clear(); // the last sheet belongs to the unit, like its number
    ui->fond->setFocus();
}

void TForm1::helpClick()
{
    if (m_about)
        m_about->showAbout();
}

void TForm1::selectFrontClick()
{
    const QString title = QStringLiteral("Выберите каталог исходных файлов");
    // A relative folder is taken from the working folder; one that does not exist starts the
    // choice in the working folder.
    const QString typed = ui->front->text();
    QString start = QDir::currentPath();
    if (!typed.isEmpty()) {
        const QFileInfo info(QDir::current(), QDir::fromNativeSeparators(typed));
        if (info.isDir())
            start = info.absoluteFilePath();
    }
    QString chosen;
    if (folderChooser)
        chosen = folderChooser(this, title, start);
    else
        chosen = QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        ui->front->setText(QDir::toNativeSeparators(chosen));
}

void TForm1::showhlpChange()
{
    SetToolTipsEnabled(ui->showhlp->isChecked());
}

void TForm1::TableDblClick()
{
    // The source of the plan line under the caret, from the plan itself (the block has none).
    const int line = ui->Table->caretLine();
    const int numbered = int(m_plan.entries.size());
    QString path = line >= 0 && line < numbered ? m_plan.entries.at(line).source : QString();
    if (line >= numbered)
        path = m_plan.leftOut.value(line - numbered); // a scan left out of the plan, shown below it
    if (path.isEmpty() || !fileOpener)
        return;
    if (!QFileInfo::exists(path) || !fileOpener(path))
        ShowNotice(DialogCaption(), CannotOpenMessage(path), DialogKind::Error, DialogButtons::Ok);
}
