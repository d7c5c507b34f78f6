// The interface language: one process-wide flag, set at start-up, chooses Japanese or English.
#pragma once

// True when the English texts are shown (the message file was found at start-up).
bool ui_english();
void ui_set_english(bool english);

// The text of the current language.
inline const char* ui_text(const char* japanese, const char* english)
{
    return ui_english() ? english : japanese;
}
