// The graph panel's two controls besides the picture: the panel's toggle and the bar colour.
#pragma once

class QWidget;

namespace ui {
class TColorDialog;
class TImage;
class TSpeedButton;
}  // namespace ui

namespace graph {

// The panel shows while its toggle is down (its state after the click) and hides while it is up.
void ShowPanelWithToggle(QWidget& panel, const ui::TSpeedButton& toggle);
// Runs the colour dialog over the owner; when the user confirms, the pen of the image's canvas takes the
// colour, which shows in the bars of the next drawing. A cancel changes nothing, not even the picture.
void ChooseBarColour(ui::TColorDialog& dialog, ui::TImage& image, QWidget* owner);

}  // namespace graph
