#include "missing.h"
#include "common.h
