// The main window: its controls, layout, keys and the handlers of its buttons, run on real
// files in a temporary working folder with the dialogs answered by the test.

#include "statewait.h"
#include "windowkeys.h"
#include "planfixture.h"

#include "Unit1/form2.h"
#include "apply/backup.h"
#include "apply/fileopener.h"
#include "apply/journal.h"
#include "files/platform.h"
#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/filejob.h"
#include "foliantmain/jobtexts.h"
#include "foliantmain/planreview.h"
#include "foliantmain/form1.h"
#include "foliantmain/listeditor.h"
#include "foliantmain/plantable.h"
#include "foliantmain/tooltipswitch.h"
#include "plan/certifying.h"
#include "plan/prepare.h"
#include "settings/inifile.h"
#include "settings/jobfieldshost.h"
#include "settings/widgetpropertyhost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QStyleOption>
#include <QToolTip>
#include <QUrl>
#include <QScrollBar>
#include <QtTest>

#include <cerrno>

#include <memory>

namespace {

// Drives the main window TForm1 through Qt Test and checks what it shows, writes and moves. Before
// each test a fresh window is built and shown. The test then acts on it with simulated keys,
// clicks, drag events or direct handler calls, in a temporary working folder filled with scan
// files. Every dialog goes through the answerer installed in init: it records caption, message,
// list text, kind, width and whether the dialog is a question into `shown`, then returns `answer`
// for questions and OK for notices. The window's file opener and folder chooser are swapped for
// recording lambdas, and a platform fault hook can remove a scan during Rename. cleanup takes back
// the hook, the window, the answerer and the tool tip switch, so no test sees another's.
struct Shown {
    QString caption;
    QString message;
    QString lines; // the list under the message, when there is one
    // The dialog's "kind" property read as an int and compared with DialogKind values; -1 stays
    // only if nothing was recorded.
    int kind = -1;
    // The dialog's width when it was answered; the plain Rename question is expected at 400 and
    // the New question at 450.
    int width = 0;
    // True when the dialog holds exactly two push buttons; the answerer returns `answer` for such
    // a dialog and ResultOk for any other.
    bool question = false;
};

// Removes a scan the moment Rename moves it to `target` (a scan gone once the run is under way).
QString ScanToRemove;
// The file name, not the path, of the new name that ScanToRemove is moved to. It is cleared when
// the removal fires, so it also works as a one-shot flag: rename() checks it is empty afterwards
// to prove the hook really ran.
QString TargetOfRemoved;
// Installed as PlatformFaultTestHook. At the Rename fault point whose path ends in
// TargetOfRemoved, it deletes ScanToRemove and clears the target so it acts once. It returns 0 in
// every case; the move of that scan then meets a missing source, which rename() expects the
// failure notice to list, with the no-such-file reason on Linux.
int RemoveScanOnItsMove(FaultPoint point, const QString& path)
{
    // Only the file name is compared because the hook may be given a full path, while
    // TargetOfRemoved is cut from a plan line's new-name part.
    if (point == FaultPoint::Rename && !TargetOfRemoved.isEmpty()
        && QFileInfo(path).fileName() == TargetOfRemoved) {
        QFile::remove(ScanToRemove);
        TargetOfRemoved.clear();
    }
    return 0;
}

} // namespace

// A Qt Test object: QTEST_MAIN runs its private slots in declaration order, calling init before
// and cleanup after each. A slot named X_data supplies the rows that slot X is run once per row
// with.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests; it makes the working folder that testCaseFolder keeps for the
    // whole run.
    void initTestCase();
    // Runs once after all tests and drops the run's working folder.
    void cleanupTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void fonts();
    void layout_data();
    void layout();
    void tabOrder();
    void enterInListEditors_data();
    void enterInListEditors();
    void tabLeavesListEditors_data();
    void tabLeavesListEditors();
    void enterRunsDefaultButton_data();
    void enterRunsDefaultButton();
    void certifyingDate_data();
    void certifyingDate();
    void prepareFillsTable();
    void prepareOutcomes_data();
    void prepareOutcomes();
    void planTableLines();
    void toolTipSwitch();
    void rename_data();
    void rename();
    void newJob_data();
    void newJob();
    void orderEditedInPlanView();
    void movedLineStaysInView_data();
    void movedLineStaysInView();
    void fieldEditedAfterPrepare_data();
    void orderEditUndoneInPlan();
    void takenTargetNamed();
    void delWalksDownInsReturns();
    void fieldEditedAfterPrepare();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void planViewKeysOpen_data();
    void planViewKeysOpen();
    void openFailureIsSaid_data();
    void openFailureIsSaid();
    void listLabelsReachEditors_data();
    void listLabelsReachEditors();
    void focusVisibleAtStart();
    void droppedFolderBecomesFront_data();
    void droppedFolderBecomesFront();
    void selectFront_data();
    void selectFront();
    void helpShowsOneAboutWindow();
    void settingsSurviveRestart();
    void unwritableSettingsAtClose();

private:
    // Looks up a child of the window by object name and type T. It returns null after a warning
    // naming the control when no child of that type and name exists, so the log says which name
    // was looked up.
    template <class T = QWidget>
    T* control(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    // The plan view is a PlanTable named "Table"; most tests read its lines, caret and marks
    // through this.
    PlanTable* table() const { return control<PlanTable>("Table"); }
    void setStemFields() const;
    // The files the window opens are noted in `paths` instead (each opens fine).
    void recordOpenedFiles(QStringList& paths) const
    {
        // The lambda captures `paths` by reference, so the list must stay alive for as long as the
        // window may open a file. Returning true makes every open count as a success.
        form->fileOpener = [&paths](const QString& path) {
            paths << path;
            return true;
        };
    }

    // The window saves its settings into the working folder: each test starts without them.
    std::unique_ptr<WorkingFolder> testCaseFolder;
    // Built and shown anew in init for every test and destroyed in cleanup; some tests also
    // rebuild it to look at a restart.
    std::unique_ptr<TForm1> form;
    // Every dialog raised since init, in the order shown; tests read [0] as the first question and
    // [1] or last() as the notice after it.
    QList<Shown> shown;
    int answer = ResultYes;                 // what a question is answered
    std::function<void(QDialog&)> onDialog; // extra look at a dialog
};

// The folder made here stays current for the run, so settings the window saves outside a test's
// own WorkingFolder land in it.
void TestForm1::initTestCase()
{
    testCaseFolder = std::make_unique<WorkingFolder>();
}

// Releasing the folder after every test has run.
void TestForm1::cleanupTestCase()
{
    testCaseFolder.reset();
}

// The settings file is removed before the window is built, because the window restores its fields
// when it is constructed (settingsSurviveRestart relies on that). Without the removal, one test's
// saved fields would be the next test's defaults.
void TestForm1::init()
{
    QFile::remove(QStringLiteral("foliant.ini"));
    shown.clear();
    answer = ResultYes;
    onDialog = nullptr;
    // Installed before the window exists, so dialogs raised while the window is built or shown are
    // recorded too.
    SetDialogAnswerer([this](QDialog& dialog) {
        Shown s;
        s.caption = dialog.windowTitle();
        // The message label and the line list are looked up by object name; a dialog without them
        // leaves those fields empty.
        if (auto* text = dialog.findChild<QLabel*>("message"))
            s.message = text->text();
        if (auto* list = dialog.findChild<QPlainTextEdit*>("lines"))
            s.lines = list->toPlainText();
        s.kind = dialog.property("kind").toInt();
        s.width = dialog.width();
        // Two buttons mean a yes/no question; notices have one, which the onDialog hook in
        // rename() also relies on.
        s.question = dialog.findChildren<QPushButton*>().size() == 2;
        shown.append(s);
        // The extra look runs after the dialog was recorded, so the hook sees the window state at
        // the moment the dialog appeared.
        if (onDialog)
            onDialog(dialog);
        // Questions get the test's chosen answer; anything else is closed as if OK were pressed.
        return s.question ? answer : int(ResultOk);
    });
    form = std::make_unique<TForm1>();
    form->show();
    // Key, mouse and focus tests need a window the platform has mapped; StateWaitMs bounds the
    // wait.
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), StateWaitMs));
}

// Order of undoing: the fault hook first, then the window, then the dialog answerer. Tool tips are
// switched back on because toolTipSwitch turns them off for the whole application, not only for
// this window.
void TestForm1::cleanup()
{
    PlatformFaultTestHook = nullptr;
    form.reset();
    SetDialogAnswerer(nullptr);
    SetToolTipsEnabled(true);
}

// With viddoc left at its default "Д", these fields make the unit stem "АРХ_Д_12_3_45", the folder
// name and file-name prefix that rename, newJob and the order tests expect.
void TestForm1::setStemFields() const
{
    control<QLineEdit>("prefix")->setText("АРХ");
    control<QLineEdit>("fond")->setText("12");
    control<QLineEdit>("Opic")->setText("3");
    control<QLineEdit>("delo")->setText("45");
}

// One row per control: object name, class name, caption or edit text, check state, combo items and
// tool tip. The helpers fill the columns a control kind does not use with -1, an empty list or an
// empty string.
void TestForm1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");   // caption, or the text of an edit
    QTest::addColumn<int>("checked");    // -1: not a check box
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("toolTip");

    // Shared empty item list for every row that is not a combo box.
    const QStringList none;
    // A check box given no tip is expected to have an empty tool tip, not merely any.
    auto box = [&](const char* name, const char* caption, int checked, const char* tip = "") {
        QTest::newRow(name) << name << "QCheckBox" << caption << checked << none << tip;
    };
    auto label = [&](const char* name, const char* caption) {
        QTest::newRow(name) << name << "QLabel" << caption << -1 << none << "";
    };
    auto edit = [&](const char* name, const char* text, const char* tip) {
        QTest::newRow(name) << name << "QLineEdit" << text << -1 << none << tip;
    };
    auto drop = [&](const char* name, const QStringList& items, const char* tip) {
        // The first item doubles as the text column; controls() checks it through currentIndex
        // being 0.
        QTest::newRow(name) << name << "QComboBox" << items.first() << -1 << items << tip;
    };
    auto button = [&](const char* name, const char* caption, const char* tip) {
        QTest::newRow(name) << name << "QPushButton" << caption << -1 << none << tip;
    };
    auto lists = [&](const char* name, const char* tip) {
        QTest::newRow(name) << name << "ListEditor" << "" << -1 << none << tip;
    };

    box("isPrefix", "Префикс", 1);
    edit("prefix", "", "Аббревиатура названия архива\n(индекс архива в автоматизированной системе)");
    box("isViddoc", "ВидДок", 1);
    edit("viddoc", "Д", "Вид единицы хранения\n(Д - дело; О - опись; возможны другие варианты)");
    box("isFond", "Фонд", 1);
    edit("fond", "", "Номер фонда");
    box("isOpic", "Опись", 1);
    edit("Opic", "", "Номер описи");
    box("isDelo", "Дело", 1);
    edit("delo", "", "Номер единицы хранения (дела)");
    label("isVidnum", "Вид нумерации");
    drop("vidnum", {"Развороты", "Лицевые _1", "Оборотные _2"},
         "Выбор вида нумерации файлов в соответствии с оцифрованными копиями\n"
         "(развороты; только лицевые (с оборотными); только оборотные)");
    label("isRazvorot", "Вид разворота");
    drop("razvorot", {"8~9_3", "8_2_9_1", "8об-9"},
         "Выбор формы нумерации разворота\n(оборот 8 листа лицевая 9 листа)");
    box("isRezhim", "Режим", 0);
    drop("rezhim", {"цв", "с", "чб"},
         "Режим сканирования \n(цв – для цветного; с – для оттенков серого; чб - для черно-белого)");
    label("isExt", "Формат");
    edit("ext", "JPG", "Расширение (формат) хранения");
    label("isList", "Лист");
    edit("list", "0", "Номер листа - начало нумерации");
    box("lzok", "ЛЗ", 1, "Лист заверитель - завершение нумерации\n(формируется электронный лист заверитель)");
    box("addzero", "0...", 0,
        "Добавление ведущих нулей до четырех знаков\n(1 - 0001, 11 - 0011, 111 - 0111, 1111 - 1111)");
    label("Label5", "Пропущенные номера листов");
    lists("passlist", "");
    label("Label6", "Литерные номера листов");
    lists("literalist",
          "Здесь указываются номера листов, которые являются литерными в документе.\n"
          "Разделителем является пробел, допускается использование диапазонов. \n"
          "В качестве примера рассмотрим документ, в котором литерными являются 4а, 4б, 4в, 7а, 8а, 9а.\n"
          "В этом случае необходимо ввести либо 4 4 4 7 8 9, либо 4 4 4 7-9.");
    label("Label11", "Оборотные номера листов");
    lists("oborotlist",
          "Здесь указываются номера листов, которые содержат оборот листа документа.\n"
          "Разделителем является пробел, допускается использование диапазонов. \n"
          "(например: 2 17 21-30 64 76-131)");
    button("creator", "Подготовить", "Начать подготовку данных для переименования.");
    button("renamer", "Переименовать", "Начать переименование.");
    box("withcopy", "копия", 0,
        "При переименовании будет выполнено копирование файлов.\nИсходные файлы останутся без изменения.");
    label("Label7", "Исходные файлы в папке...");
    edit("front", "FRONT", "Выбор папки хранения исходных файлов,\nпо умолчанию FRONT в папке с программой.");
    button("selectFront", "...", "");
    box("showhlp", "Подсказки", 1, "Показать/Скрыть всплывающие подсказки.");
    button("help", "Справка", "Показать краткое описание работы с программой.");
    button("clean", "Новый", "Начать новое переименование.");
    // The plan view's tool tip is checked verbatim, including the empty line between its
    // paragraphs.
    QTest::newRow("Table") << "Table" << "PlanTable" << "" << -1 << none
                           << "Здесь отражается вся подготовительная информация для переименования.\n"
                              "Порядок сканов меняется здесь же: Alt+↑, Alt+↓, Del, Ins, перетаскивание строк, меню (правая кнопка мыши или Shift+F10).\n"
                              "Для обновления информации необходимо нажать кнопку \"Подготовить\".\n"
                              "\n"
                              "Для контроля правильности используйте двойной щелчок мышки для просмотра содержимого файла.";
    QTest::newRow("ProgressBar1") << "ProgressBar1" << "QProgressBar" << "" << -1 << none
                                  << "Полоса прогресса выполнения операции.";
    // Label8 is expected to have an empty caption; layout_data places it at 1 x 1.
    label("Label8", "");
}

// Each row checks the window title too. The class is tested with inherits(), so a subclass of the
// named class passes. The qobject_cast chain then picks the checks by the control's real type.
void TestForm1::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, checked);
    QFETCH(QStringList, items);
    QFETCH(QString, toolTip);

    QCOMPARE(form->windowTitle(), QString("ФОЛИАНТ - листовёрстка"));
    QWidget* w = form->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    // On failure the message shows the class the control actually has.
    QVERIFY2(w->inherits(kind.toLatin1()), w->metaObject()->className());
    QCOMPARE(w->toolTip(), toolTip);

    // For a check box, `checked` is 1 or 0 and compared after casting isChecked() to int.
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QCOMPARE(box->text(), text);
        QCOMPARE(int(box->isChecked()), checked);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // The caption as shown: a mnemonic's marker is not part of it.
        QCOMPARE(QString(label->text()).remove('&'), text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(edit->text(), text);
        // Only the four number fields are right-aligned; every other line edit must not be.
        const bool numeric = name == "fond" || name == "Opic" || name == "delo" || name == "list";
        QCOMPARE(bool(edit->alignment() & Qt::AlignRight), numeric);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, items);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!combo->isEditable());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
        // selectFront is the only button expected to have no icon.
        QCOMPARE(button->icon().isNull(), name == "selectFront");
    } else if (auto* editor = qobject_cast<ListEditor*>(w)) {
        QCOMPARE(editor->lines(), QStringList{QString()}); // one empty line
        QCOMPARE(editor->focusPolicy(), Qt::ClickFocus);
        // 43 pixels matches the height the list editors take in layout_data.
        QCOMPARE(editor->height(), 43);
    } else if (auto* view = qobject_cast<PlanTable*>(w)) {
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view->lineCount(), 0);
        // No word wrap and uniform item sizes together keep each plan line on one row of equal
        // height.
        QVERIFY(!view->wordWrap() && view->uniformItemSizes());
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->minimum(), 0);
    }
}

// Requested pixel sizes are checked for the fields, buttons and plan view. The list editors are
// checked through QFontInfo, the font actually resolved, because a fixed-pitch bold face at 19 px
// must really be found on the system.
void TestForm1::fonts()
{
    for (const char* name : {"prefix", "viddoc", "fond", "Opic", "delo", "vidnum", "razvorot", "rezhim", "ext",
                             "list", "lastlist", "front", "creator", "renamer", "help", "clean", "withcopy", "Table"})
        QVERIFY2(control(name)->font().pixelSize() == 15, name);
    for (const char* name : {"passlist", "literalist", "oborotlist"}) {
        const QFontInfo info(control(name)->font());
        QVERIFY2(info.fixedPitch() && info.bold() && info.pixelSize() == 19, qPrintable(info.family()));
    }
    // Label5 must not share the fields' 15 px size.
    QVERIFY(control<QLabel>("Label5")->font().pixelSize() != 15);
    // A drop-down list opens in the face of its field (its list's window is made when first needed).
    for (const char* name : {"vidnum", "razvorot", "rezhim"})
        QVERIFY2(control<QComboBox>(name)->view()->font().pixelSize() == 15, name);
}

// Geometry at the designed 842 x 509 and at 1200 x 700. A rect with zero width or height is empty,
// so those rows check the top-left only. Growing the window by 358 x 191: passlist widens 828 to
// 1186; literalist and oborotlist take half each (410 to 589, 409 to 588) and Label11 shifts by
// 179; front widens by 179. The buttons on the right shift by 358, and the plan view grows 229 to
// 420 while summary and the bar drop by 191.
void TestForm1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed"); // at 842 x 509; an empty rect checks the position only
    QTest::addColumn<QRect>("grown");    // at 1200 x 700

    // `row` takes separate designed and grown rects; `fixed` uses one rect for both.
    auto row = [](const char* name, QRect designed, QRect grown) {
        QTest::newRow(name) << name << designed << grown;
    };
    auto fixed = [&](const char* name, QRect r) { row(name, r, r); };

    fixed("isPrefix", {7, 2, 0, 0});
    fixed("isViddoc", {97, 2, 0, 0});
    fixed("isDelo", {286, 2, 0, 0});
    fixed("isVidnum", {342, 4, 0, 0});
    fixed("isRazvorot", {480, 4, 0, 0});
    fixed("isRezhim", {572, 2, 0, 0});
    fixed("isList", {708, 4, 0, 0});
    fixed("prefix", {7, 20, 80, 28});
    fixed("viddoc", {97, 20, 59, 28});
    fixed("fond", {166, 20, 47, 28});
    fixed("Opic", {223, 20, 53, 28});
    fixed("delo", {286, 20, 46, 28});
    fixed("vidnum", {342, 20, 128, 28});
    fixed("razvorot", {480, 20, 82, 28});
    fixed("rezhim", {572, 20, 56, 28});
    fixed("ext", {638, 20, 60, 28});
    fixed("list", {708, 20, 40, 28});
    fixed("lzok", {758, 25, 0, 0});
    fixed("addzero", {803, 25, 0, 0});
    fixed("Label5", {7, 51, 0, 0});
    row("passlist", {7, 68, 828, 43}, {7, 68, 1186, 43});
    fixed("Label6", {7, 114, 0, 0});
    row("Label11", {426, 114, 0, 0}, {605, 114, 0, 0});
    row("literalist", {7, 131, 410, 43}, {7, 131, 589, 43});
    row("oborotlist", {426, 131, 409, 43}, {605, 131, 588, 43});
    fixed("creator", {7, 196, 135, 30});
    fixed("renamer", {152, 196, 158, 30});
    fixed("withcopy", {320, 206, 0, 0}); // 62 wide, or as wide as its caption needs
    row("Label7", {426, 181, 0, 0}, {605, 181, 0, 0});
    row("front", {426, 197, 160, 28}, {605, 197, 339, 28});
    row("selectFront", {587, 196, 30, 30}, {945, 196, 30, 30});
    row("showhlp", {627, 178, 0, 0}, {985, 178, 0, 0});
    row("help", {627, 196, 104, 30}, {985, 196, 104, 30});
    row("clean", {741, 196, 94, 30}, {1099, 196, 94, 30});
    // The plan view gives the summary row under it one line, with or without a plan.
    row("Table", {7, 231, 828, 229}, {7, 231, 1186, 420});
    row("summary", {7, 462, 0, 0}, {7, 653, 0, 0});
    row("ProgressBar1", {7, 486, 828, 17}, {7, 677, 1186, 17});
    // Label8's 1 x 1 rect is not empty, so its full geometry is compared; its x moves by 179 like
    // the right-hand column.
    row("Label8", {421, 0, 1, 1}, {600, 0, 1, 1});
}

// QCOMPARE inside the `check` lambda returns only from the lambda, so the test asks
// currentTestFailed() and stops itself before resizing on a failed check.
void TestForm1::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QFETCH(QRect, grown);

    // The minimum size is what the final shrink to 500 x 100 is clamped to.
    QCOMPARE(form->minimumSize(), QSize(842, 300));
    QCOMPARE(form->size(), QSize(842, 509));
    QWidget* w = form->findChild<QWidget*>(name);
    QVERIFY(w);
    auto check = [&](const QRect& expected) {
        if (expected.isEmpty())
            QCOMPARE(w->pos(), expected.topLeft());
        else
            QCOMPARE(w->geometry(), expected);
    };
    check(designed);
    if (QTest::currentTestFailed())
        return;
    form->resize(1200, 700);
    // The window system may apply the resize later, so the size is polled rather than read once.
    TRY_COMPARE(form->size(), QSize(1200, 700));
    check(grown);
    if (QTest::currentTestFailed())
        return;

    // Never smaller than designed in width, nor lower than 300; the plan view gives way.
    form->resize(500, 100);
    TRY_COMPARE(form->size(), QSize(842, 300));
    QCOMPARE(table()->height(), 20);
    QCOMPARE(control("ProgressBar1")->y(), 277);
}

// Walks the focus chain once round from isPrefix, keeping each widget that takes Tab focus and is
// visible within the window. The list editors are absent because they take click focus only, and
// the check boxes beside the fields come last, after the plan view.
void TestForm1::tabOrder()
{
    const QStringList expected{"isPrefix", "prefix",   "viddoc",   "fond",     "Opic",     "delo",        "vidnum",
                               "razvorot", "rezhim",   "ext",      "list",     "lastlist", "lzok",     "addzero",     "creator",
                               "renamer",  "withsha", "withcopy", "front",    "selectFront", "help",  "showhlp",     "clean",
                               "Table",    "findings", "preview", "isRezhim", "isDelo",   "isOpic",   "isFond",   "isViddoc"};
    QWidget* first = control("isPrefix");
    QStringList order;
    QWidget* w = first;
    // The window itself is skipped, and the 100-name bound ends the walk even if the chain never
    // returns to isPrefix.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(form.get()) && w != form.get())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && order.size() < 100);
    QCOMPARE(order, expected);
}

// Return with no, Shift, Ctrl and Alt modifiers, and keypad Enter, spread over the three list
// editors.
void TestForm1::enterInListEditors_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("passlist Enter") << "passlist" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("literalist Shift+Enter") << "literalist" << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("oborotlist Ctrl+Enter") << "oborotlist" << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("passlist Alt+Enter") << "passlist" << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("literalist keypad Enter") << "literalist" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

// Each key must leave the single typed line as it is: no new block, no tab character. Nothing may
// pass on to the default button either; in the empty folder a Prepare would have raised its
// no-FRONT notice into `shown`.
void TestForm1::enterInListEditors()
{
    QFETCH(QString, editor);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    WorkingFolder folder;
    auto* e = form->findChild<ListEditor*>(editor);
    QVERIFY(e);
    e->setFocus();
    QTest::keyClicks(e, "1 2");
    QTest::keyClick(e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e->lines(), QStringList{"1 2"});
    QCOMPARE(e->document()->blockCount(), 1);
    QVERIFY(!e->toPlainText().contains('\t'));
    QVERIFY(shown.isEmpty()); // not passed on to the default button either
}

// Row names join the editor name and the key, for example "passlist Shift+Tab".
void TestForm1::tabLeavesListEditors_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key");
    for (const char* name : {"passlist", "literalist", "oborotlist"}) {
        QTest::newRow(QByteArray(name).append(" Tab").constData()) << name << int(Qt::Key_Tab);
        QTest::newRow(QByteArray(name).append(" Shift+Tab").constData()) << name << int(Qt::Key_Backtab);
    }
}

// focusWidget() is only meaningful for the active window, so the window is activated and waited
// for first.
void TestForm1::tabLeavesListEditors()
{
    QFETCH(QString, editor);
    QFETCH(int, key);

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get(), StateWaitMs));
    auto* e = form->findChild<ListEditor*>(editor);
    e->setFocus();
    QVERIFY(e->hasFocus());
    QTest::keyClicks(e, "1 2");
    // Shift+Tab arrives as Key_Backtab with the Shift modifier, as a keyboard delivers it.
    QTest::keyClick(e, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // The field is left, to a control that Tab reaches, and keeps its text.
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now && now != e);
    QVERIFY2(now->focusPolicy() & Qt::TabFocus, qPrintable(now->objectName()));
    QCOMPARE(e->lines(), QStringList{"1 2"});
    // Tab goes on from there: the keyboard reaches «Подготовить» again.
    for (int i = 0; i < 40 && QApplication::focusWidget() != control("creator"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control("creator"));
}

// Whatever the locale, the date reads day.month.year with two-digit day and month; 13 December
// 2026 gives "13.12.2026".
void TestForm1::certifyingDate_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("expected");
    // The tests run under LC_ALL=C.UTF-8, as a bare Debian and `make run` do.
    QTest::newRow("C.UTF-8") << QLocale::system() << "13.12.2026";
    QTest::newRow("English (United States)") << QLocale(QLocale::English, QLocale::UnitedStates) << "13.12.2026";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "13.12.2026";
    QTest::newRow("Russian: its own short date") << QLocale(QLocale::Russian, QLocale::Russia) << "13.12.2026";
    QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << "13.12.2026";
}

// The window run below happens for the C.UTF-8 row only, so it is not repeated once per locale.
void TestForm1::certifyingDate()
{
    QFETCH(QLocale, system);
    QFETCH(QString, expected);
    QCOMPARE(CertifyingDateText(QDate(2026, 12, 13), system), expected);

    if (QByteArray(QTest::currentDataTag()) != "C.UTF-8")
        return;
    // The sheet the window shows carries today's date so.
    WorkingFolder folder;
    folder.addScans(2);
    form->creatorClick();
    // Two plan lines plus the certifying sheet make more than two lines; the sheet's date is the
    // view's last line.
    QVERIFY(table()->lineCount() > 2);
    const QString last = table()->lineText(table()->lineCount() - 1);
    QCOMPARE(last, "Дата оцифровки: " + CertifyingDateText(QDate::currentDate()));
    // Outside a Russian system locale, the regular expression also checks the digit pattern, so
    // the shape is proven even if CertifyingDateText itself changed.
    if (QLocale::system().language() != QLocale::Russian)
        QVERIFY2(QRegularExpression("^Дата оцифровки: \\d\\d\\.\\d\\d\\.\\d{4}$").match(last).hasMatch(), qPrintable(last));
}

// Return in any field, combo box or check box runs Prepare, whose first dialog in the empty folder
// is the no-FRONT notice. Return on the Rename button presses Rename, whose first dialog is its
// question. Return in the plan view raises nothing.
void TestForm1::enterRunsDefaultButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("dialog"); // the first dialog the key brought up, empty for none

    const QString prepared = NoSourceFilesMessage() + "\nПапка «FRONT», маска *.JPG: папки нет.";
    for (const char* name : {"prefix", "fond", "list", "front", "vidnum", "rezhim", "isPrefix", "lzok", "withcopy"})
        QTest::newRow(name) << name << prepared;
    QTest::newRow("focused button presses itself") << "renamer" << "Вы хорошо подумали?";
    QTest::newRow("plan view keeps Enter") << "Table" << "";
}

// Questions are answered No, so the Rename row stops at its question and moves nothing.
void TestForm1::enterRunsDefaultButton()
{
    QFETCH(QString, focus);
    QFETCH(QString, dialog);

    WorkingFolder folder; // no FRONT: Prepare answers with a notice
    answer = ResultNo;
    QWidget* w = form->findChild<QWidget*>(focus);
    QVERIFY(w);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    // Only the first dialog's message is compared; an empty string stands for no dialog at all.
    QCOMPARE(shown.isEmpty() ? QString() : shown.first().message, dialog);
}

void TestForm1::prepareFillsTable()
{
    WorkingFolder folder;
    folder.addScans(3);
    QTest::mouseClick(control<QPushButton>("creator"), Qt::LeftButton);

    QVERIFY(shown.isEmpty());
    QVERIFY(table()->lineCount() > 3); // three plan lines and the certifying sheet
    for (int i = 0; i < 3; ++i) {
        const QString line = table()->lineText(i);
        const QFileInfo source(SourcePathOfPlanLine(line));
        QCOMPARE(source.fileName(), QString("IMG_%1.JPG").arg(i + 1));
        QVERIFY(source.exists());
        QVERIFY(line.endsWith(".JPG"));
    }
    QVERIFY(!table()->lineText(3).contains(PlanSeparator()));
}

// The first row has an empty FRONT and expects an Information notice that names the folder and
// mask. The second has "3 - 5" in passlist and expects an Error notice whose text is compared as
// given.
void TestForm1::prepareOutcomes_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("passlist");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("no source files") << 0 << "" << int(DialogKind::Information)
                                     << NoSourceFilesMessage() + "\nПапка «FRONT», маска *.JPG: в папке нет файлов *.JPG (она пуста).";
    QTest::newRow("bad range") << 3 << "3 - 5" << int(DialogKind::Error) << "\"\" is an invalid integer";
}

// A line from an earlier plan is put in first, so the test sees that a failed Prepare empties the
// view rather than leaving the old plan shown.
void TestForm1::prepareOutcomes()
{
    QFETCH(int, files);
    QFETCH(QString, passlist);
    QFETCH(int, kind);
    QFETCH(QString, message);

    WorkingFolder folder;
    folder.addScans(files);
    control<ListEditor>("passlist")->setLines({passlist});
    table()->appendLine("an earlier plan");
    form->creatorClick();

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QString(" ФОЛИАНТ"));
    QCOMPARE(shown[0].kind, kind);
    QCOMPARE(shown[0].message, message);
    QCOMPARE(table()->lineCount(), 0);
    QVERIFY(form->isEnabled());
    // The window goes on working: a good list plans the files.
    control<ListEditor>("passlist")->setLines({""});
    form->creatorClick();
    QCOMPARE(table()->lineCount() > 0, files > 0);
}

// Works on a standalone PlanTable: counting with empty lines, bulk appends, marks on every line
// while keeping the scroll place, tool tips from marks, and copying to the clipboard.
void TestForm1::planTableLines()
{
    PlanTable view;
    QCOMPARE(view.lineCount(), 0);
    QCOMPARE(view.caretLine(), -1);
    view.appendLine(QString());
    // appendLine of an empty string still adds a line, so lineCount counts empty lines too.
    QCOMPARE(view.lineCount(), 1); // an empty line is a line
    view.appendLines({"a", "b"});
    QCOMPARE(view.lineCount(), 3);
    QCOMPARE(view.lineText(2), QString("b"));
    view.clear();
    QCOMPARE(view.lineCount(), 0);

    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QString("FRONT/IMG_%1.JPG <=> Д_%1_1.JPG").arg(i);
    view.appendLines(many);
    view.appendLine("tail");
    // 5000 appended lines plus "tail" make 5001; indexes 4999 and 5000 are the last of `many` and
    // the tail.
    QCOMPARE(view.lineCount(), 5001);
    QCOMPARE(view.lineText(4999), many.last());
    QCOMPARE(view.lineText(5000), QString("tail"));

    // Marking every line keeps the operator's place; each mark is its line's hint.
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, StateWaitMs));
    view.setCaretLine(3000);
    const int scrolled = view.verticalScrollBar()->value();
    QHash<int, QString> marks;
    for (int i = 0; i < 5000; ++i)
        marks.insert(i, QString("reason %1").arg(i));
    view.setLineMarks(marks);
    QCOMPARE(view.lineMarks().size(), 5000);
    QCoreApplication::processEvents();
    QCOMPARE(view.caretLine(), 3000);
    QCOMPARE(view.verticalScrollBar()->value(), scrolled);
    // A mark is served as the line's ToolTipRole data.
    QCOMPARE(view.planModel()->index(4000).data(Qt::ToolTipRole).toString(), QString("reason 4000"));

    // Ctrl+C copies the selected lines as they read; Ctrl+A then Ctrl+C the whole view.
    QVERIFY(FocusForKeys(&view));
    view.selectLines(4998, 5000);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // The clipboard is the system's, shared with other programs: its text is waited for.
    TRY_COMPARE(QApplication::clipboard()->text(), QStringList({many.at(4998), many.at(4999), "tail"}).join('\n'));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    TRY_COMPARE(QApplication::clipboard()->text(), QStringList(many + QStringList{"tail"}).join('\n'));
}

// tipShownFor sends a synthetic tool tip event at (2, 2) and reports whether the shown tip carries
// the widget's own text.
void TestForm1::toolTipSwitch()
{
    auto tipShownFor = [](QWidget* w) {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &event);
        return QToolTip::isVisible() && QToolTip::text() == w->toolTip();
    };
    // A second top-level window shows whether the switch acts on the whole application, not only
    // on the main window.
    QWidget otherWindow; // another window of the application, with a hint of its own
    otherWindow.setToolTip("Закрыть");
    otherWindow.resize(100, 50);
    otherWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&otherWindow, StateWaitMs));

    auto* showhlp = control<QCheckBox>("showhlp");
    QVERIFY(tipShownFor(control("prefix")));
    // The click lands 5 pixels in at half height, on the check box's indicator side.
    QTest::mouseClick(showhlp, Qt::LeftButton, {}, QPoint(5, showhlp->height() / 2));
    QVERIFY(!showhlp->isChecked());
    QVERIFY(!ToolTipsEnabled());
    TRY_VERIFY(!QToolTip::isVisible()); // the hint on screen goes away
    QVERIFY(!tipShownFor(control("prefix")));
    QVERIFY(!tipShownFor(control("Table")));
    // The other window's tip is gone too, so the switch is application-wide.
    QVERIFY(!tipShownFor(&otherWindow));

    // Setting the box from code, as the settings store does, turns tips back on just as a click
    // would.
    showhlp->setChecked(true); // as the settings store sets it
    QVERIFY(tipShownFor(control("Table")));
    QVERIFY(tipShownFor(&otherWindow));
}

// Columns: the answer to the Rename question, whether Prepare runs first, a fault to inject, the
// expected notice with its kind, the plan view's state afterwards, and how many scans end in the
// unit folder. "No" and a closed dialog keep the plan and move nothing. Without a plan, the notice
// is NotPreparedMessage. A source removed mid-run leaves 2 of 3 moved. A blocked certifying sheet
// moves all 3 and leaves only the sheet's text in the view.
void TestForm1::rename_data()
{
    QTest::addColumn<int>("answerGiven");
    QTest::addColumn<bool>("prepare");
    QTest::addColumn<QString>("breakWith");
    QTest::addColumn<QString>("notice"); // empty: only the question is shown
    QTest::addColumn<int>("noticeKind");
    QTest::addColumn<QString>("viewAfter"); // "empty", "kept" or "block"
    QTest::addColumn<int>("moved");

    const int info = int(DialogKind::Information);
    const int error = int(DialogKind::Error);
    QTest::newRow("answered Нет") << int(ResultNo) << true << "" << "" << 0 << "kept" << 0;
    QTest::newRow("closed") << int(ResultClosed) << true << "" << "" << 0 << "kept" << 0;
    QTest::newRow("not prepared") << int(ResultYes) << false << "" << NotPreparedMessage() << info << "empty" << 0;
    QTest::newRow("success") << int(ResultYes) << true << "" << RenameSucceededMessage() << info << "empty" << 3;
    QTest::newRow("source gone during the run") << int(ResultYes) << true << "remove source" << RenameFailedMessage() << error
                                    << "kept" << 2;
    QTest::newRow("certifying sheet blocked") << int(ResultYes) << true << "block certificate"
                                              << "certificate" << error << "block" << 3;
}

// Runs one Rename scenario and checks the dialogs, the bar, the files in FRONT and the unit
// folder, and the plan view afterwards.
void TestForm1::rename()
{
    QFETCH(int, answerGiven);
    QFETCH(bool, prepare);
    QFETCH(QString, breakWith);
    QFETCH(QString, notice);
    QFETCH(int, noticeKind);
    QFETCH(QString, viewAfter);
    QFETCH(int, moved);

    WorkingFolder folder;
    folder.addScans(3);
    setStemFields();
    // The stem setStemFields produces; it names the unit folder and the certifying sheet's path.
    const QString stem = "АРХ_Д_12_3_45";
    if (prepare) {
        form->creatorClick();
        // The plan's checks run in the background after Prepare; waiting for them lets the
        // question report their result.
        TRY_VERIFY(!form->planReview()->checking());
    }
    // The plan lines as shown before Rename, compared later for the "kept" and "block" rows.
    const QStringList plan = [&] {
        QStringList lines;
        for (int i = 0; i < table()->lineCount(); ++i)
            lines << table()->lineText(i);
        return lines;
    }();
    // A scan removed between Prepare and Rename makes Rename plan again (tst_review); one that goes
    // once the run is under way fails its own move, and the rest are done.
    if (breakWith == "remove source") {
        ScanToRemove = QStringLiteral("FRONT/IMG_2.JPG");
        TargetOfRemoved = plan.value(1).section(PlanSeparator(), 1);
        QCOMPARE(SourcePathOfPlanLine(plan.value(1)), QDir::toNativeSeparators(ScanToRemove));
        PlatformFaultTestHook = &RemoveScanOnItsMove;
    }
    if (breakWith == "block certificate")
        QVERIFY(QDir().mkpath(CertificatePath(stem))); // a folder where the file goes
    // The system's own words for the reason: known here for Linux; elsewhere the message is checked
    // up to them and from them on.
    const QString sheetPrefix = CertificateNotWrittenMessage(CertificatePath(stem), QString());
    const QString sheetSuffix = QStringLiteral("\nТекст листа-заверителя оставлен в окне плана.");
    const bool reasonKnown = QSysInfo::kernelType() == QLatin1String("linux");
    if (notice == "certificate")
        notice = CertificateNotWrittenMessage(CertificatePath(stem), qt_error_string(EISDIR)) + sheetSuffix;

    auto* bar = control<QProgressBar>("ProgressBar1");
    int barAtNotice = -1;
    // For a notice only (one button), this records whether the bar was at its maximum: 1 when
    // full, 0 when not.
    onDialog = [&](QDialog& dialog) {
        if (dialog.findChildren<QPushButton*>().size() == 1)
            barAtNotice = bar->value() == bar->maximum() ? 1 : 0;
    };
    answer = answerGiven;
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    // Rename finishes its checks and file job asynchronously, so both must end before anything is
    // checked.
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    // The hook is taken off before the checks, so nothing later can fire it.
    PlatformFaultTestHook = nullptr;
    QVERIFY(TargetOfRemoved.isEmpty());

    QVERIFY(!shown.isEmpty());
    // One question; with a plan it says what is about to happen after the design's first line.
    const QString outFolder = QDir::toNativeSeparators(QDir::current().absoluteFilePath(stem));
    // With a plan, the question names the count, the source folder and the absolute unit folder,
    // and reports that the checks found no warnings.
    if (prepare) {
        QCOMPARE(shown[0].message,
                 QStringLiteral("Вы хорошо подумали?\n\nБудет перенесено: 3 скана из «FRONT» в папку «%1». "
                                "Рядом с ними будет записан лист-заверитель.\n\nПроверка предупреждений не нашла.")
                     .arg(outFolder));
    } else {
        QCOMPARE(shown[0].message, QString("Вы хорошо подумали?"));
        QCOMPARE(shown[0].width, 400);
    }
    QCOMPARE(shown[0].kind, int(DialogKind::Confirmation));
    // Two dialogs when a notice is expected, the question alone otherwise.
    QCOMPARE(shown.size(), notice.isEmpty() ? 1 : 2);
    // On success the notice adds a second line with the moved count and folder; the summary label
    // is later checked against that line.
    if (notice == RenameSucceededMessage()) // the folder and the count follow the design's sentence
        notice += QStringLiteral("\nПеренесено: 3 скана в папку «%1».").arg(outFolder);
    if (!notice.isEmpty()) {
        QCOMPARE(shown[1].caption, QString(" ФОЛИАНТ"));
        if (breakWith == "block certificate" && !reasonKnown) {
            QVERIFY2(shown[1].message.startsWith(sheetPrefix) && shown[1].message.endsWith(sheetSuffix),
                     qPrintable(shown[1].message));
        } else if (breakWith == "remove source") {
            // The design's sentence, then the move that failed, with the system's reason, in the list.
            QCOMPARE(shown[1].message, notice + "\nНе выполнено: 1 из 3 сканов. Причины — в списке ниже (его можно выделить и "
                                                "скопировать).");
            const QString line = QStringLiteral("%1 → ").arg(QDir::toNativeSeparators(ScanToRemove));
            QVERIFY2(shown[1].lines.startsWith(line), qPrintable(shown[1].lines));
            if (reasonKnown)
                QVERIFY2(shown[1].lines.endsWith(qt_error_string(ENOENT)), qPrintable(shown[1].lines));
        } else {
            QCOMPARE(shown[1].message, notice);
        }
        QCOMPARE(shown[1].kind, noticeKind);
        // The bar reaches its end before the notice when every file is done.
        if (prepare)
            QCOMPARE(barAtNotice, breakWith == "remove source" ? 0 : 1);
    }
    // The bar returns to 0 once the run is over, whatever the outcome.
    QCOMPARE(bar->value(), 0);

    const QStringList movedFiles = QDir(stem).entryList({"*.JPG"}, QDir::Files);
    QCOMPARE(int(movedFiles.size()), moved);
    // Counts left in FRONT: success moves 3 and leaves 0; the removal row moves 2 and deletes 1,
    // leaving 3 - 2 - 1 = 0; "No" leaves all 3.
    QCOMPARE(int(QDir("FRONT").entryList(QDir::Files).size()),
             3 - moved - (breakWith == "remove source" ? 1 : 0));
    // The unit folder exists only when a plan was confirmed with Yes, including the failing rows.
    QCOMPARE(QDir(stem).exists(), prepare && answerGiven == ResultYes);

    QStringList now;
    for (int i = 0; i < table()->lineCount(); ++i)
        now << table()->lineText(i);
    // "empty": the plan is cleared, the certifying sheet is a file only after success, and the
    // success line stays in the summary.
    if (viewAfter == "empty") {
        QCOMPARE(table()->lineCount(), 0);
        // What was done stays in the summary line until the next Prepare.
        if (notice.startsWith(RenameSucceededMessage()))
            QCOMPARE(control<QLabel>("summary")->text(), notice.section('\n', 1));
        QCOMPARE(QFileInfo(CertificatePath(stem)).isFile(), notice.startsWith(RenameSucceededMessage()));
    } else if (viewAfter == "kept") {
        QCOMPARE(now, plan);
        QVERIFY(!QFileInfo::exists(CertificatePath(stem)));
    } else {
        // Only the certifying sheet is left to be saved.
        QCOMPARE(now, plan.mid(3));
        QCOMPARE(now.first(), QString());
    }
}

// Yes with a settings file present, Yes without one (a backup is still made), and No, which makes
// no backup.
void TestForm1::newJob_data()
{
    QTest::addColumn<int>("answerGiven");
    QTest::addColumn<bool>("settingsFile");
    QTest::addColumn<bool>("backedUp");

    QTest::newRow("Да, settings file there") << int(ResultYes) << true << true;
    // New writes the fields to the settings file before it copies it.
    QTest::newRow("Да, no settings file yet") << int(ResultYes) << false << true;
    QTest::newRow("Нет") << int(ResultNo) << true << false;
}

// Fills the unit, the start sheet and all three lists, prepares a plan, then presses New and
// checks what it clears, keeps and backs up.
void TestForm1::newJob()
{
    QFETCH(int, answerGiven);
    QFETCH(bool, settingsFile);
    QFETCH(bool, backedUp);

    WorkingFolder folder;
    folder.addScans(2);
    // A settings file holding only a section header in CRLF line endings.
    if (settingsFile) {
        QFile ini("foliant.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Form1]\r\n");
    }
    setStemFields();
    control<QLineEdit>("list")->setText("1");
    for (const char* name : {"passlist", "literalist", "oborotlist"})
        control<ListEditor>(name)->setLines({"5"});
    form->creatorClick();
    const int planned = table()->lineCount();
    answer = answerGiven;
    QTest::mouseClick(control<QPushButton>("clean"), Qt::LeftButton);

    const bool yes = answerGiven == ResultYes;
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].message, QString("Будут очищены поля Фонд, Опись, Дело, «по», строки с\n"
                                       "пропущенными, литерными и оборотными ноиерами листов.\n\nПродолжать?"));
    QCOMPARE(shown[0].width, 450);
    // A backup adds one Information notice after the question.
    QCOMPARE(shown.size(), backedUp ? 2 : 1);
    if (backedUp) {
        QCOMPARE(shown[1].caption, QString("ФОЛИАНТ"));
        QCOMPARE(shown[1].message, QString("Резервная копия создана."));
        QCOMPARE(shown[1].kind, int(DialogKind::Information));
    }
    // The backup file is named after the stem of the fields at the time of New.
    QCOMPARE(QFileInfo::exists(BackupFileName("АРХ_Д_12_3_45")), backedUp);
    if (backedUp) {
        // The backup holds the unit it is named after, not the one saved at the last close.
        JobFields saved;
        JobFieldsPropertyHost host(saved);
        IniPropStorage(BackupFileName("АРХ_Д_12_3_45")).restore(host);
        QCOMPARE(saved.fond, QString("12"));
        QCOMPARE(saved.Opic, QString("3"));
        QCOMPARE(saved.delo, QString("45"));
        QCOMPARE(saved.passlist, QStringList{"5"});
    }

    // Yes empties the plan and the unit fields; No leaves everything as it was.
    QCOMPARE(table()->lineCount(), yes ? 0 : planned);
    for (const char* name : {"fond", "Opic", "delo"})
        QCOMPARE(control<QLineEdit>(name)->text().isEmpty(), yes);
    for (const char* name : {"passlist", "literalist", "oborotlist"})
        QCOMPARE(control<ListEditor>(name)->lines(), yes ? QStringList() : QStringList{"5"});
    if (yes)
        QCOMPARE(form->focusWidget(), control("fond"));
    // New keeps the prefix, the start sheet and the source folder.
    QCOMPARE(control<QLineEdit>("prefix")->text(), QString("АРХ"));
    QCOMPARE(control<QLineEdit>("list")->text(), QString("1"));
    QCOMPARE(control<QLineEdit>("front")->text(), QString("FRONT"));

    if (yes) {
        // An editor left with no line holds lines again once something is typed.
        auto* passlist = control<ListEditor>("passlist");
        QTest::keyClicks(passlist, "7");
        QCOMPARE(passlist->lines(), QStringList{"7"});
        QCOMPARE(form->jobFields().literalist, QStringList());
    }
}

// Rows 0 and 2 are plan lines that open IMG_1 and IMG_3. Row 3 is the empty line and row 4 the
// certifying sheet; neither opens anything. -1 double-clicks an unprepared, empty view.
void TestForm1::doubleClickOpens_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("opened"); // file name of the opened source, empty for nothing

    QTest::newRow("first plan line") << 0 << "IMG_1.JPG";
    QTest::newRow("last plan line") << 2 << "IMG_3.JPG";
    QTest::newRow("empty line before the certifying sheet") << 3 << "";
    QTest::newRow("certifying-sheet line") << 4 << "";
    QTest::newRow("empty view") << -1 << "";
}

// Double-clicks one line of the plan view, or a point in an empty view, and checks which source,
// if any, was handed to the opener.
void TestForm1::doubleClickOpens()
{
    QFETCH(int, line);
    QFETCH(QString, opened);

    WorkingFolder folder;
    folder.addScans(3);
    QStringList paths;
    recordOpenedFiles(paths);
    // Used as is for the empty view: a point near the top-left with no line under it.
    QPoint at(20, 5);
    if (line >= 0) {
        form->creatorClick();
        QVERIFY(table()->lineCount() > line);
        // The centre of the line's rect, 3 pixels to the right, is well inside the row.
        at = table()->lineRect(line).center() + QPoint(3, 0);
    }
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);

    if (opened.isEmpty()) {
        QVERIFY2(paths.isEmpty(), qPrintable(paths.join(';')));
    } else {
        // The double-click also makes the line the caret line.
        QCOMPARE(table()->caretLine(), line);
        QCOMPARE(paths.size(), 1);
        QCOMPARE(QFileInfo(paths[0]).fileName(), opened);
        QVERIFY(QFileInfo(paths[0]).isFile());
    }
}

// Return, keypad Enter and the menu key are all expected to open the caret line's scan.
void TestForm1::planViewKeysOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("menu key") << int(Qt::Key_Menu);
}

void TestForm1::planViewKeysOpen()
{
    QFETCH(int, key);

    WorkingFolder folder;
    folder.addScans(3);
    QStringList paths;
    recordOpenedFiles(paths);
    form->creatorClick();
    QVERIFY(FocusForKeys(table()));
    QTest::keyClick(table(), Qt::Key_Down); // the caret goes to the second line
    QTest::keyClick(table(), Qt::Key(key));

    QCOMPARE(table()->caretLine(), 1);
    QCOMPARE(paths.size(), 1);
    QCOMPARE(QFileInfo(paths[0]).fileName(), QString("IMG_2.JPG"));
    QVERIFY2(shown.isEmpty(), qPrintable(shown.isEmpty() ? QString() : shown[0].message)); // neither Prepare nor a notice: the key was the plan view's
}

// Opened: no notice. The opener failing gives the no-viewer reason. The file removed after Prepare
// gives the not-found reason, even with an opener that would report success.
void TestForm1::openFailureIsSaid_data()
{
    QTest::addColumn<bool>("openerSucceeds");
    QTest::addColumn<bool>("fileRemoved");
    QTest::addColumn<QString>("reason"); // empty: no notice

    QTest::newRow("opened") << true << false << "";
    QTest::newRow("no program for it") << false << false << "в системе нет программы для просмотра таких файлов.";
    QTest::newRow("file gone since Prepare") << true << true << "файл не найден.";
}

void TestForm1::openFailureIsSaid()
{
    QFETCH(bool, openerSucceeds);
    QFETCH(bool, fileRemoved);
    QFETCH(QString, reason);

    WorkingFolder folder;
    folder.addScans(2);
    form->fileOpener = [openerSucceeds](const QString&) { return openerSucceeds; };
    form->creatorClick();
    const QString path = SourcePathOfPlanLine(table()->lineText(0));
    // The scans are read for their checks off the window's thread; on Windows a scan cannot be
    // removed while it is being read.
    TRY_VERIFY(!form->planReview()->checking());
    if (fileRemoved)
        QVERIFY(QFile::remove(path));
    QVERIFY(FocusForKeys(table()));
    QTest::keyClick(table(), Qt::Key_Return);

    if (reason.isEmpty()) {
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, DialogCaption());
    QCOMPARE(shown[0].kind, int(DialogKind::Error));
    // The path in the message uses native separators.
    QCOMPARE(shown[0].message,
             QString("Не удалось открыть файл «%1»: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Each list label's mnemonic letter, and the Latin letter on the same physical key: Alt with
// either must reach the label's editor.
void TestForm1::listLabelsReachEditors_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("latin"); // the same key with the Latin layout on

    QTest::newRow("missing sheets") << "Label5" << "passlist" << "П" << "G";
    QTest::newRow("lettered sheets") << "Label6" << "literalist" << "Л" << "K";
    QTest::newRow("reverse sides") << "Label11" << "oborotlist" << "О" << "J";
}

// Checks the label's buddy and mnemonic, then sends Alt with the Cyrillic letter and with the
// Latin letter from the prefix field; each must move focus to the list editor.
void TestForm1::listLabelsReachEditors()
{
    QFETCH(QString, label);
    QFETCH(QString, editor);
    QFETCH(QString, letter);
    QFETCH(QString, latin);

    auto* caption = control<QLabel>(label.toLatin1());
    QCOMPARE(caption->buddy(), control(editor.toLatin1()));
    QCOMPARE(QKeySequence::mnemonic(caption->text()),
             QKeySequence(QStringLiteral("Alt+") + letter));
    QVERIFY(FocusForKeys(control("prefix")));
    // The key code is the Cyrillic letter's code point, sent with its lowercase text, as a
    // Cyrillic layout delivers it.
    const auto key = Qt::Key(letter.at(0).unicode());
    QTest::sendKeyEvent(QTest::Press, control("prefix"), key, letter.toLower(), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, control("prefix"), key, letter.toLower(), Qt::AltModifier);
    QCOMPARE(form->focusWidget(), control(editor.toLatin1()));
    // Focus goes back to the prefix field so the Latin press starts from the same place.
    control<QLineEdit>("prefix")->setFocus();
    QTest::keyClick(control("prefix"), latin.at(0).toLatin1(), Qt::AltModifier);
    QCOMPARE(form->focusWidget(), control(editor.toLatin1()));
    // The list editors stay out of the Tab order.
    QCOMPARE(control(editor.toLatin1())->focusPolicy() & Qt::TabFocus, 0);
}

// QStyleOption::initFrom sets State_KeyboardFocusChange from the top-level window's
// keyboard-focus-change attribute. Seeing it with State_HasFocus on the first focused widget means
// the focus frame is drawn from the start.
void TestForm1::focusVisibleAtStart()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get(), StateWaitMs));
    QWidget* focused = form->focusWidget();
    QVERIFY(focused);
    // Styles draw the focus frame only once the window counts as keyboard-driven.
    QStyleOption option;
    option.initFrom(focused);
    QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
    QVERIFY(option.state & QStyle::State_HasFocus);
}

// One folder becomes the source folder: a relative path when it lies inside the working folder, an
// absolute native path when it lies outside. A file, or two folders at once, leave FRONT
// unchanged.
void TestForm1::droppedFolderBecomesFront_data()
{
    QTest::addColumn<QStringList>("dropped"); // relative to the working folder; "/" + path: outside it
    QTest::addColumn<QString>("front");       // "$" + path: that folder's absolute native path

    QTest::newRow("folder inside") << QStringList{"SCANS"} << QDir::toNativeSeparators("SCANS");
    QTest::newRow("nested folder") << QStringList{"SCANS/DAY 2"} << QDir::toNativeSeparators("SCANS/DAY 2");
    QTest::newRow("folder outside") << QStringList{"/OUTSIDE"} << "$OUTSIDE";
    QTest::newRow("a file") << QStringList{"SCANS/IMG_1.JPG"} << "FRONT";
    QTest::newRow("two folders") << QStringList{"SCANS", "SCANS/DAY 2"} << "FRONT";
}

// Builds SCANS/DAY 2 and an empty SCANS/IMG_1.JPG in the working folder, and OUTSIDE in a separate
// temporary folder, then drags the row's URLs onto the field and onto the plan view.
void TestForm1::droppedFolderBecomesFront()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, front);

    WorkingFolder folder;
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath("SCANS/DAY 2") && QDir(elsewhere.path()).mkpath("OUTSIDE"));
    QFile file("SCANS/IMG_1.JPG");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> urls;
    for (const QString& path : dropped) {
        // A leading "/" marks a path under the outside folder; any other path is made absolute
        // against the working folder.
        urls << QUrl::fromLocalFile(path.startsWith('/') ? elsewhere.path() + path
                                                         : QDir::current().absoluteFilePath(path));
    }
    if (front.startsWith('$'))
        front = QDir::toNativeSeparators(QDir(elsewhere.path()).absoluteFilePath(front.mid(1)));

    // Dropped on the source-folder field itself and on the plan view: both reach `front`.
    for (QWidget* target : {control("front"), static_cast<QWidget*>(table()->viewport())}) {
        // Each target starts from "FRONT", so the second pass is not affected by the first drop.
        control<QLineEdit>("front")->setText("FRONT");
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // While over the window the field shows where the folder would go; leaving restores it.
        QCOMPARE(control<QLineEdit>("front")->text(), front);
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        QCOMPARE(control<QLineEdit>("front")->text(), QString("FRONT"));
        // Entering again before the drop restores the preview the drop then keeps.
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(control<QLineEdit>("front")->text(), front);
        // Acceptance is required only when the drop changes the field; rejected drops may be
        // accepted or not.
        if (front != "FRONT")
            QVERIFY(enter.isAccepted() && drop.isAccepted());
    }
}

// Typed text, what the stub chooser returns, where it must be asked to start, and the field's text
// afterwards. An empty or missing folder starts the choice in the working folder, and a cancel
// keeps whatever was typed.
void TestForm1::selectFront_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");  // relative to the working folder; empty: cancelled
    QTest::addColumn<QString>("start");   // where the choice starts, relative to the working folder
    QTest::addColumn<QString>("result");  // the text of `front` afterwards ("$" + path: the chosen folder)

    QTest::newRow("folder chosen") << "FRONT" << "SCANS" << "FRONT" << "$SCANS";
    QTest::newRow("cancelled") << "FRONT" << "" << "FRONT" << "FRONT";
    QTest::newRow("cancelled, empty field") << "" << "" << "." << "";
    QTest::newRow("missing folder") << "NOPE" << "" << "." << "NOPE";
}

// Replaces the folder chooser with a stub that records its title and start folder and returns the
// row's choice, then presses the "..." button.
void TestForm1::selectFront()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, start);
    QFETCH(QString, result);

    WorkingFolder folder;
    QVERIFY(QDir().mkpath("FRONT") && QDir().mkpath("SCANS"));
    const QDir here = QDir::current();
    auto* front = control<QLineEdit>("front");
    front->setText(typed);
    QString title, startedIn;
    form->folderChooser = [&](QWidget*, const QString& t, const QString& s) {
        title = t;
        startedIn = s;
        // An empty string stands for a cancelled dialog.
        return chosen.isEmpty() ? QString() : here.absoluteFilePath(chosen);
    };
    QTest::mouseClick(control<QPushButton>("selectFront"), Qt::LeftButton);

    QCOMPARE(title, QString("Выберите каталог исходных файлов"));
    // Canonical paths are compared, so a relative start such as "FRONT" matches its absolute form.
    QCOMPARE(QDir(startedIn).canonicalPath(), QDir(here.absoluteFilePath(start)).canonicalPath());
    if (result.startsWith('$'))
        result = QDir::toNativeSeparators(here.absoluteFilePath(result.mid(1)));
    QCOMPARE(front->text(), result);
}

// The window count is taken with the about window already existing; an unchanged count after two
// clicks means the second click shows the same window instead of making another.
void TestForm1::helpShowsOneAboutWindow()
{
    TForm2 about;
    about.setMainWindow(form.get());
    form->setAboutWindow(&about);
    const int windows = int(QApplication::topLevelWidgets().size());
    QVERIFY(!about.isVisible());
    QTest::mouseClick(control<QPushButton>("help"), Qt::LeftButton);
    QVERIFY(about.isVisible());
    // The about window is not modal, so the main window stays visible beside it.
    QVERIFY(form->isVisible()); // not modal: both stay
    QTest::mouseClick(control<QPushButton>("help"), Qt::LeftButton);
    QVERIFY(about.isVisible());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windows);
}

// A first window in an inner scope gets edited fields and is closed. The test checks what the
// close wrote, then overwrites the file to prove the window's destruction writes nothing. A second
// window must come up with the saved values and defaults for the rest.
void TestForm1::settingsSurviveRestart()
{
    WorkingFolder folder;
    {
        TForm1 first;
        // The surrounding spaces are there to see that fond is saved trimmed, as "12".
        first.findChild<QLineEdit*>("fond")->setText(" 12 ");
        first.findChild<QLineEdit*>("viddoc")->setText("О");
        first.findChild<QLineEdit*>("front")->setText("SCANS");
        first.findChild<QCheckBox*>("lzok")->setChecked(false);
        first.findChild<QComboBox*>("vidnum")->setCurrentIndex(2);
        first.findChild<ListEditor*>("passlist")->setLines({" 3 4 "});
        // A list editor with no lines writes no section, so the next start shows one empty line.
        first.findChild<ListEditor*>("literalist")->clearLines();
        first.resize(900, 400);
        first.show();
        QVERIFY(first.close());

        QFile ini("foliant.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        ini.close();
        // The file uses CRLF line endings.
        QVERIFY(saved.contains("\r\nfond_Text=12\r\n"));
        QVERIFY(saved.contains("\r\nForm1_Width=900\r\n"));
        // The passlist item may keep or lose its trailing space; its leading space is kept either
        // way.
        QVERIFY(saved.endsWith("[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0= 3 4\r\n")
                || saved.endsWith("[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0= 3 4 \r\n"));
        QVERIFY(!saved.contains("literalist_Lines"));
        // viddoc and front are not saved, so the second window shows their defaults "Д" and
        // "FRONT".
        QVERIFY(!saved.contains("viddoc") && !saved.contains("front"));

        // Saved once, at the close: destroying the window does not write again.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[other]\r\n");
        ini.close();
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Append));
        ini.write(saved);
        ini.close();
    }
    QFile ini("foliant.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // `first` has been destroyed by now, so the header still being first proves no second save.
    QVERIFY(ini.readAll().startsWith("[other]"));
    ini.close();

    TForm1 second;
    QCOMPARE(second.findChild<QLineEdit*>("fond")->text(), QString("12"));
    QCOMPARE(second.findChild<QLineEdit*>("viddoc")->text(), QString("Д"));
    QCOMPARE(second.findChild<QLineEdit*>("front")->text(), QString("FRONT"));
    QVERIFY(!second.findChild<QCheckBox*>("lzok")->isChecked());
    QCOMPARE(second.findChild<QComboBox*>("vidnum")->currentIndex(), 2);
    // The restored list is trimmed to "3 4".
    QCOMPARE(second.findChild<ListEditor*>("passlist")->lines(), QStringList{"3 4"});
    QCOMPARE(second.findChild<ListEditor*>("literalist")->lines(), QStringList{QString()});
    QCOMPARE(second.width(), 900);
    QCOMPARE(second.height(), 400);
}

// A folder named foliant.ini blocks the settings file. Closing must still succeed and hide the
// window, with one notice naming the file.
void TestForm1::unwritableSettingsAtClose()
{
    WorkingFolder folder;
    QVERIFY(QDir().mkdir("foliant.ini")); // a folder where the settings file should be
    TForm1 window;
    window.show();
    // Dialogs raised while the window was built and shown are dropped, so only the close's notice
    // is counted.
    shown.clear();
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().caption, DialogCaption());
    QVERIFY2(shown.first().message.contains("foliant.ini"), qPrintable(shown.first().message));
}

// Generates main(): it creates the application and runs TestForm1's slots. The member definitions
// after it belong to the class declared above like the rest.
QTEST_MAIN(TestForm1)
void TestForm1::movedLineStaysInView_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Alt+↑ on the top line in view") << int(Qt::Key_Up);
    QTest::newRow("Alt+↓ on the bottom line in view") << int(Qt::Key_Down);
}

// A line moved past the edge of the view brings the view along: the operator keeps it in sight.
void TestForm1::movedLineStaysInView()
{
    // 300 scans, scrolled so a line past the hundredth is the first in view.
    QFETCH(int, key);
    WorkingFolder folder;
    folder.addScans(300);
    setStemFields();
    form->creatorClick();
    QCOMPARE(form->plan().entries.size(), 300);
    QVERIFY(table()->isVisible() && table()->viewport()->height() > 0);
    QVERIFY(FocusForKeys(table()));
    table()->verticalScrollBar()->setValue(150); // a line half way down is the first in view
    QCoreApplication::processEvents();
    // The row at the viewport's top-left is the first line in view.
    const int first = table()->indexAt(QPoint(1, 1)).row();
    QVERIFY(first > 100);
    int line = first;
    // For Alt+↓ the walk goes down to the last line whose next line would not end inside the
    // viewport, that is the bottom line fully in view.
    if (key == Qt::Key_Down) {
        while (table()->lineRect(line + 1).bottom() < table()->viewport()->height())
            ++line;
    }
    table()->setCaretLine(line);
    // The caret line must start in view, so any later scrolling is due to the move.
    QVERIFY(table()->viewport()->rect().contains(table()->cursorRect()));
    QTest::keyClick(table(), Qt::Key(key), Qt::AltModifier);
    // The moved line stays the caret line, one row up or down.
    QCOMPARE(table()->caretLine(), key == Qt::Key_Up ? line - 1 : line + 1);
    QCoreApplication::processEvents();
    QVERIFY2(table()->viewport()->rect().contains(table()->cursorRect()),
             qPrintable(QStringLiteral("line %1 at %2 of %3").arg(table()->caretLine()).arg(table()->cursorRect().top())
                            .arg(table()->viewport()->height())));
}

// Reorders and drops scans in the plan view and checks three things: the names follow by position,
// the order is saved with the settings and restored on restart, and Rename moves each scan's own
// bytes to its new name.
void TestForm1::orderEditedInPlanView()
{
    WorkingFolder folder;
    folder.addScans(4);
    setStemFields();
    // The bytes of each scan keyed by its relative path; after Rename each new file is compared
    // with the scan it came from.
    QMap<QString, QByteArray> scans;
    for (int i = 1; i <= 4; ++i) {
        QFile file(QString("FRONT/IMG_%1.JPG").arg(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        scans.insert(file.fileName(), file.readAll());
    }
    form->creatorClick();
    // Lists the plan lines only (those with the separator), each as the source's file name and the
    // new name without the stem prefix, for example "IMG_2.JPG 0~1_3.JPG".
    const auto names = [this] {
        QStringList lines;
        for (int i = 0; i < table()->lineCount() && table()->lineText(i).contains(PlanSeparator()); ++i)
            lines << QFileInfo(SourcePathOfPlanLine(table()->lineText(i))).fileName() + " "
                    + table()->lineText(i).section(PlanSeparator(), 1).remove("АРХ_Д_12_3_45_");
        return lines;
    };
    QCOMPARE(names(), (QStringList{"IMG_1.JPG 0_1.JPG", "IMG_2.JPG 0~1_3.JPG", "IMG_3.JPG 1~2_3.JPG",
                                   "IMG_4.JPG 2~лз_3.JPG"}));

    // Alt+↓ on the second line, Del on the first: the names follow at once.
    QVERIFY(FocusForKeys(table()));
    table()->setCaretLine(1);
    QTest::keyClick(table(), Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(); // the plan is numbered anew
    QCOMPARE(names(), (QStringList{"IMG_1.JPG 0_1.JPG", "IMG_3.JPG 0~1_3.JPG", "IMG_2.JPG 1~2_3.JPG",
                                   "IMG_4.JPG 2~лз_3.JPG"}));
    QCOMPARE(table()->caretLine(), 2); // the moved line stays the current one
    table()->setCaretLine(0);
    QTest::keyClick(table(), Qt::Key_Delete);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(names(), (QStringList{"IMG_3.JPG 0_1.JPG", "IMG_2.JPG 0~1_3.JPG", "IMG_4.JPG 1~лз_3.JPG"}));
    QVERIFY(table()->lineText(3).startsWith("FRONT" + QString(QDir::separator()) + "IMG_1.JPG "));
    QVERIFY(!table()->lineText(3).contains(PlanSeparator()));
    QCOMPARE(form->plan().entries.size(), 3);
    // The certifying sheet counts only the three scans left in the plan.
    QVERIFY(form->plan().certificate.contains("В электронной копии дела файлов: 3 объёмом 300 байт"));

    // The order is kept with the fields.
    QVERIFY(form->IniPropStorage1.save(WidgetPropertyHost(form.get())));
    IniFile ini;
    QVERIFY(ini.load("foliant.ini"));
    QCOMPARE(ini.value("TApplication.Form1.order_Lines", "Count"), QString("3"));
    QCOMPARE(ini.value("TApplication.Form1.order_Lines", "Item0"), QString("IMG_3.JPG"));
    QCOMPARE(ini.value("TApplication.Form1.leftout_Lines", "Item0"), QString("IMG_1.JPG"));
    // … and comes back with them: the next start plans the same.
    form.reset();
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), StateWaitMs));
    form->creatorClick();
    QCOMPARE(names(), (QStringList{"IMG_3.JPG 0_1.JPG", "IMG_2.JPG 0~1_3.JPG", "IMG_4.JPG 1~лз_3.JPG"}));
    QStringList opened;
    recordOpenedFiles(opened);
    table()->setCaretLine(3);
    form->TableDblClick(); // the left-out scan can be looked at too
    QCOMPARE(opened, QStringList{"FRONT" + QString(QDir::separator()) + "IMG_1.JPG"});

    // Rename carries out the edited plan; the left-out scan stays where it was.
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QVERIFY2(shown.last().message.startsWith(RenameSucceededMessage()), qPrintable(shown.last().message));
    // IMG_1 was left out of the plan, so it is the only scan left in FRONT.
    QCOMPARE(QDir("FRONT").entryList(QDir::Files), QStringList{"IMG_1.JPG"});
    QVERIFY(table()->order().isNatural()); // done: it must not number the next unit's scans
    // New name to original source: each renamed file must hold the bytes of the scan the edited
    // order gave it.
    const QMap<QString, QString> renamed{{"АРХ_Д_12_3_45/АРХ_Д_12_3_45_0_1.JPG", "FRONT/IMG_3.JPG"},
                                         {"АРХ_Д_12_3_45/АРХ_Д_12_3_45_0~1_3.JPG", "FRONT/IMG_2.JPG"},
                                         {"АРХ_Д_12_3_45/АРХ_Д_12_3_45_1~лз_3.JPG", "FRONT/IMG_4.JPG"}};
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        QFile file(it.key());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QCOMPARE(file.readAll(), scans.value(it.value()));
    }
}

// The Префикс, Фонд, Опись and Дело values at Prepare, then the values typed before Rename. Both
// rows end with prefix "АРХ", which the test's stem takes as given.
void TestForm1::fieldEditedAfterPrepare_data()
{
    QTest::addColumn<QStringList>("before"); // Префикс, Фонд, Опись, Дело at Prepare
    QTest::addColumn<QStringList>("after");  // … typed before Rename
    QTest::newRow("unit typed after Prepare") << QStringList{"", "", "", ""} << QStringList{"АРХ", "12", "3", "45"};
    QTest::newRow("one typo mended") << QStringList{"АРХ", "12", "3", "45"} << QStringList{"АРХ", "12", "3", "46"};
}

// The names, the folder and the certifying sheet are those of one set of fields: a field edited
// after Prepare marks the plan shown stale at once, and Rename plans anew before anything moves.
void TestForm1::fieldEditedAfterPrepare()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    WorkingFolder folder;
    folder.addScans(3);
    const QList<QLineEdit*> edits{control<QLineEdit>("prefix"), control<QLineEdit>("fond"),
                                  control<QLineEdit>("Opic"), control<QLineEdit>("delo")};
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(before[i]);
    form->creatorClick();
    TRY_VERIFY(!form->planReview()->checking());
    QVERIFY(!table()->isStale());
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(after[i]);
    // Setting the text from code is enough to mark the plan stale, and the summary starts with the
    // stale-plan text.
    QVERIFY(table()->isStale());
    QVERIFY2(control<QLabel>("summary")->text().startsWith(StalePlanText()),
             qPrintable(control<QLabel>("summary")->text()));

    shown.clear();
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QVERIFY(!shown.isEmpty());
    // The first dialog says the plan was made again; the last is the success notice.
    QVERIFY2(shown.first().message.contains("план составлен заново"), qPrintable(shown.first().message));
    QVERIFY2(shown.last().message.startsWith(RenameSucceededMessage()), qPrintable(shown.last().message));

    // The stem from the new fields: "АРХ_Д_12_3_45" in the first row, "АРХ_Д_12_3_46" in the
    // second.
    const QString stem = "АРХ_Д_" + after.mid(1).join('_');
    QCOMPARE(QDir(stem).entryList({"*.JPG"}, QDir::Files),
             (QStringList{stem + "_0_1.JPG", stem + "_0~1_3.JPG", stem + "_1~лз_3.JPG"}));
    QFile sheet(CertificatePath(stem));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(sheet.readAll()).contains(
        QStringLiteral("Фонд № %1 Опись № %2 Дело № %3").arg(after[1], after[2], after[3])));
    // No other folder matches the patterns, so nothing was written under the fields used at
    // Prepare.
    QCOMPARE(QDir().entryList({"АРХ*", "_*"}, QDir::Dirs), QStringList{stem}); // no folder of the old fields
}

// Ctrl+Z and Ctrl+Y in the plan step through the order edits («Исходный порядок» one of them);
// they never reach the undo of the last Rename, which has a key of its own.
void TestForm1::orderEditUndoneInPlan()
{
    WorkingFolder folder;
    folder.addScans(3);
    setStemFields();
    form->creatorClick();
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QVERIFY(QFileInfo::exists(JournalFileName()));
    const QStringList firstUnit = QDir("АРХ_Д_12_3_45").entryList(QDir::Files);
    // Three moved scans plus the certifying sheet make four files.
    QCOMPARE(firstUnit.size(), 4);

    // Four new scans for the unit with delo 46; the first unit's folder must stay untouched.
    folder.addScans(4); // the next unit's scans
    control<QLineEdit>("delo")->setText("46");
    form->creatorClick();
    // The plan's sources as file names without the extension, joined by spaces.
    const auto sources = [this] {
        QStringList names;
        for (const PlanEntry& entry : form->plan().entries)
            names << QFileInfo(entry.source).fileName().remove(".JPG");
        return names.join(' ');
    };
    const QString natural = "IMG_1 IMG_2 IMG_3 IMG_4";
    const QString edited = "IMG_1 IMG_3 IMG_2 IMG_4";
    QCOMPARE(sources(), natural);
    QVERIFY(FocusForKeys(table()));
    table()->setCaretLine(1);
    QTest::keyClick(table(), Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(); // the plan is numbered anew
    QCOMPARE(sources(), edited);

    shown.clear();
    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), natural);
    // A second Ctrl+Z finds nothing further back and leaves the order as it is.
    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier); // nothing further back
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), natural);
    QTest::keyClick(table(), Qt::Key_Y, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), edited);
    // The action at index 5 of the order actions is expected to be «Исходный порядок».
    QAction* naturalOrder = table()->orderActions().at(5);
    QCOMPARE(naturalOrder->text(), QString("Исходный порядок"));
    naturalOrder->trigger();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), natural);
    // Going back to the natural order is itself an edit, so Ctrl+Z returns to the edited order.
    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), edited);
    // The new name of index 1 follows its position with the new delo 46, whatever scan is there.
    QCOMPARE(form->plan().entries.at(1).newName, QString("АРХ_Д_12_3_46_0~1_3.JPG"));
    // «Поставить перед…» takes the sheet as the page shows it: the last scan before sheet 1.
    table()->setCaretLine(3);
    QVERIFY(!table()->putSelectedBeforeSheet("3а"));
    QVERIFY(table()->putSelectedBeforeSheet("1"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sources(), QString("IMG_1 IMG_4 IMG_3 IMG_2"));

    // No question, no file touched: the first unit and its journal are as they were.
    QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).message));
    QCOMPARE(QDir("АРХ_Д_12_3_45").entryList(QDir::Files), firstUnit);
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 4);
    QVERIFY(QFileInfo::exists(JournalFileName()));
}

// A new name already taken in the unit's folder is a warning on its plan line before Rename, and
// the failure after it names that line with its reason.
void TestForm1::takenTargetNamed()
{
    WorkingFolder folder;
    folder.addScans(4);
    setStemFields();
    const QString stem = "АРХ_Д_12_3_45";
    QVERIFY(QDir().mkpath(stem));
    // Empty files at the names that IMG_2 and IMG_4 would get in the unit folder.
    for (const QString name : {"_0~1_3.JPG", "_2~лз_3.JPG"}) {
        QFile taken(TargetPath(stem, stem + name));
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    // The existing files make Prepare ask a question, answered Yes through the default `answer`.
    form->creatorClick(); // «уже есть файлы этого дела» answered «Да»
    TRY_VERIFY(!form->planReview()->checking());
    // Exactly two marked lines: 1 and 3, the lines whose new names are taken.
    QCOMPARE(table()->lineMarks().keys().size(), 2);
    QVERIFY(table()->lineMarks().contains(1) && table()->lineMarks().contains(3));
    QVERIFY2(table()->lineMarks().value(1).contains("новое имя уже занято"), qPrintable(table()->lineMarks().value(1)));

    shown.clear();
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    // The Rename question reports the count of warnings the checks found.
    QVERIFY2(shown.first().message.contains("Проверка нашла предупреждения (2)"), qPrintable(shown.first().message));
    QCOMPARE(shown.size(), 2);
    // The failure notice says 2 of 4 scans were not done, and its list holds one line for each.
    QVERIFY2(shown[1].message.startsWith(RenameFailedMessage() + "\nНе выполнено: 2 из 4 сканов."), qPrintable(shown[1].message));
    const QStringList lines = shown[1].lines.split('\n');
    QCOMPARE(lines.size(), 2);
    // Each names the scan it left, beside the name that is taken.
    const QString sep = QDir::separator();
    QCOMPARE(lines[0], QDir::toNativeSeparators(TargetPath(stem, stem + "_0~1_3.JPG"))
                           + ": имя занято другим файлом; скан FRONT" + sep + "IMG_2.JPG не тронут.");
    QCOMPARE(lines[1], QDir::toNativeSeparators(TargetPath(stem, stem + "_2~лз_3.JPG"))
                           + ": имя занято другим файлом; скан FRONT" + sep + "IMG_4.JPG не тронут.");
}

// Del keeps the place in the plan (the next line becomes the current one), Ins returns a left-out
// scan, and the plan lines stay in the plain format afterwards.
void TestForm1::delWalksDownInsReturns()
{
    WorkingFolder folder;
    folder.addScans(4);
    setStemFields();
    form->creatorClick();
    // The source file name of the caret line.
    const auto current = [this] {
        return QFileInfo(SourcePathOfPlanLine(table()->lineText(table()->caretLine()))).fileName();
    };
    QVERIFY(FocusForKeys(table()));
    // Del on IMG_2: the next line, IMG_3, becomes current; Del again makes IMG_4 current.
    table()->setCaretLine(1);
    QTest::keyClick(table(), Qt::Key_Delete);
    QCoreApplication::sendPostedEvents(); // the plan is numbered anew
    QCOMPARE(current(), QString("IMG_3.JPG"));
    QTest::keyClick(table(), Qt::Key_Delete);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(current(), QString("IMG_4.JPG"));
    // With IMG_4 as the last plan line, Del moves the caret up, to IMG_1, and the plan holds one
    // entry.
    QTest::keyClick(table(), Qt::Key_Delete); // the last line: the one before it is next
    QCoreApplication::sendPostedEvents();
    QCOMPARE(current(), QString("IMG_1.JPG"));
    QCOMPARE(form->plan().entries.size(), 1);

    // The left-out lines follow the plan line; Ins on the first of them returns IMG_2.
    table()->setCaretLine(1);
    QVERIFY(table()->lineText(1).startsWith(QDir::toNativeSeparators("FRONT/IMG_2.JPG")));
    // Ins puts IMG_2 back, leaving two entries and two left-out scans.
    QTest::keyClick(table(), Qt::Key_Insert);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form->plan().entries.size(), 2);
    QCOMPARE(form->plan().leftOut.size(), 2);
    // Whether a row of the view is drawn in italics, read from its FontRole data.
    const auto italic = [this](int row) {
        return table()->planModel()->index(row).data(Qt::FontRole).value<QFont>().italic();
    };
    // Plan rows 0 and 1 are upright; the left-out rows 2 and 3 are italic and say in their tool
    // tip that they were excluded from the plan.
    QVERIFY(!italic(0) && !italic(1));
    QVERIFY(italic(2) && italic(3));
    QVERIFY(table()->planModel()->index(2).data(Qt::ToolTipRole).toString().contains("исключён из плана"));
}

#include "tst_form1.moc"
