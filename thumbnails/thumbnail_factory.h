// The class factory of the thumbnail objects.
#pragma once
#include <windows.h>
#include <unknwn.h>

// A new factory with one reference (counted in the module lock count); null when out of memory.
IClassFactory* createThumbnailFactory();
