#include "graph/daily_volume.h"

#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/ui/controls.h"

namespace graph {

// The drawing of the daily volume graph is not built yet.
void DrawDailyVolume(const DailyVolumeGraph&) {}

}  // namespace graph
