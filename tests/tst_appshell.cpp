// What the entry point sets up: Qt's own texts in Russian, a refusal box that shows its caption.

#include "statewait.h"
#include "app/refusalbox.h"
#include "app/translations.h"
#include "foliantmain/programlook.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

QStringList Texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions) {
        if (!action->isSeparator())
            texts << action->text().remove('&').section('\t', 0, 0);
    }
    return texts;
}

bool HasLatinLetters(const QString& text)
{
    for (const QChar c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        PrepareProgramLook(); // as the program does: the Windows build carries the translations
#endif
        QVERIFY2(InstallQtTranslations(*qApp), "Qt's Russian translations (qtbase_ru.qm) not found");
    }

    // The folder dialog of `selectFront`, as Qt draws it itself (the look of the system's own
    // dialog is the system's).
    void folderDialogSpeaksRussian()
    {
        QFileDialog dialog(nullptr, QStringLiteral("Выберите каталог исходных файлов"), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.show();

        QStringList texts;
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            texts << button->text().remove('&');
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text().remove('&');
        }
        QVERIFY2(texts.contains(QStringLiteral("Выбрать")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join(" | ")));
        for (const QString& text : texts)
            QVERIFY2(!HasLatinLetters(text), qPrintable(text));
    }

    void editMenuSpeaksRussian()
    {
        QLineEdit edit(QStringLiteral("12"));
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        const QStringList texts = Texts(menu->actions());
        QVERIFY2(texts.contains(QStringLiteral("Вставить")), qPrintable(texts.join(" | ")));
        for (const QString& text : texts)
            QVERIFY2(!HasLatinLetters(text), qPrintable(text));
    }

    // The title bar shows the caption beside the window's icon and its buttons.
    void refusalBoxShowsItsCaption()
    {
        const QString title = QStringLiteral("ФОЛИАНТ - листовёрстка");
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("Программа уже работает!"), QMessageBox::Ok);
        FitCaption(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box, StateWaitMs));
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        QVERIFY2(box.width() >= metrics.horizontalAdvance(title) + 4 * metrics.height(),
                 qPrintable(QString::number(box.width())));
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
