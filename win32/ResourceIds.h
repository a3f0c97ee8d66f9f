// The ids of the programs' own resources, shared by Resources.rc and the code; plain macros, as
// the resource compiler reads this file too.
#pragma once

// The program's icon. The lowest id, so that Explorer, the Start menu and the taskbar show it as
// the program's own.
#define TIVOLAN_ICON_ID 1
