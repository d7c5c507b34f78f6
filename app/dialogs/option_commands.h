// The option and display commands: each changes one setting (the check modes, where a run stops,
// what a saved work holds and which layers the next work keeps, what the view shows), acts at
// once and shows the new value in the menu's checks and, for the check modes, in the title.
// Their rows name handle_option (app/shell/command_handlers.h).
#pragma once
