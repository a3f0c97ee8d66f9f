#include "protocol/DdsWords.h"
