#include "global.h"
