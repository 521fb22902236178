#pragma once
// UTF-16 text written as UTF-8 straight into a buffer the caller holds: the paths of the system's
// calls and the records of the journal, made once per scan, take no memory of their own.

#include <QStringView>

// The most bytes WriteUtf8 writes for one UTF-16 unit (an escaped ASCII unit takes two).
constexpr int Utf8BytesPerUnit = 3;

// Writes `text` at `out` (room for Utf8BytesPerUnit bytes a unit) and returns the end of what was
// written. With `escapes` (128 entries, none but those of the units below 0x20 and of the
// backslash set), an ASCII unit whose entry is not zero is written as a backslash and that entry.
// Returns nullptr when the text holds half of a surrogate pair without the other half: such text
// takes the general encoder of the caller, whose rule for it this does not repeat.
char* WriteUtf8(char* out, QStringView text, const char* escapes = nullptr);
