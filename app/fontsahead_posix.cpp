#include "app/fontsahead.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

struct FontSetupAhead::Reading {
    std::thread thread;
};

FontSetupAhead::FontSetupAhead() : m_reading(std::make_unique<Reading>())
{
    // FcInit keeps what it reads as the library's current configuration, which Qt's font database
    // then takes up. Should it fail here, Qt reads the configuration again and says what is wrong;
    // should no thread be had, Qt reads it in its own time.
    try {
        m_reading->thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

FontSetupAhead::~FontSetupAhead()
{
    finish();
}

void FontSetupAhead::finish()
{
    if (m_reading->thread.joinable())
        m_reading->thread.join();
}
