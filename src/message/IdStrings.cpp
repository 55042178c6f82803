#include "IdStrings.h"
