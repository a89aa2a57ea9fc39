// contactsheet: lays screenshots out on one picture, each with its name under it.
//     contactsheet [--bare] OUT.png COLUMNS WIDTH PICTURE.png...
// Each picture is scaled to WIDTH pixels wide; its caption is its file name without the leading
// number and the extension ("012-TitleScene-menu.png" -> "TitleScene-menu"). --bare: no
// captions and no margins (one picture scaled, for instance).
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Caption(const std::string& path)
{
    // With no slash in the path, find_last_of gives npos, and adding 1 wraps it to 0, so the whole
    // string is kept.
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    const size_t dash = name.find('-');
    // The prefix goes only when everything before the first dash is digits: "012-a-b" becomes
    // "a-b", while "3d-view" and "-menu" stay as they are.
    if (dash != std::string::npos && dash > 0 && name.find_first_not_of("0123456789") == dash) name = name.substr(dash + 1);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    const bool bare = argc > 1 && std::string(argv[1]) == "--bare";
    // Shifting past the flag lets both modes read the same argument positions below.
    if (bare) {
        ++argv;
        --argc;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: contactsheet [--bare] OUT.png COLUMNS WIDTH PICTURE.png...\n");
        return 2;
    }
    const std::string out = argv[1];
    const int columns = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    if (columns < 1 || width < 16) {
        std::fprintf(stderr, "contactsheet: COLUMNS must be at least 1 and WIDTH at least 16\n");
        return 2;
    }
    // All pictures stay loaded until drawn, because the sheet's size depends on the tallest of
    // them.
    std::vector<cairo_surface_t*> pictures;
    std::vector<std::string> captions;
    int height = 0;
    for (int i = 4; i < argc; ++i) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(argv[i]);
        // Cairo reports a failed load through the status of the returned surface, not through a
        // null pointer.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "contactsheet: cannot read %s\n", argv[i]);
            return 1;
        }
        // Multiplying before dividing keeps the ratio in integers: 1920x1080 at width 320 gives
        // 1080 * 320 / 1920 = 180.
        const int h = cairo_image_surface_get_height(s) * width / cairo_image_surface_get_width(s);
        if (h > height) height = h;
        pictures.push_back(s);
        captions.push_back(Caption(argv[i]));
    }
    const int gap = bare ? 0 : 10, captionHeight = bare ? 0 : 22;
    // Rounds up so a partly filled last row counts: 7 pictures in 3 columns give 9 / 3 = 3 rows.
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    const int sheetW = columns * (width + gap) + gap;
    const int sheetH = rows * (height + captionHeight + gap) + gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheetW, sheetH);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Cells fill left to right, then down; every row is as high as the tallest picture, and
        // shorter ones sit at the top.
        const int x = gap + static_cast<int>(i % columns) * (width + gap);
        const int y = gap + static_cast<int>(i / columns) * (height + captionHeight + gap);
        const double scale = static_cast<double>(width) / cairo_image_surface_get_width(pictures[i]);
        // Save and restore confine the shift and scale to this picture, so the caption is drawn in
        // sheet pixels.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, pictures[i], 0, 0);
        // The filter belongs to the current source pattern, so it must be set after the source
        // surface.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(pictures[i]);
        if (bare) continue;
        cairo_text_extents_t ext;
        cairo_text_extents(cr, captions[i].c_str(), &ext);
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        // Subtracting x_bearing centres the visible ink rather than the text origin. The y value
        // is the baseline, 16 pixels into the 22-pixel caption band.
        cairo_move_to(cr, x + (width - ext.width) / 2 - ext.x_bearing, y + height + 16);
        cairo_show_text(cr, captions[i].c_str());
    }
    cairo_destroy(cr);
    const cairo_status_t written = cairo_surface_write_to_png(sheet, out.c_str());
    cairo_surface_destroy(sheet);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
