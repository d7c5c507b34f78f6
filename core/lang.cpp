// The interface language flag.
#include "core/lang.h"

namespace {
bool g_english_ui = false;
}

bool ui_english() { return g_english_ui; }
void ui_set_english(bool english) { g_english_ui = english; }
