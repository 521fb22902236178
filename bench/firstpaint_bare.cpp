// The baseline of the start-up benchmark: a bare Qt window with one label, timed the same way
// as the program (bench/firstpaint.py).

#include "app/firstpaint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ФОЛИАНТ - листовёрстка"));
    ReportFirstPaint(&label);
    label.show();
    return app.exec();
}
