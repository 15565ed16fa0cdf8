#pragma once

namespace ui {

enum class TCursor { crDefault, crHourGlass };

// The screen cursor over the override-cursor stack: the hourglass while the top of the stack is the wait
// cursor; setting the default cursor removes every override.
class Screen {
  public:
    static TCursor Cursor();
    static void setCursor(TCursor c);
};

}  // namespace ui
