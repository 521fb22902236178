// "Подготовить" pressed in the window (offscreen) against foliant-cli prepare on the same unit, in
// turn, in the working folder:
//     window_prepare RUNS FOLIANT-CLI FIELD=VALUE ...
// The window is made once; each press is timed until the operator can act on its outcome: the plan
// view filled, the scans checked off the window's thread and the last warning shown (their lines
// flagged, the findings listed), with the events it posts handled. foliant-cli runs as a whole
// process with the same fields, its output thrown away. Prints one line per pair:
// "<window ms> <cli ms>".

#include "foliantmain/form1.h"
#include "foliantmain/planreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: window_prepare RUNS FOLIANT-CLI FIELD=VALUE ...\n");
        return 2;
    }
    const int runs = args.at(1).toInt();
    const QString cli = args.at(2);
    const QStringList fields = args.mid(3);

    TForm1 window;
    for (const QString& field : fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        if (auto* edit = window.findChild<QLineEdit*>(name))
            edit->setText(value);
        else if (auto* box = window.findChild<QCheckBox*>(name))
            box->setChecked(value == QLatin1String("1"));
    }
    window.show();
    QApplication::processEvents();

    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.creatorClick();
        while (window.planReview()->checking())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents); // asleep until the next event
        QApplication::processEvents();
        const double windowMs = double(timer.nsecsElapsed()) / 1e6;

        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        timer.restart();
        process.start(cli, QStringList{QStringLiteral("prepare")} + fields);
        const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
        const double cliMs = double(timer.nsecsElapsed()) / 1e6;
        if (!ok) {
            std::fprintf(stderr, "foliant-cli failed\n");
            return 1;
        }
        std::printf("%.3f %.3f\n", windowMs, cliMs);
        std::fflush(stdout);
    }
    return 0;
}
