// The picture (32889) and print (32815) commands through the program's own composition on the
// headless platform: the offer to draw a thinned view at full detail, the PNG file of the back
// buffer's view rectangle, a file that cannot be written, and the printer kept for the run with
// its dialog, copies, scale and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/dialogs/print_commands.h"
#include "tests/app/app_program.h"
#include "tests/ordinary_user.h"
#include "tests/png_read.h"

namespace {

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\nTarget_DMFdir=$D/pictures/\n"
    "[Define]\nPITCH(WORK)=0.1\nPITCH(MOVE)=0.5\nNEW CONTROL POINTD=BOX-TOP\nPROGRESS BAR=NO\nOPTIMIZE DOTS=6\n$DEFINE";

// A ball end mill's groove across the block: a curved surface, which a thinned mesh draws
// otherwise than the full one.
const char* const kProgram = "T1 M06\nG00 X5. Y5. Z12.\nG01 Z7. F500.\nG01 X35. Y25.\nG02 X35. Y5. R10.\nG00 Z12.\nM30\n";

// The program with a 40 x 30 x 10 block at pitch 0.1, cut by the groove before the test's part.
struct Picture : Program {
    explicit Picture(const std::string& define = "")
        : Program({"-D(40,30,10,0,0,0)", "$D/job.nc"}, ini(define))
    {
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nBALL 6, 20\nLENGTH 30\n");
        write_file(dir.file("job.nc"), kProgram);
        std::filesystem::create_directories(dir.file("pictures"));
    }
    static std::string ini(const std::string& define)
    {
        std::string s = kIni;
        s.replace(s.find("$DEFINE"), 7, define);
        return s;
    }
    void with(const std::function<void(App&)>& part)
    {
        core.after_steps = [part](App& a) {
            a.platform.send_command(32776);
            part(a);
            app_request_exit(a);
        };
        run();
    }
};

// The view rectangle of the back buffer as RGB bytes.
std::vector<uint8_t> view_pixels(const App& app)
{
    const RasterRect& r = app.draw.view_rect;
    std::vector<uint8_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const RasterPixel p = raster_get_pixel(app.draw.back_buffer_bitmap, x, y);
            out.insert(out.end(), {uint8_t(raster_red(p)), uint8_t(raster_green(p)), uint8_t(raster_blue(p))});
        }
    return out;
}

std::vector<uint8_t> pixels_of(const RasterSurface& s)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const RasterPixel p = raster_get_pixel(s, x, y);
            out.insert(out.end(), {uint8_t(raster_red(p)), uint8_t(raster_green(p)), uint8_t(raster_blue(p))});
        }
    return out;
}

// The view rectangle of the back buffer with the tool and the axis triad drawn over it, as a
// picture or a print shows it.
std::vector<uint8_t> with_overlays(App& app)
{
    const OverlaysInBackBuffer overlays(app);
    return view_pixels(app);
}

// The view drawn again in full at mesh step 1, with the overlays.
std::vector<uint8_t> full_detail(App& app)
{
    const int32_t mode = app.settings.define.optimize_drawing;
    app.settings.define.optimize_drawing = 0;
    app.display->draw_set_decimation(1);
    app_redraw_view(app, true, false);
    app.settings.define.optimize_drawing = mode;
    return with_overlays(app);
}

// The pixel of a picture of the view at a client point.
std::array<uint8_t, 3> picture_pixel(const std::vector<uint8_t>& rgb, const App& app, int32_t x, int32_t y)
{
    const RasterRect& r = app.draw.view_rect;
    const size_t i = 3 * (size_t(y - r.top) * size_t(r.right - r.left) + size_t(x - r.left));
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

}  // namespace

TEST(PictureCommand, SavesTheBackBuffersViewAfterTheOfferOfFullDetail)
{
    struct Case {
        const char* name;
        const char* guidance;
        std::deque<int> answers;  // to the question
        int asked;
        bool full;                // the picture is at mesh step 1
    };
    const Case cases[] = {
        {"NO: the thinned picture", "NO", {}, 0, false},
        {"YES answered no: the thinned picture", "YES", {BoxNo}, 1, false},
        {"YES answered yes: full detail", "YES", {BoxYes}, 1, true},
        {"DETAIL: full detail without a question", "DETAIL", {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(std::string("DISPLAY GUIDANCE=") + c.guidance + "\n");
        int32_t step_before = 0, step_after = 0;
        std::vector<uint8_t> thinned, thinned_plain, plain_after, buffer, detail;
        std::array<uint8_t, 3> triad_end{};
        std::string offered;
        p.with([&](App& a) {
            step_before = a.screen.meshStep;
            ASSERT_GT(a.draw.last_mesh_step, 1) << "the view is thinned";
            thinned_plain = view_pixels(a);
            thinned = with_overlays(a);
            p.platform.answers = c.answers;
            p.platform.file_answers.push_back({false, p.dir.file("pictures/groove.png"), 1});
            a.platform.send_command(32889);
            step_after = a.screen.meshStep;
            plain_after = view_pixels(a);
            buffer = with_overlays(a);
            // The X axis of the triad (azimuth 315, tilt 45) runs from its anchor to the right.
            const RasterPoint anchor{a.settings.panel.panelColumn.right + 40, a.platform.client_rect().bottom - 40};
            triad_end = picture_pixel(buffer, a, anchor.x + 5, anchor.y + 3);
            if (!p.platform.file_dialogs.empty()) offered = p.platform.file_dialogs.back().request.folder;
            detail = full_detail(a);
        });
        EXPECT_EQ(int(p.platform.boxes.size()), c.asked);
        EXPECT_EQ(step_after, step_before) << "the view stays thinned";
        EXPECT_EQ(offered, p.dir.file("pictures/"));
        PngPicture png;
        ASSERT_TRUE(read_png(p.dir.file("pictures/groove.png"), png));
        const RasterRect& r = p.app->draw.view_rect;
        EXPECT_EQ(png.width, r.right - r.left);
        EXPECT_EQ(png.height, r.bottom - r.top);
        EXPECT_TRUE(png.rgb == buffer) << "the file is the back buffer's view rectangle with the tool and the triad";
        EXPECT_TRUE(png.rgb != plain_after) << "the overlays are in the picture";
        EXPECT_EQ(triad_end, (std::array<uint8_t, 3>{255, 0, 0})) << "the red triad";
        if (!c.full) {
            EXPECT_TRUE(plain_after == thinned_plain) << "the back buffer keeps no tool or triad";
        }
        EXPECT_NE(thinned, detail) << "the thinned and the full picture differ";
        EXPECT_EQ(png.rgb == detail, c.full);
        EXPECT_EQ(png.rgb == thinned, !c.full);
    }
}

TEST(PictureCommand, AFileThatCannotBeWrittenIsToldAndLeftAlone)
{
    struct Case {
        const char* name;
        bool cancel;
        bool read_only;
        const char* box;  // the caption of the one box, or null
    };
    const Case cases[] = {
        {"cancelled", true, false, nullptr},
        {"a read-only folder", false, true, "Write Error"},
        {"written", false, false, nullptr},
    };
    // As root every folder can be written whatever its permissions: the cases run as an
    // ordinary user.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_as_ordinary_user([&] {
            Picture p("DISPLAY GUIDANCE=NO\n");
            const std::string folder = p.dir.file("pictures");
            const std::string target = folder + "/view.png";
            if (c.read_only) write_file(target, "old picture");
            p.with([&](App& a) {
                p.platform.file_answers.push_back({c.cancel, target, 1});
                if (c.read_only) chmod(folder.c_str(), 0555);
                a.platform.send_command(32889);
                chmod(folder.c_str(), 0755);
            });
            if (c.box) {
                ASSERT_EQ(p.platform.boxes.size(), 1u);
                EXPECT_EQ(p.platform.boxes[0].caption, c.box);
                EXPECT_NE(p.platform.boxes[0].text.find(target), std::string::npos) << p.platform.boxes[0].text;
            } else {
                EXPECT_TRUE(p.platform.boxes.empty());
            }
            if (c.read_only) {
                EXPECT_EQ(read_file(target), "old picture");
            }
            else EXPECT_EQ(std::filesystem::exists(target), !c.cancel);
            size_t entries = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) entries += e.path() != target;
            EXPECT_EQ(entries, 0u) << "nothing else is left in the folder";
        });
    }
}

// The printer is fetched once per run of the program, in landscape; the dialog comes every time
// with the last copies; each copy is one page of one job, the view stretched by 600 / 96.
TEST(PrintCommand, OneRecordPerRunOnePagePerCopyScaledByTheResolutions)
{
    Picture p("DISPLAY GUIDANCE=NO\n");
    std::vector<uint8_t> view;
    p.platform.print.answers = {3, 0, 2};
    p.with([&](App& a) {
        view = with_overlays(a);
        for (int k = 0; k < 3; ++k) a.platform.send_command(32815);
        EXPECT_EQ(p.platform.modal_depth(), 0);
    });
    const HeadlessPrinter& pr = p.platform.print;
    EXPECT_EQ(pr.fetches, 1);
    ASSERT_EQ(pr.shown.size(), 3u);
    EXPECT_EQ(pr.shown[0].copies, 1);
    EXPECT_EQ(pr.shown[1].copies, 3) << "the last choice is offered again";
    EXPECT_EQ(pr.shown[2].copies, 3) << "a cancelled dialog changes nothing";
    for (const auto& s : pr.shown) EXPECT_TRUE(s.landscape);
    ASSERT_EQ(pr.jobs.size(), 2u);
    const RasterRect& r = p.app->draw.view_rect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(pr.jobs[0].copies, 3);
    EXPECT_EQ(pr.jobs[1].copies, 2);
    for (const auto& job : pr.jobs) {
        EXPECT_EQ(job.document, "velmor");
        EXPECT_EQ(job.width, int32_t(std::trunc(w * 6.25)));
        EXPECT_EQ(job.height, int32_t(std::trunc(h * 6.25)));
        EXPECT_EQ(job.picture.width, w);
        EXPECT_EQ(job.picture.height, h);
        EXPECT_TRUE(pixels_of(job.picture) == view) << "the view rectangle of the back buffer with the overlays";
    }
    EXPECT_TRUE(p.platform.boxes.empty());
    EXPECT_EQ(pr.releases, 1) << "the record is released when the window goes";
}

TEST(PrintCommand, NoPrinterACancelAndPrintersThatCannotPrint)
{
    struct Case {
        const char* name;
        bool none, raster, fail;
        std::deque<int32_t> answers;
        size_t dialogs, jobs;
        const char* box;  // text of the one box, or null
    };
    const Case cases[] = {
        {"no printer at all", true, true, false, {2}, 0, 0, nullptr},
        {"cancelled", false, true, false, {0}, 1, 0, nullptr},
        {"no raster pictures", false, false, false, {1}, 1, 0, "Cannot Print Raster Images"},
        {"the job fails", false, true, true, {1}, 1, 1, "印刷できませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p("DISPLAY GUIDANCE=NO\n");
        HeadlessPrinter& pr = p.platform.print;
        pr.none = c.none;
        pr.raster = c.raster;
        pr.fail = c.fail;
        pr.answers = c.answers;
        p.with([&](App& a) { a.platform.send_command(32815); });
        EXPECT_EQ(pr.shown.size(), c.dialogs);
        EXPECT_EQ(pr.jobs.size(), c.jobs);
        if (c.box) {
            ASSERT_EQ(p.platform.boxes.size(), 1u);
            EXPECT_EQ(p.platform.boxes[0].text, c.box);
            EXPECT_EQ(p.platform.boxes[0].caption, "Error");
        } else {
            EXPECT_TRUE(p.platform.boxes.empty());
        }
        EXPECT_EQ(p.platform.cursor, CursorShape::Arrow);
    }
}
