#pragma once

#include "TolvaneEditorGlobal.h"

class KMultiFlowDoc;
class QWidget;

// Tells the user what a build file that was kept open despite errors lost
// or could not match; called once its flows are drawn.
TOLVANE_EDITOR_EXPORT void reportLoadWarnings(QWidget* parent, const KMultiFlowDoc& doc);
