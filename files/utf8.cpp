#include "files/utf8.h"

#include <cstring>

namespace {

constexpr quint64 EachUnit = 0x0001000100010001ull; // 1 in each of four UTF-16 units
constexpr quint64 TopBits = 0x8000u * EachUnit;

// True when the four units of `w` are ASCII and, with `escapes`, none is below 0x20 or a backslash
// (the units are told apart by their bits alone, in whatever order they lie in `w`).
bool plainQuad(quint64 w, bool escapes)
{
    if (w & (0xff80u * EachUnit))
        return false;
    if (!escapes)
        return true;
    const quint64 control = (w - 0x20u * EachUnit) & ~w & TopBits; // a unit below 0x20
    const quint64 x = w ^ (0x5cu * EachUnit);
    const quint64 backslash = (x - EachUnit) & ~x & TopBits;       // a unit that is a backslash
    return (control | backslash) == 0;
}

} // namespace

char* WriteUtf8(char* out, QStringView text, const char* escapes)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.data());
    // ASCII four units at a time, whatever else (Cyrillic letters of a name) lies between.
    const char16_t* const end = p + text.size();
    while (p != end) {
        if (end - p >= 4) {
            quint64 w;
            std::memcpy(&w, p, sizeof w);
            if (plainQuad(w, escapes)) {
                out[0] = char(p[0]);
                out[1] = char(p[1]);
                out[2] = char(p[2]);
                out[3] = char(p[3]);
                out += 4;
                p += 4;
                continue;
            }
        }
        const char16_t u = *p++;
        if (u < 0x80) {
            if (escapes && escapes[u]) {
                *out++ = '\\';
                *out++ = escapes[u];
            } else {
                *out++ = char(u);
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && p != end && *p >= 0xdc00 && *p <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            return nullptr;
        }
    }
    return out;
}
