#include "graph/graph_panel.h"

#include "platform/ui/colordialog.h"
#include "platform/ui/image.h"
#include "platform/ui/speedbutton.h"

namespace graph {

void ShowPanelWithToggle(QWidget& panel, const ui::TSpeedButton& toggle) {
    panel.setVisible(toggle.Down());
}

void ChooseBarColour(ui::TColorDialog& dialog, ui::TImage& image, QWidget* owner) {
    if (dialog.Execute(owner)) image.Canvas().Pen.Color = dialog.Color;
}

}  // namespace graph
