// The question and notice dialogs: where their buttons stand, where the focus is, and what each
// way of closing them answers.

#include "statewait.h"
#include "apply/worklock.h"
#include "foliantmain/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Returns the first push button of the dialog, in findChildren order, whose text equals the
// caption exactly, or nullptr when none does; the QVERIFY(yes && no) check relies on that null to
// fail cleanly instead of dereferencing nothing.
QPushButton* button(QDialog& dialog, const QString& caption)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Runs `act` on the dialog once it is on screen (the real modal loop, no answerer).
void whenShown(const std::function<void(QDialog&)>& act)
{
    // A zero-delay single shot fires only once control reaches an event loop, which here is the
    // modal loop the dialog call opens, so act sees the dialog already shown; the active modal
    // widget is checked before it is cast and dereferenced.
    QTimer::singleShot(0, [act] {
        TRY_VERIFY(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
        act(*qobject_cast<QDialog*>(QApplication::activeModalWidget()));
    });
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Clears the answerer after every test function, so tests that drive the real modal loop
    // through whenShown are not answered by an answerer left over from an earlier test.
    void cleanup() { SetDialogAnswerer(nullptr); }

    void questionLayout_data();
    void questionLayout();
    void questionAnswers_data();
    void questionAnswers();
    void notice_data();
    void notice();
    void centredOnMainWindow();
    void choiceFitsMainWindow_data();
    void choiceFitsMainWindow();
    void noticeFitsItsScreen_data();
    void noticeFitsItsScreen();
};

// noLeft and yesLeft follow from the width: at 400 Нет starts at 310 and, being 80 wide, ends 10
// pixels short of the right edge, with Да 90 pixels further left at 220; at 450 both shift right
// by 50, to 360 and 270.
void TestDialogs::questionLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("noLeft");
    QTest::addColumn<int>("yesLeft");

    QTest::newRow("rename, 400") << 400 << "Вы хорошо подумали?" << 310 << 220;
    QTest::newRow("new, 450") << 450
                              << "Будут очищены поля Фонд, Опись, Дело, строки с\n"
                                 "пропущенными, литерными и оборотными ноиерами листов.\n\nПродолжать?"
                              << 360 << 270;
    // Twelve copies of the phrase make one line far wider than 400 pixels, so this row checks that
    // the label wraps instead of widening or overflowing the dialog.
    QTest::newRow("message wider than the dialog")
        << 400 << QString("Очень длинный вопрос ").repeated(12) << 310 << 220;
}

void TestDialogs::questionLayout()
{
    QFETCH(int, width);
    QFETCH(QString, message);
    QFETCH(int, noLeft);
    QFETCH(int, yesLeft);

    bool asked = false;
    SetDialogAnswerer([&](QDialog& dialog) {
        // QCOMPARE and QVERIFY leave by a bare return on failure, which the int-returning answerer
        // cannot take, so the checks run in a void inner lambda; whatever they find, the answerer
        // still returns ResultNo and AskYesNo finishes.
        [&] {
            asked = true;
            QCOMPARE(dialog.windowTitle(), QString(" ФОЛИАНТ"));
            QCOMPARE(dialog.width(), width);
            QPushButton* yes = button(dialog, "Да");
            QPushButton* no = button(dialog, "Нет");
            QVERIFY(yes && no);
            QCOMPARE(no->geometry().left(), noLeft);
            QCOMPARE(yes->geometry().left(), yesLeft);
            QCOMPARE(no->width(), 80);
            QCOMPARE(yes->width(), 80);
            QCOMPARE(yes->y(), no->y());
            QVERIFY(no->geometry().bottom() < dialog.height());
            // Focus starts on Нет, so a stray Enter declines rather than confirms.
            QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(no));
            auto* text = dialog.findChild<QLabel*>("message");
            QVERIFY(text);
            QCOMPARE(text->text(), message);
            // The whole message is inside the dialog and above the buttons.
            QVERIFY(text->geometry().right() < dialog.width());
            QVERIFY(text->geometry().bottom() < yes->y());
            // Either the label got all the height its hint asks for, or it wraps, which covers the
            // long row where the hint of the unwrapped text is not a fair measure.
            QVERIFY(text->sizeHint().height() <= text->height() || text->wordWrap());
        }();
        return int(ResultNo);
    });
    // The answerer's return value is what AskYesNo hands back, so comparing it with ResultNo,
    // together with asked, shows the answerer was consulted and obeyed.
    QCOMPARE(AskYesNo(" ФОЛИАНТ", message, DialogKind::Confirmation, DialogButtons::YesNo, width), int(ResultNo));
    QVERIFY(asked);
}

void TestDialogs::questionAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    // Enter and Esc both answer no, but the close box yields ResultClosed, so callers can tell a
    // closed dialog apart from a refusal.
    QTest::newRow("Да clicked") << "yes" << int(ResultYes);
    QTest::newRow("Нет clicked") << "no" << int(ResultNo);
    QTest::newRow("Enter on the focused Нет") << "enter" << int(ResultNo);
    QTest::newRow("Esc") << "esc" << int(ResultNo);
    QTest::newRow("close box") << "close" << int(ResultClosed);
}

void TestDialogs::questionAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, result);

    bool focusOnNo = false;
    whenShown([&](QDialog& dialog) {
        // Focus is recorded before any key or click, since the Enter row answers no only because
        // the key goes to the focused Нет.
        focusOnNo = dialog.focusWidget() == button(dialog, "Нет");
        if (action == "yes")
            QTest::mouseClick(button(dialog, "Да"), Qt::LeftButton);
        else if (action == "no")
            QTest::mouseClick(button(dialog, "Нет"), Qt::LeftButton);
        else if (action == "enter")
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        else if (action == "esc")
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(AskYesNo(" ФОЛИАНТ", "Вы хорошо подумали?", DialogKind::Confirmation, DialogButtons::YesNo, 400),
             result);
    // Checked after the dialog has closed, because the lambda records focus without verifying it,
    // so it never returns early and always closes the dialog.
    QVERIFY(focusOnNo);
}

void TestDialogs::notice_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    // The captions differ in a leading space, checking that the title is shown exactly as given
    // and not trimmed.
    QTest::newRow("OK") << " ФОЛИАНТ" << int(DialogKind::Information) << "ok" << int(ResultOk);
    QTest::newRow("Enter") << " ФОЛИАНТ" << int(DialogKind::Error) << "enter" << int(ResultOk);
    QTest::newRow("close box") << "ФОЛИАНТ" << int(DialogKind::Information) << "close" << int(ResultClosed);
}

void TestDialogs::notice()
{
    QFETCH(QString, caption);
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(int, result);

    const QString message = "Опереция не выполнена.";
    bool checked = false;
    whenShown([&](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), caption);
        // The kind travels through an int column and is compared with the dialog's kind property
        // read back as an int.
        QCOMPARE(dialog.property("kind").toInt(), kind);
        QCOMPARE(dialog.findChild<QLabel*>("message")->text(), message);
        QPushButton* ok = button(dialog, "OK");
        QVERIFY(ok);
        // Exactly one button, the OK, whatever the kind.
        QCOMPARE(dialog.findChildren<QPushButton*>().size(), 1);
        // Centred in its row.
        QVERIFY(qAbs(ok->geometry().center().x() - dialog.rect().center().x()) <= 1);
        checked = true;
        if (action == "ok")
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (action == "enter")
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        else
            dialog.close();
    });
    QCOMPARE(ShowNotice(caption, message, DialogKind(kind), DialogButtons::Ok), result);
    QVERIFY(checked);
}

void TestDialogs::centredOnMainWindow()
{
    // other is shown after the main window and so is the more recent window; the dialog must still
    // centre on the window named Form1.
    QWidget other; // an unrelated window that is active must not draw the dialog to itself
    other.setGeometry(0, 0, 200, 100);
    QWidget mainWindow;
    mainWindow.setObjectName("Form1");
    mainWindow.setGeometry(150, 60, 500, 400); // inside the offscreen screen
    mainWindow.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, StateWaitMs));

    QPoint centre;
    SetDialogAnswerer([&](QDialog& dialog) {
        centre = dialog.geometry().center();
        return int(ResultYes);
    });
    QCOMPARE(AskYesNo(" ФОЛИАНТ", "Вы хорошо подумали?", DialogKind::Confirmation, DialogButtons::YesNo, 400),
             int(ResultYes));
    const QPoint expected = mainWindow.frameGeometry().center();
    // A Manhattan distance of 2 allows one pixel of rounding on each axis.
    QVERIFY2((centre - expected).manhattanLength() <= 2,
             qPrintable(QString("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

void TestDialogs::choiceFitsMainWindow_data()
{
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    // The result is the index of the chosen caption, so Enter returns whichever button
    // defaultIndex made default and focused, and Esc returns -1.
    QTest::newRow("Enter takes the default, the last") << 2 << int(Qt::Key_Return) << 2;
    QTest::newRow("Enter takes the default, the first") << 0 << int(Qt::Key_Return) << 0;
    QTest::newRow("Esc chooses nothing") << 2 << int(Qt::Key_Escape) << -1;
}

void TestDialogs::choiceFitsMainWindow()
{
    QFETCH(int, defaultIndex);
    QFETCH(int, key);
    QFETCH(int, result);
    QWidget mainWindow;
    mainWindow.setObjectName("Form1");
    mainWindow.setGeometry(100, 60, 600, 400);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, StateWaitMs));

    // One line of 300 characters: it wraps to the main window's width.
    const QString message = QString("Прошлое переименование не закончено. ").repeated(8);
    // Failures accumulate in checked instead of QVERIFY, because an early return from the lambda
    // would skip the key click and leave the dialog open.
    bool checked = false;
    whenShown([&](QDialog& dialog) {
        checked = dialog.frameGeometry().width() <= mainWindow.frameGeometry().width();
        auto* text = dialog.findChild<QLabel*>("message");
        checked = checked && text && text->wordWrap() && text->geometry().right() < dialog.width();
        const QStringList captions{"Завершить переименование", "Вернуть сканы", "Позже"};
        QPushButton* chosen = button(dialog, captions.at(defaultIndex));
        checked = checked && chosen && dialog.focusWidget() == chosen && chosen->isDefault();
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            checked = checked && b->geometry().right() < dialog.width(); // no button cut off
        // Sent to the focused widget, which the checks above require to be the chosen default
        // button, so Enter exercises the default and Esc the rejection.
        QTest::keyClick(dialog.focusWidget(), Qt::Key(key));
    });
    QCOMPARE(AskChoice(" ФОЛИАНТ", message, DialogKind::Confirmation,
                       {"Завершить переименование", "Вернуть сканы", "Позже"}, defaultIndex),
             result);
    QVERIFY(checked);
}

void TestDialogs::noticeFitsItsScreen_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("elided"); // a word too long for any line gives way in its middle
    // Twelve copies of a sentence with ordinary spaces give a long text that can always break
    // between words, so no eliding is expected.
    const QString words = QString("Дождитесь окончания работы в рабочей папке. ").repeated(12);
    QTest::newRow("a long sentence wraps") << words << false;
    // The holder message built from a lock description is a long refusal of several lines that
    // must wrap to fit, again without eliding.
    QTest::newRow("the lock refusal")
        << WorkLock::holderMessage("user=Иванова Мария Петровна\r\nprogram=foliant-cli\r\npid=123456\r\n"
                                   "since=13.12.2026 17:36:09\r\n")
        << false;
    // Forty repeats of a path segment with no spaces form one word no line can hold, so only this
    // row expects eliding.
    QTest::newRow("a path longer than the screen")
        << "Файл " + QString("/очень/длинная/папка").repeated(40) + "/IMG_1.JPG занят." << true;
}

// Whatever its message, a notice is never wider than the screen it is on, nor than the main
// window where that leaves a readable line, and nothing of the message runs off it.
void TestDialogs::noticeFitsItsScreen()
{
    QFETCH(QString, message);
    QFETCH(bool, elided);
    QWidget mainWindow;
    mainWindow.setObjectName("Form1");
    mainWindow.setGeometry(40, 40, 842, 509); // the window's own first size
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, StateWaitMs));
    // The dialog's width limit is the smaller of this available screen width and the main window's
    // own 842 pixels.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    bool checked = false;
    SetDialogAnswerer([&](QDialog& dialog) {
        auto* text = dialog.findChild<QLabel*>("message");
        checked = text && dialog.width() <= std::min(screenWidth, mainWindow.width())
            && text->geometry().right() < dialog.width()
            && text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 100000), Qt::TextWordWrap, text->text()).width()
                <= text->width()
            && text->text().contains(QChar(0x2026)) == elided && (!elided || text->toolTip() == message);
        return int(ResultOk);
    });
    // ShowNotice is called here without a buttons argument; the answerer returns ResultOk, which
    // the call must pass back.
    QCOMPARE(ShowNotice(" ФОЛИАНТ", message, DialogKind::Error), int(ResultOk));
    QVERIFY(checked);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
