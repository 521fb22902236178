#pragma once
// One switch for the tool tips of every window of the application. When it is off, no tool tip
// is shown anywhere, and turning it off hides a tool tip that is on screen.

// Turns the tool tips of all windows on or off, at once.
void SetToolTipsEnabled(bool enabled);
bool ToolTipsEnabled();
