// The thumbnail object: IInitializeWithFile takes the file, IThumbnailProvider draws it.
#pragma once
#include <windows.h>

// CreateInstance's work once aggregation is ruled out: a new object, handed out as the asked
// interface (IInitializeWithFile, or IThumbnailProvider for that and IUnknown).
HRESULT createThumbnailObject(REFIID interfaceId, void** object);
