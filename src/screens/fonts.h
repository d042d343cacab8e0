#pragma once

#include <QString>

// The family name every text asks for. The font files call themselves "Hanken Grotesk";
// installAppFonts() maps the one name to the other.
inline constexpr const char *kAppFontFamily = "HankenGrotesk";

// Registers the embedded font files. Returns false when the build has none, in which case
// the toolkit's font is used.
bool installAppFonts();
