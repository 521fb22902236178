// The queue window opening a table of many units, each with its scans (offscreen unless
// QT_QPA_PLATFORM says otherwise):
//     queue_window [UNITS [SCANS]]        (200 units of 20 scans by default)
// In a fresh folder under the system's temporary one it writes the units' scans and their
// table, opens the table from the main window as the operator does and prints:
//     rows shown: how long until every row is listed (the table read, the rows in the view);
//     all states: how long until every row's state is filled in;
//     longest block: the longest time the window's thread did not turn its event loop (a 0 ms
//     timer's longest interval) from the opening until the last state;
//     turns: the event-loop turns in that time.

#include "foliantmain/form1.h"
#include "foliantmain/queuewindow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int units = args.size() > 1 ? args.at(1).toInt() : 200;
    const int scans = args.size() > 2 ? args.at(2).toInt() : 20;
    if (units < 1 || scans < 0) {
        std::fprintf(stderr, "usage: queue_window [UNITS [SCANS]]\n");
        return 2;
    }

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }
    QByteArray table = "\xEF\xBB\xBF№ п/п;Фонд;Опись;Дело;Заголовок;Лист;по\r\n";
    for (int u = 1; u <= units; ++u) {
        const QString folder = QStringLiteral("FRONT/%1").arg(u);
        if (!QDir().mkpath(folder))
            return 1;
        for (int s = 1; s <= scans; ++s) {
            // Every scan a page of its own: no two alike.
            QImage page(64, 48, QImage::Format_RGB32);
            page.fill(Qt::white);
            for (int x = 0; x < 32; ++x)
                page.setPixel(x, 10 + (x * s + u) % 30, qRgb((u * 7) % 256, (s * 13) % 256, x * 8));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            page.save(&buffer, "JPG");
            if (!writeFile(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(s, 4, 10, QLatin1Char('0')), jpeg))
                return 1;
        }
        table += QStringLiteral("%1;12;3;%1;Дело номер %1;1;%2\r\n").arg(u).arg(scans - 1).toUtf8(); // the last scan: the certifying sheet
    }
    if (!writeFile(QStringLiteral("units.csv"), table))
        return 1;

    TForm1 form;
    form.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    QElapsedTimer sinceTurn;
    qint64 longestBlock = 0;
    qint64 rowsShown = -1;
    qint64 allStates = -1;
    int turns = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestBlock = qMax(longestBlock, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        ++turns;
        QueueWindow* queue = form.queueWindow();
        if (rowsShown < 0 && queue->isVisible() && queue->model()->rowCount() == units)
            rowsShown = clock.nsecsElapsed();
        if (rowsShown >= 0 && !queue->busy()) {
            allStates = clock.nsecsElapsed();
            heartbeat.stop();
            app.quit();
        }
    });
    QTimer::singleShot(0, &form, [&] {
        clock.start();
        sinceTurn.start();
        heartbeat.start();
        form.showQueue(QStringLiteral("units.csv"));
    });
    app.exec();

    int ready = 0;
    const QStandardItemModel* model = form.queueWindow()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        ready += model->index(i, 6).data().toString() == QStringLiteral("готово");
    std::printf("queue window, %d units x %d scans: rows shown %.1f ms, all states %.1f ms, "
                "longest block %.1f ms, turns %d, rows ready %d\n",
                units, scans, double(rowsShown) / 1e6, double(allStates) / 1e6, double(longestBlock) / 1e6, turns, ready);
    if (ready != units)
        std::fprintf(stderr, "not every unit is ready (the first: %s %s): the figures are not of a full table\n",
                     qPrintable(model->index(0, 6).data().toString()), qPrintable(model->index(0, 5).data().toString()));
    return ready == units ? 0 : 1;
}
