// The information panel painted offscreen: the raised, sunken and borderless looks, the tab
// placement of cell texts, Japanese glyphs, the picked-line colours, and pictures of the whole
// panel in both languages written to the build folder.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>

#include "core/lang.h"
#include "platform/qt/qt_status_painter.h"
#include "platform/textcode.h"
#include "tests/test_util.h"
#include "view/info_panel.h"

namespace {

int g_argc = 1;
char g_name[] = "view_qt_tests";
char* g_argv[] = {g_name, nullptr};

void ensure_toolkit()
{
    if (!QApplication::instance()) new QApplication(g_argc, g_argv);
}

constexpr uint32_t kWhite = status_rgb(255, 255, 255);

struct Language {
    explicit Language(bool english) { ui_set_english(english); }
    ~Language() { ui_set_english(false); }
};

StatusCell cell(StatusRect r, std::string text, StatusBorder border = StatusBorder::Sunken)
{
    StatusCell c;
    c.rect = r;
    c.text = std::move(text);
    c.border = border;
    return c;
}

// The box of the pixels in `r` that differ from the face; left > right when there are none.
StatusRect ink_box(const QtStatusPainter& p, StatusRect r, uint32_t background = kStatusFace)
{
    StatusRect box{r.right, r.bottom, r.left - 1, r.top - 1};
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x)
            if (p.pixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Pixels in `r` within 50 of `rgb` on every channel (text edges are smoothed).
int count_colour(const QtStatusPainter& p, StatusRect r, uint32_t rgb)
{
    auto near = [](uint32_t a, uint32_t b, int shift) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        return d >= -50 && d <= 50;
    };
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t px = p.pixel(x, y);
            n += near(px, rgb, 16) && near(px, rgb, 8) && near(px, rgb, 0);
        }
    return n;
}

}  // namespace

TEST(StatusCellPainting, RaisedSunkenAndBorderlessEdges)
{
    ensure_toolkit();
    QtStatusPainter p(300, 20, kWhite);
    p.paint({cell({0, 0, 100, 15}, "", StatusBorder::Raised), cell({100, 0, 200, 15}, "", StatusBorder::Sunken),
             cell({200, 0, 300, 15}, "", StatusBorder::None)});
    struct Case {
        int x, y;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0, kStatusLight},     {0, 13, kStatusLight},   {0, 14, kStatusShadow},   {99, 14, kStatusShadow}, {50, 14, kStatusShadow},
        {99, 5, kStatusShadow},   {50, 7, kStatusFace},    {100, 0, kStatusShadow}, {100, 10, kStatusShadow},
        {199, 14, kStatusLight},  {150, 14, kStatusLight}, {150, 7, kStatusFace},   {200, 0, kStatusFace},
        {299, 14, kStatusFace},   {150, 16, kWhite},       // below the cells nothing was drawn
    };
    for (const Case& c : cases) EXPECT_EQ(p.pixel(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(StatusCellPainting, OneTabCentresTwoTabsAlignRight)
{
    ensure_toolkit();
    QtStatusPainter p(300, 60, kWhite);
    const StatusRect left{0, 0, 300, 15}, centre{0, 20, 300, 35}, right{0, 40, 300, 55};
    p.paint({cell(left, "MM"), cell(centre, "\tMM"), cell(right, "\t\tMM")});
    const StatusRect l = ink_box(p, left), c = ink_box(p, centre), r = ink_box(p, right);
    ASSERT_LE(l.left, l.right);
    ASSERT_LE(c.left, c.right);
    ASSERT_LE(r.left, r.right);
    EXPECT_LE(l.left, 6);
    EXPECT_NEAR((c.left + c.right) / 2.0, 150.0, 3.0);
    EXPECT_GE(r.right, 292);
    // The same text, so the same width wherever it stands.
    EXPECT_EQ(l.right - l.left, c.right - c.left);
    EXPECT_EQ(c.right - c.left, r.right - r.left);
}

TEST(StatusCellPainting, JapaneseTextHasItsOwnGlyphs)
{
    ensure_toolkit();
    QtStatusPainter p(200, 40, kWhite);
    // Same length, different characters: missing glyphs would draw the same boxes for both.
    const StatusRect a{0, 0, 200, 15}, b{0, 20, 200, 35};
    p.paint({cell(a, "\t制御点座標値"), cell(b, "\t計測位置のデ")});
    const StatusRect ia = ink_box(p, a), ib = ink_box(p, b);
    ASSERT_LE(ia.left, ia.right);
    ASSERT_LE(ib.left, ib.right);
    int differing = 0;
    for (int y = 1; y < 14; ++y)
        for (int x = 1; x < 199; ++x) differing += p.pixel(x, a.top + y) != p.pixel(x, b.top + y);
    EXPECT_GT(differing, 40);
    EXPECT_GE(p.text_width("制御点座標値"), 6 * 8);
}

TEST(StatusCellPainting, PlainTextOverAnOpaqueExtent)
{
    ensure_toolkit();
    QtStatusPainter p(130, 15, kStatusFace);
    StatusCell name;
    name.kind = StatusKind::Text;
    name.rect = {0, 0, 130, 15};
    name.text = "VELMOR";
    name.align = TextAlign::Centre;
    name.text_colour = status_rgb(255, 0, 0);
    name.opaque = true;
    name.background = status_rgb(255, 255, 0);
    p.paint({name});
    const StatusRect all{0, 0, 130, 15};
    EXPECT_GT(count_colour(p, all, status_rgb(255, 255, 0)), 50);
    EXPECT_GT(count_colour(p, all, status_rgb(255, 0, 0)), 10);
    // Only the text's extent takes the background; the cell's ends keep the face.
    EXPECT_EQ(p.pixel(1, 7), kStatusFace);
    EXPECT_EQ(p.pixel(128, 7), kStatusFace);
}

namespace {

struct PanelScene {
    ControllerDef ctl;
    WorkGrid work;
    NcState nc;
    NcMove move;
    PanelCells cells;
    InfoPanelState state;
    PanelInputs in{ctl, work, nc, move};
    PanelScene()
    {
        cfg_init_panel_cells(cells);
        in.client_width = 640;
        in.client_height = 460;
        ctl.name = "VELMOR-5AX";
        work.shape = 1;
        work.pitch = 0.5;
        work.maxX = 100;
        work.maxY = 80;
        work.topZ = 30;
        work.bottomZ = 0;
        nc.toolPosition = {12.5, -40.25, 105};
        nc.workIndex = 1;
        in.point_count = 2;
        in.last_point = {25.0f, 10.0f, 30.0f};
        in.measure = {10, 0, -2.5, 10.308, 10000.0, -45.2, 0.0};
        in.run_mode = 3;
        in.nc_path = "/home/user/nc/impeller.nc";
        panel_show_run_line(state, text_utf8_to_cp932("N120 G01 X25. Y10. F800 (仕上げ加工)\r\n"), 120);
    }
};

}  // namespace

TEST(InfoPanelPicture, WholePanelInBothLanguages)
{
    ensure_toolkit();
    TempDir pictures;
    const std::string dir = pictures.path;
    for (bool english : {false, true}) {
        Language lang(english);
        PanelScene s;
        QtStatusPainter painter(640, 460, kWhite);
        InfoPanel panel{s.cells, s.state, &painter};
        draw_info_panel(panel, s.in);

        const std::string path = dir + (english ? "/info_panel_en.png" : "/info_panel_ja.png");
        ASSERT_EQ(painter.save_png(path), 1);
        EXPECT_GT(std::filesystem::file_size(path), 1000u);

        // The raised column reaches the client bottom.
        EXPECT_EQ(painter.pixel(0, 0), kStatusLight);
        EXPECT_EQ(painter.pixel(139, 459), kStatusShadow);
        // The controller name: red text on its yellow extent.
        const StatusRect name{5, 5, 135, 20};
        EXPECT_GT(count_colour(painter, name, status_rgb(255, 255, 0)), 50);
        EXPECT_GT(count_colour(painter, name, status_rgb(255, 0, 0)), 10);
        // Labels and values are drawn: the control-point title, an extent value, the NC line.
        for (const StatusRect& r : {StatusRect{5, 22, 135, 37}, StatusRect{65, 348, 135, 363}, StatusRect{220, 0, 640, 15}}) {
            const StatusRect ink = ink_box(painter, r);
            EXPECT_LE(ink.left, ink.right) << r.left << "," << r.top;
        }
        // The single-block button is pressed (sunken), M01 is not.
        EXPECT_EQ(painter.pixel(48, 117), kStatusShadow);
        EXPECT_EQ(painter.pixel(5, 117), kStatusLight);
        // The view area right of and below the panel is left alone.
        EXPECT_EQ(painter.pixel(400, 200), kWhite);
    }
}

TEST(InfoPanelPicture, PickedLineNumberColours)
{
    ensure_toolkit();
    struct Case {
        int32_t picked;
        uint32_t colour, other;
    };
    const Case cases[] = {{25, status_rgb(255, 0, 0), status_rgb(255, 255, 0)},
                          {-7, status_rgb(255, 255, 0), status_rgb(255, 0, 0)}};
    for (const Case& c : cases) {
        PanelScene s;
        s.ctl.nameColour = {0, 0, 0, 255, 255, 255};
        s.state.nc_strip_mode = StripPickLine;
        s.state.panel_picked_line = c.picked;
        QtStatusPainter painter(640, 20, kWhite);
        InfoPanel panel{s.cells, s.state, &painter};
        draw_panel_nc_cells(panel, s.in);
        const StatusRect label{140, 0, 220, 15};
        EXPECT_GT(count_colour(painter, label, c.colour), 5) << c.picked;
        EXPECT_EQ(count_colour(painter, label, c.other), 0) << c.picked;
        const StatusRect ink = ink_box(painter, label);
        EXPECT_GE(ink.right, 210) << c.picked;  // right-aligned
    }
}
