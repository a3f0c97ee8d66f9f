// The sound card the program measures with: the system's capture backend where this build has
// one, none otherwise (Start then says so). Chosen by the build (CMakeLists.txt), one file each.
#pragma once

#include "response-session/ResponseSession.h"

ResponseSession::CaptureFactory systemCaptureFactory();
