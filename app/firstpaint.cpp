/*
 * Hooks a one-time callback onto the window's first paint that prints a timestamp and then leaves
 * the event loop.
 */
#include "app/firstpaint.h"

#include "look/afterfirstpaint.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

void ReportFirstPaint(QWidget* window)
{
    if (!qEnvironmentVariableIsSet("FOLIANT_REPORT_FIRST_PAINT"))
        return;
    AfterFirstPaint(window, [] {
        std::printf("first-paint %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        // Flushed so that a reading pipe gets the line before the program quits.
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}
