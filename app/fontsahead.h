#pragma once
// The system's font configuration, read ahead on a thread of its own while the program connects
// to the display. The first window cannot be drawn without it, and on Linux reading it (the
// configuration files of fontconfig) is the larger part of what the fonts cost at start-up; the
// display's connection meanwhile waits mostly on the display server. On Windows there is nothing
// to read ahead: the fonts come from the system as they are asked for.

#include <memory>

class FontSetupAhead {
public:
    FontSetupAhead();  // starts the reading
    ~FontSetupAhead(); // waits for it, if finish() has not
    FontSetupAhead(const FontSetupAhead&) = delete;
    FontSetupAhead& operator=(const FontSetupAhead&) = delete;

    // Waits until the configuration is read. Called before the first font is asked for; the font
    // library would otherwise read the configuration a second time beside it.
    void finish();

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};
