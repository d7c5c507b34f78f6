// The colours the user edits before they are applied, and their dialogs:
//   218 the colours of the work, the pens, the cut directions, the tool, the paths and the
//       background, each chosen in the toolkit's colour chooser
//   217 the Z range in which the work is shown in the discoloration colour
// Both return 1 for OK, 0 for Cancel (and in batch mode, where nobody answers).
#pragma once
#include <cstdint>

struct App;

// Copies the applied colours into the edit copy (the colour dialog as it opens, and a colour
// file before it is read).
void dlg_colours_save_copy(App& app);
// Copies the edit copy into the applied table and remakes nothing (start-up, before the drawing
// resources exist).
void dlg_colours_restore_copy(App& app);
// Applies the edit copy: each colour that differs replaces the applied one, and exactly the pens
// and brushes made from a changed colour are made again (pen and cut-direction shades only while
// the display colours the work that way). Returns what was remade (DrawRebuilt bits); nothing is
// made while there is no view (batch mode), the colours are applied all the same.
uint32_t dlg_colours_rebuild_pens(App& app);

int dlg_colour_proc(App& app);     // 218
int dlg_discolour_proc(App& app);  // 217

// The commands that open them, Colours (218) and DiscolourationRange (217), are handle_colours
// and handle_discolour (app/shell/command_handlers.h).
