// The pictures of the navigator's ten buttons, drawn in code: dark shapes on a transparent ground, with a
// greyed look for a disabled button.
#pragma once

#include <QIcon>
#include <QImage>

#include "platform/ui/dbnavigator.h"

namespace ui {

inline constexpr int NavGlyphSize = 16;

// The normal look of a button's picture (NavGlyphSize square, transparent ground).
QImage NavGlyph(TNavigateBtn b);
// The disabled look: the same shape in grey with a light shadow, as engraved.
QImage NavGlyphDisabled(TNavigateBtn b);
// Both looks in one icon (QIcon::Normal and QIcon::Disabled).
QIcon NavIcon(TNavigateBtn b);

}  // namespace ui
