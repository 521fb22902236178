/*
 * Does nothing on Windows: construction, destruction and finish() are all empty.
 */
#include "app/fontsahead.h"

struct FontSetupAhead::Reading {};

FontSetupAhead::FontSetupAhead() = default;

FontSetupAhead::~FontSetupAhead() = default;

void FontSetupAhead::finish() {}
