#include "protocol/GenState.h"
