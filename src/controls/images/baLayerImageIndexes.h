#pragma once
// The core's derived-image indexes (base/process/cuLayerImageIndexes.h) answered by
// the layered registry of the program's 16-pixel image list.

// Called once at start with the other widget-side services.
void InstallLayerImageIndexes();
