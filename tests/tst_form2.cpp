// The About window: heading, layout while resizing, the guide, showing and hiding.

#include "statewait.h"
#include "Unit1/form2.h"
#include "foliantmain/form1.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QDate>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextList>
#include <QtTest>

namespace {

int RightEdge(const QWidget* w)
{
    return w->x() + w->width();
}

// The next widget that Tab reaches, skipping those that take no focus.
QWidget* NextTabStop(QWidget* from)
{
    for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            return w;
    }
    return from;
}

bool CentredOver(const QWidget* window, const QWidget* over)
{
    const QPoint offset = window->frameGeometry().center() - over->frameGeometry().center();
    return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
}

} // namespace

// Pixels of the guide view painted in the selection colour.
int SelectionPixels(TForm2& form)
{
    const QColor highlight = form.RichMemo1->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage image = form.RichMemo1->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == highlight;
    return count;
}

class Form2Test : public QObject {
    Q_OBJECT

    // The main window keeps its settings in the working folder: give it a scratch one.
    QTemporaryDir m_work;
    QString m_previousFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_previousFolder); }

    void headingAndDesignSize()
    {
        TForm2 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("О программе ФОЛИАНТ"));
        QCOMPARE(form.size(), QSize(739, 387));
        QCOMPARE(form.minimumSize(), QSize(0, 0));
        QVERIFY(!form.isVisible());

        const QStringList lines = form.Label1->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("ФОЛИАНТ - листовёрстка"),
                                               QStringLiteral("Версия: 2.5.0.11 ")}));
        // This build's word size and the day it was compiled.
        const QRegularExpression buildLine(QStringLiteral("^(\\d+) бит, (\\d\\d\\.\\d\\d\\.\\d{4})$"));
        const QRegularExpressionMatch build = buildLine.match(lines[2]);
        QVERIFY2(build.hasMatch(), qPrintable(lines[2]));
        QCOMPARE(build.captured(1).toInt(), QSysInfo::WordSize);
        const QDate built = QDate::fromString(build.captured(2), QStringLiteral("dd.MM.yyyy"));
        QVERIFY(built.isValid() && built <= QDate::currentDate() && built.year() >= 2024);
        QCOMPARE(form.Label1->font().pixelSize(), 13);
        QCOMPARE(form.Label1->pos(), QPoint(RightEdge(form.mottoLabel1) + 70, 4));
        // The three lines fit above the guide, whatever the font.
        QVERIFY(form.Label1->y() + form.Label1->height() <= form.RichMemo1->y());
        QVERIFY(form.Label1->width() >= form.Label1->sizeHint().width());

        QCOMPARE(form.mottoLabel1->pos(), QPoint(34, 8));
        QCOMPARE(form.mottoLabel2->y(), 23);
        QCOMPARE(RightEdge(form.mottoLabel2), RightEdge(form.mottoLabel1) - 10);
        for (QLabel* motto : {form.mottoLabel1, form.mottoLabel2}) {
            QVERIFY(!motto->text().trimmed().isEmpty());
            QCOMPARE(motto->font().pixelSize(), 21);
            QVERIFY(motto->font().bold());
        }
        QCOMPARE(form.mottoLabel1->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(form.mottoLabel2->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(form.Shape1->palette().color(QPalette::Window), QColor(Qt::white));

        QCOMPARE(form.Button1->text(), QStringLiteral("Закрыть"));
        QCOMPARE(NextTabStop(form.Button1), static_cast<QWidget*>(form.RichMemo1));
        QCOMPARE(NextTabStop(form.RichMemo1), static_cast<QWidget*>(form.Button1));
    }

    void layoutFollowsSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("design") << QSize(739, 387);
        QTest::newRow("larger") << QSize(1100, 700);
        QTest::newRow("narrow and low") << QSize(300, 120);
        QTest::newRow("smaller than the heading") << QSize(60, 40);
    }

    void layoutFollowsSize()
    {
        QFETCH(QSize, size);
        TForm2 form;
        form.show();
        form.resize(size);
        TRY_COMPARE(form.size(), size);
        const int w = size.width();
        const int h = size.height();
        QCOMPARE(form.Button1->geometry(), QRect(w - 84, h - 23, 84, 23));
        QCOMPARE(form.RichMemo1->geometry(), QRect(5, 65, qMax(0, w - 5), qMax(0, h - 70)));
        QCOMPARE(form.Shape1->geometry(), QRect(0, 0, w, 161));
        // "Закрыть" covers no part of the guide's text.
        const QWidget* text = form.RichMemo1->viewport();
        const QRect button(text->mapFrom(&form, form.Button1->pos()), form.Button1->size());
        QVERIFY(!text->rect().intersects(button));
    }

    void escapeCloses()
    {
        TForm2 form;
        form.showAbout();
        QVERIFY(QTest::qWaitForWindowActive(&form, StateWaitMs));
        QTest::keyClick(form.RichMemo1, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    // Each picture has a twice-as-fine version, found from the name the guide gives it, for
    // screens at twice the scale.
    void picturesForTwiceTheScale()
    {
        TForm2 form;
        int pictures = 0;
        for (QTextBlock block = form.RichMemo1->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                ++pictures;
                QString name = format.toImageFormat().name();
                QVERIFY2(name.startsWith(QLatin1String("qrc:/")), qPrintable(name));
                name = name.mid(3); // the resource path
                const QImage normal(name);
                const QImage twice(name.chopped(4) + QStringLiteral("@2x.png"));
                QVERIFY2(!normal.isNull() && !twice.isNull(), qPrintable(name));
                QCOMPARE(twice.size(), normal.size() * 2);
            }
        }
        QCOMPARE(pictures, 4);
    }

    // The guide: all of its sections and its pictures, which load from the resources.
    void guideContent()
    {
        TForm2 form;
        QTextDocument* doc = form.RichMemo1->document();
        const QString text = doc->toPlainText();
        for (const char* part : {"Что такое ФОЛИАНТ?", "Как это работает?", "FRONT", "«Формат»",
                                 "«Префикс»", "«Фонд»", "«Опись»", "«Дело»", "«Вид нумерации»",
                                 "«Вид разворота»", "5 5 5 11", "Пропущенные номера листов",
                                 "«Подготовить»", "«Переименовать»", "«Новый»",
                                 "Примеры использования:", "Успехов в работе!",
                                 // what came since: the checks, the findings list, the preview,
                                 // order editing, SHA-256, Stop, unfinished runs and undo
                                 "«по»", "точные копии", "Список предупреждений", "«Предупреждения»",
                                 "«Просмотр»", "«Выше»", "«Поставить перед…»", "«Исключить из плана»",
                                 "«Вернуть в план»", "«Исходный порядок»", "«SHA-256»", "«Стоп»",
                                 "«Завершить переименование»", "«Отменить переименование»", "«Позже»", "Ctrl+Z", "Ctrl+Alt+Z"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);

        int steps = 0;
        QStringList pictures;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDecimal)
                ++steps;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat())
                    pictures << format.toImageFormat().name();
            }
        }
        QCOMPARE(steps, 9);
        QCOMPARE(pictures.size(), 4);
        for (const QString& name : pictures) {
            const QVariant resource =
                form.RichMemo1->loadResource(QTextDocument::ImageResource, QUrl(name));
            QImage image;
            if (resource.userType() == QMetaType::QByteArray)
                image = QImage::fromData(resource.toByteArray());
            else if (resource.userType() == QMetaType::QPixmap)
                image = qvariant_cast<QPixmap>(resource).toImage();
            else
                image = qvariant_cast<QImage>(resource);
            const QSize size = image.size();
            QVERIFY2(!size.isEmpty(), qPrintable(name));
            QVERIFY2(size.width() <= 734, qPrintable(name)); // fits the view at the design size
        }
        // No made-up address, and no developers' file: the guide sends the operator to whoever
        // installed the program.
        QVERIFY(!text.contains(QStringLiteral("example")));
        QVERIFY(!text.contains(QStringLiteral("README")));
        QVERIFY(text.contains(QStringLiteral("через того, кто установил программу")));
    }

    // Typing has no effect: the view is read-only, and every activation makes it so again.
    void guideIsReadOnly()
    {
        TForm2 form;
        form.showAbout();
        QVERIFY(QTest::qWaitForWindowActive(&form, StateWaitMs));
        QVERIFY(form.RichMemo1->isReadOnly());
        const QString before = form.RichMemo1->toHtml();

        form.RichMemo1->setFocus();
        QTest::keyClicks(form.RichMemo1, QStringLiteral("abc"));
        QTest::keyClick(form.RichMemo1, Qt::Key_Delete);
        QTest::keyClick(form.RichMemo1, Qt::Key_Backspace);
        QTest::keyClick(form.RichMemo1, Qt::Key_Return);
        QCOMPARE(form.RichMemo1->toHtml(), before);

        form.RichMemo1->setReadOnly(false);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, StateWaitMs));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form, StateWaitMs));
        QVERIFY(form.RichMemo1->isReadOnly());
    }

    // A selection in the guide shows while the guide has the focus and hides when it loses it.
    void selectionHiddenWithoutFocus()
    {
        TForm2 form;
        form.showAbout();
        QVERIFY(QTest::qWaitForWindowActive(&form, StateWaitMs));
        QTextCursor cursor(form.RichMemo1->document());
        cursor.setPosition(5);
        cursor.setPosition(150, QTextCursor::KeepAnchor);
        form.RichMemo1->setTextCursor(cursor);

        form.RichMemo1->setFocus();
        TRY_VERIFY(form.RichMemo1->hasFocus());
        QVERIFY(SelectionPixels(form) > 100);

        form.Button1->setFocus();
        TRY_VERIFY(form.Button1->hasFocus());
        QCOMPARE(SelectionPixels(form), 0);
        QVERIFY(form.RichMemo1->textCursor().hasSelection()); // hidden, not lost
    }

    // Hidden at first; shown centred over the main window with the focus on "Закрыть";
    // "Закрыть" hides it without destroying it; shown again, it is centred over the main
    // window wherever that now is, with the same guide.
    void showCloseShowAgain()
    {
        QWidget mainWindow;
        mainWindow.setGeometry(30, 40, 740, 500); // the About window fits the screen around it
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, StateWaitMs));

        const auto owner = std::make_unique<TForm2>();
        const QPointer<TForm2> form = owner.get(); // tells whether closing destroyed it
        form->setMainWindow(&mainWindow);
        QVERIFY(!form->isVisible());

        form->showAbout();
        QVERIFY(QTest::qWaitForWindowActive(form, StateWaitMs));
        QVERIFY(form->isVisible());
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->Button1));
        QVERIFY(CentredOver(form, &mainWindow));

        QTextDocument* guide = form->RichMemo1->document();
        const QString guideText = guide->toPlainText();
        form->RichMemo1->setFocus();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(form);
        QVERIFY(!form->isVisible());

        mainWindow.move(50, 60);
        TRY_COMPARE(mainWindow.pos(), QPoint(50, 60));
        form->showAbout();
        QVERIFY(QTest::qWaitForWindowActive(form, StateWaitMs));
        QVERIFY(CentredOver(form, &mainWindow));
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->Button1));
        QCOMPARE(form->RichMemo1->document(), guide);
        QCOMPARE(guide->toPlainText(), guideText);

        // The close box does what "Закрыть" does.
        QVERIFY(form->close());
        QVERIFY(form);
        QVERIFY(!form->isVisible());
    }

    // Closing the main window ends the program even while the About window is open.
    void closingMainWindowEndsProgram()
    {
        QWidget mainWindow;
        TForm2 about;
        about.setMainWindow(&mainWindow);
        mainWindow.show();
        about.showAbout();
        QVERIFY(QTest::qWaitForWindowExposed(&about, StateWaitMs));

        bool stillRunning = false;
        QTimer::singleShot(0, &mainWindow, &QWidget::close);
        QTimer::singleShot(StateWaitMs, qApp, [&stillRunning] {
            stillRunning = true;
            QCoreApplication::quit();
        });
        QApplication::exec(); // returns when the last window that ends the program closes
        QVERIFY(!stillRunning);
    }

    // Help on the main window: shows the one About window; pressed again while it is open, it
    // brings that window to the front and opens no second one.
    void helpShowsTheOneAboutWindow()
    {
        TForm1 mainWindow;
        TForm2 about;
        about.setMainWindow(&mainWindow);
        mainWindow.setAboutWindow(&about);
        mainWindow.setGeometry(30, 40, 842, 509);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow, StateWaitMs));
        QVERIFY(!about.isVisible());

        auto* help = mainWindow.findChild<QPushButton*>(QStringLiteral("help"));
        QVERIFY(help);
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&about, StateWaitMs));

        // The operator moves the About window aside and works in the main window.
        about.move(about.pos() + QPoint(20, 10));
        const QPoint aside = about.pos();
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow, StateWaitMs));

        mainWindow.helpClick();
        QVERIFY(QTest::qWaitForWindowActive(&about, StateWaitMs));
        QCOMPARE(about.pos(), aside); // brought to the front where it is
        int aboutWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            aboutWindows += qobject_cast<TForm2*>(w) != nullptr;
        QCOMPARE(aboutWindows, 1);
    }
};

QTEST_MAIN(Form2Test)
#include "tst_form2.moc"
