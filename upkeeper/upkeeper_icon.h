#pragma once

// The program's icon for upkeeper's windows: the player's own emblem (data/icons), so that the
// updater is seen to belong to it.

#include <QIcon>

namespace halvio {

QIcon UpkeeperIcon();

}  // namespace halvio
