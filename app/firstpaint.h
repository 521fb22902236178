#pragma once
// For the start-up benchmark: with FOLIANT_REPORT_FIRST_PAINT set, the program prints
// "first-paint <ms since the epoch>" once the window has first been painted, and ends.

class QWidget;

void ReportFirstPaint(QWidget* window);
