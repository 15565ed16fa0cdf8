// The handler type the controls run for clicks and changes.
#pragma once

#include <functional>

namespace ui {

using TNotifyEvent = std::function<void()>;

}  // namespace ui
