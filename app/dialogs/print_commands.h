// The view on paper and as a picture: print (Print) and save picture (SavePicture). Both take the
// view from the back buffer with the tool and the axis triad drawn into it, after offering to
// draw a thinned view again at full detail.
#pragma once
#include <cstdint>

struct App;

// When the last full picture was drawn with a mesh step above 1 (and not as a wire mesh), asks
// by DISPLAY GUIDANCE whether to draw it at full detail; on yes the back buffer is drawn again
// at mesh step 1 and the thinning of the view is restored. Shows the busy cursor either way.
void app_full_detail_redraw(App& app);

// SavePicture: the save dialog for a picture (the work folder, the work's name), then the view
// rectangle of the back buffer as a PNG file; a file that cannot be written is told ("Write
// Error" with its path) and left as it was.
int64_t app_save_picture(App& app);

// Print: the printer fetched once per run of the program (the default printer in landscape),
// the print dialog every time, then one page per copy in one job, the view stretched by the
// printer's dots per inch over the screen's. A cancelled dialog or no printer ends it silently;
// a printer without raster pictures is told.
int64_t app_print_view(App& app);
