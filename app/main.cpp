// Entry point: one copy per logon, then the main window and the hidden About window.

#include "Unit1/form2.h"
#include "app/firstpaint.h"
#include "app/fontsahead.h"
#include "app/refusalbox.h"
#include "app/singleinstance.h"
#include "app/translations.h"
#include "apply/filenames.h"
#include "foliantmain/form1.h"
#include "look/afterfirstpaint.h"
#include "foliantmain/programlook.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QString ApplicationTitle()
{
    return QStringLiteral("ФОЛИАНТ - листовёрстка");
}

QString AlreadyRunningMessage()
{
    return QStringLiteral("Программа уже работает!");
}

// FOLIANT_EXIT_AFTER_MS=N, for scripted runs and tests: the program closes its main window
// (or answers the refusal box) N ms after it has started. -1 when not set.
int ScriptedExitDelay()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("FOLIANT_EXIT_AFTER_MS", &ok);
    return ok && ms >= 0 ? ms : -1;
}

void PrintLine(std::FILE* stream, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    UseUtf8FileNames();
    FontSetupAhead fonts; // read while the display is connected
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    fonts.finish();
    RegisterBundledFonts(); // a bundled font where the system lacks ours
    const int exitDelay = ScriptedExitDelay();

    if (AcquireInstanceLock() == InstanceLock::AlreadyRunning) {
        // The running copy is left alone: not told, not shown, not raised.
        PrintLine(stderr, AlreadyRunningMessage());
        UseProgramIcon();
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), AlreadyRunningMessage(),
                        QMessageBox::Ok);
        FitCaption(box);
        if (exitDelay >= 0)
            QTimer::singleShot(exitDelay, &box, &QMessageBox::accept);
        box.exec();
        return 0;
    }

    TForm1 Form1;
    // The About window is made, hidden, as soon as the main window is on the screen: reading its
    // guide need not hold up the first picture. Nor need reading the icon's sizes, which the
    // window's frame shows.
    std::unique_ptr<TForm2> Form2;
    AfterFirstPaint(&Form1, [&Form1, &Form2] {
        Form2 = std::make_unique<TForm2>();
        Form2->setMainWindow(&Form1);
        Form1.setAboutWindow(Form2.get());
    });
    AfterFirstPaint(&Form1, UseProgramIcon);
    ReportFirstPaint(&Form1);
    Form1.show(); // at its own (restored) position

    if (exitDelay >= 0) {
        QTimer::singleShot(exitDelay, &app, [&Form1] {
            Form1.close(); // saves the settings as a person's close does
            QCoreApplication::quit();
        });
        PrintLine(stdout, QStringLiteral("foliant: running"));
    }
    return app.exec();
}
