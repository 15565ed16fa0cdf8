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

// The hourglass for as long as it lives; at its end the default cursor comes back, unless the hourglass was
// already showing when it began (an outer routine's, which that routine takes down).
class TScopedHourGlass {
  public:
    TScopedHourGlass();
    ~TScopedHourGlass();
    TScopedHourGlass(const TScopedHourGlass&) = delete;
    TScopedHourGlass& operator=(const TScopedHourGlass&) = delete;

  private:
    bool wasShowing_;
};

}  // namespace ui
