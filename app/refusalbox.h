#pragma once
// The plain message box of a refused second start.

class QMessageBox;

// Widens the box so that its caption (the application title) is shown whole in the title bar.
void FitCaption(QMessageBox& box);
