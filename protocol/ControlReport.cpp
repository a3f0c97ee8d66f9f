#include "protocol/ControlReport.h"
