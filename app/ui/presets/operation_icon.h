// The small pictures of the operation types in the preset lists.
#pragma once

#include <QIcon>
#include <QString>

// The resource path of the operation type's icon; empty for a type without
// one.
QString operationIconPath(int operation_id);
// The icon itself; a null icon for a type without one.
QIcon operationIcon(int operation_id);
