#pragma once

// File names are UTF-8 whatever the process locale says (Qt 5 would take the locale's codec,
// and a C locale would mangle Cyrillic names). Call once at start-up, before any file is named.
void UseUtf8FileNames();
