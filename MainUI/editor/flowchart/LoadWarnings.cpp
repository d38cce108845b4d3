#include "LoadWarnings.h"

void reportLoadWarnings(QWidget* /*parent*/, const KMultiFlowDoc& /*doc*/)
{
}
