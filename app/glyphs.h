// The window's pictures, drawn in code. Button pictures use the colour of their bottom-left pixel as the
// transparent colour, as the speed buttons expect.
#pragma once

#include <QColor>
#include <QImage>

namespace glyphs {

// The colour that marks the transparent part of the button pictures.
inline const QColor Transparent{255, 0, 255};

// 32 x 32, the sixteen standard colours and a transparent background: a cluster of yellow and olive eggs.
QImage AppIcon();

// 16 x 16: the female sign in dark red ("mor").
QImage FemaleSign();
// 16 x 16: the male sign in dark blue ("far").
QImage MaleSign();
// 32 x 16: the male sign, a plus and the female sign ("begge").
QImage PairSign();
// 32 x 16: a red lorry beside a green bag of yellow eggs ("levert").
QImage Delivered();
// 32 x 16: a grey cross beside white eggs ("vraket").
QImage Discarded();
// 32 x 16: a green tank with a drain pipe ("kar nr.").
QImage Tank();
// 32 x 16: two 16 x 16 images side by side, a bar chart of three coloured bars on an axis and its greyed
// disabled look.
QImage BarChart();
// 17 x 17: nine coloured squares in three rows.
QImage ColourSquares();

}  // namespace glyphs
