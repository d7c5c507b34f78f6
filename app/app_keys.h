// The keyboard of the main window: the key table tested in its order (the function keys open
// the definition files in their editors and start the runs, G and the escape key resume or end
// a paused run, letters post menu commands, and the view keys turn, zoom, fit and re-centre the
// view, keep or restore a backup of the work, save or copy a picture and start another
// instance), and the Ctrl key, whose holding makes a turning drag zoom.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

struct App;

void app_key_down(App& app, const Msg& msg);
void app_key_up(App& app, const Msg& msg);

// A command-line text split into words at blanks and tabs; double quotes keep blanks inside a
// word and are dropped.
std::vector<std::string> app_split_words(std::string_view text);
