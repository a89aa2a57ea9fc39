// Sprite sheets (TexturePacker format 2 property lists with their atlases), plain pictures, the bitmap font and particle files.
#include "Pack.h"

#include "Art.h"

#include "platform/Settings.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace pack {

using namespace assetlist;

namespace {

// Pixels between atlas pictures. Each picture's edge pixels are repeated into the one next to
// it (see extrude): a sprite stretched with linear filtering samples half a texel beyond its
// frame, and a transparent neighbour there shows as a light band along a stretched dimmer.
constexpr int kPadding = 2;

// Keeps the trailing slash, so a file name can be appended directly: "fonts/a.fnt" gives "fonts/".
// A path without a slash gives an empty string, not ".".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The complement of folderOf: the two results joined give the path back. The property lists take
// bare names from here.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test below, because buffered bytes may only reach the disk at this point;
    // a check made earlier would miss a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// cairo keeps an error on the surface itself, so a surface that could not be created also ends
// here as a failed write, and the callers do no status checks of their own. The surface stays the
// caller's to destroy.
bool writePng(cairo_surface_t* surface, const std::string& path)
{
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Draws one picture into its own surface, so that no painter can spill into a neighbour.
cairo_surface_t* drawFrame(const Frame& f, int number)
{
    // A new ARGB32 surface starts out transparent. The caller owns the returned surface and must
    // destroy it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    cairo_t* cr = cairo_create(s);
    art::paintFrame(cr, f, number);
    cairo_destroy(cr);
    return s;
}

// One numbered picture of a sheet. The frame pointer refers into the sheet's own list, which has
// to stay unchanged while items are in use. x and y are the top left pixel of the picture itself,
// padding excluded, and hold nothing useful until packItems has run.
struct Item {
    const Frame* frame;
    int number;
    std::string name;
    int x = 0, y = 0;
};

// Skyline packing, tallest first: each picture goes where its top edge ends lowest (then the
// leftmost such place), on the outline the pictures placed before it leave, so that short
// pictures fill the room beside a tall one.
void packItems(std::vector<Item>& items, int& width, int& height)
{
    int widest = 0;
    for (const Item& it : items) widest = std::max(widest, it.frame->width);
    // A picture needs padding on both sides: a widest one of 1020 pixels still fits 1024, while
    // 1021 moves the atlas to 2048.
    width = widest + 2 * kPadding <= 1024 ? 1024 : 2048;
    // A lone picture gets an atlas of its own width, rounded up to a multiple of 8: 100 + 4 gives
    // 104, and 101 + 4 gives 112.
    if (items.size() == 1) width = (widest + 2 * kPadding + 7) / 8 * 8;
    // The stable sort leaves pictures of equal height in sheet order, so the same sheet gives the
    // same layout on every run.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.frame->height > b.frame->height;
    });
    struct Segment {
        int x, width, y;  // the outline's height over [x, x + width)
    };
    // The segments are kept sorted by x and cover the full width without gaps or overlaps. The
    // search below relies on both.
    std::vector<Segment> sky{{0, width, 0}};
    height = 0;
    for (Item& it : items) {
        // The cell includes padding on the left and top only. The right margin comes from the
        // extra kPadding in the width test, the bottom one from the height update.
        const int w = it.frame->width + kPadding, h = it.frame->height + kPadding;
        size_t bestIndex = 0;
        int bestY = -1, bestTop = 0;
        for (size_t i = 0; i < sky.size(); ++i) {
            // Ending the search is right here: later segments start further right, so they have
            // even less room.
            if (sky[i].x + w + kPadding > width) break;
            // The picture rests on the highest segment beneath it, so y is the maximum over the
            // segments its cell spans, starting at i.
            int y = 0, covered = 0;
            for (size_t j = i; j < sky.size() && covered < w; ++j) {
                y = std::max(y, sky[j].y);
                covered += sky[j].width;
            }
            if (covered < w) break;
            // The strict comparison keeps the earlier, leftmost place on a tie. A negative bestY
            // means that no place has been found yet.
            if (bestY < 0 || y + h < bestTop) {
                bestY = y;
                bestTop = y + h;
                bestIndex = i;
            }
        }
        const int x = sky[bestIndex].x;
        // Example in a 1024 atlas: a 100x50 picture goes to (2,2) and raises the outline to 52
        // over [0,102). A 30x20 one would end at 74 on top of it but at 22 beside it, so it goes
        // to (104,2). Columns 102 and 103 stay free between them, one for each picture's repeated
        // edge.
        it.x = x + kPadding;
        it.y = bestY + kPadding;
        height = std::max(height, bestTop + kPadding);
        // The outline now runs at bestTop over [x, x + w).
        std::vector<Segment> next;
        for (const Segment& seg : sky) {
            const int end = seg.x + seg.width;
            // Segments that lie wholly outside the new cell stay as they are.
            if (end <= x || seg.x >= x + w) {
                next.push_back(seg);
                continue;
            }
            if (seg.x < x) next.push_back({seg.x, x - seg.x, seg.y});
            // What sticks out to the right of the cell keeps its old height. The covered part is
            // dropped and replaced by the new segment at bestTop.
            if (end > x + w) next.push_back({x + w, end - (x + w), seg.y});
        }
        next.push_back({x, w, bestTop});
        // The new segment was appended last, so sorting restores the x order. Neighbours of equal
        // height are not merged; the covering loop above simply adds up their widths.
        std::sort(next.begin(), next.end(), [](const Segment& a, const Segment& b) { return a.x < b.x; });
        sky.swap(next);
    }
    // Rounded up to a multiple of 8, so a used height of 54 becomes 56.
    height = (height + 7) / 8 * 8;
}

// Copies the frame's outermost rows and columns (corners included) one pixel outwards.
void extrude(cairo_surface_t* atlas, const Item& it)
{
    // Works on the raw pixels, so the caller must flush the atlas before the first call and mark
    // it dirty after the last one.
    const int aw = cairo_image_surface_get_width(atlas), ah = cairo_image_surface_get_height(atlas);
    const int stride = cairo_image_surface_get_stride(atlas);
    unsigned char* data = cairo_image_surface_get_data(atlas);
    // The stride counts bytes and may exceed four times the width, so the row offset is added
    // before the cast to 32-bit pixels.
    const auto px = [&](int x, int y) { return reinterpret_cast<uint32_t*>(data + y * stride) + x; };
    const int x0 = it.x, y0 = it.y, x1 = it.x + it.frame->width - 1, y1 = it.y + it.frame->height - 1;
    // A 20 pixel high picture at y0 = 2 ends at y1 = 21. The loop runs over rows 1 to 22, where
    // row 1 repeats row 2 and row 22 repeats row 21.
    for (int y = y0 - 1; y <= y1 + 1; ++y) {
        if (y < 0 || y >= ah) continue;
        // Clamping to the picture finds the nearest source pixel. Together with the clamp in x it
        // gives the four corners without a case of their own.
        const int sy = std::clamp(y, y0, y1);
        for (const int x : {x0 - 1, x1 + 1}) {
            if (x < 0 || x >= aw) continue;
            *px(x, y) = *px(std::clamp(x, x0, x1), sy);
        }
        // Rows inside the picture need just their two side pixels; the rows above and below it are
        // copied over the whole width.
        if (y == y0 - 1 || y == y1 + 1)
            for (int x = x0; x <= x1; ++x) *px(x, y) = *px(x, sy);
    }
}

// Builds the nested brace form of the frame entries: (104, 2, 30, 20) becomes "{{104,2},{30,20}}".
std::string rectText(int x, int y, int w, int h)
{
    std::ostringstream s;
    s << "{{" << x << "," << y << "},{" << w << "," << h << "}}";
    return s.str();
}

// Leaves the plist element open, so whoever starts with this text has to append the dictionary and
// the closing tag.
const char* const kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

} // namespace

bool makeParents(const std::string& root, const std::string& path)
{
    // Every folder from the first component of root down to the folder of path.
    const std::string full = root + "/" + folderOf(path);
    // Cuts the path before each slash, parents first. Root "out" with path "a/b.png" makes "out",
    // then "out/a". Starting at 1 skips the leading slash of an absolute root.
    for (size_t pos = 1; pos <= full.size(); ++pos) {
        if (pos != full.size() && full[pos] != '/') continue;
        const std::string dir = full.substr(0, pos);
        // Skips the empty component of a doubled slash and the final full path, which ends in a
        // slash and whose folder was made one step before. With an empty path just the root is
        // made.
        if (dir.empty() || dir.back() == '/') continue;
        // Writers share folders and a pack may be built over an existing one, so a folder that is
        // already there is no error.
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "assetgen: cannot create %s\n", dir.c_str());
            return false;
        }
    }
    return true;
}

// Expands the frames into items, packs them, paints the atlas and then describes it in the
// property list. The list is written only after the PNG succeeded, so a failed atlas leaves no new
// list pointing at it.
bool writeSheet(const std::string& root, const Sheet& sheet)
{
    if (!makeParents(root, sheet.plist) || !makeParents(root, sheet.texture)) return false;
    std::vector<Item> items;
    // A frame stands for a run of numbered pictures: first 1 with count 3 adds the numbers 1, 2
    // and 3, each with its own name and place.
    for (const Frame& f : sheet.frames)
        for (int i = 0; i < f.count; ++i) items.push_back({&f, f.first + i, frameName(f, f.first + i)});
    int width = 0, height = 0;
    packItems(items, width, height);

    cairo_surface_t* atlas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(atlas);
    for (const Item& it : items) {
        cairo_surface_t* picture = drawFrame(*it.frame, it.number);
        // The offset puts the picture's origin at its packed place, and the rectangle limits the
        // fill to its own area, leaving the padding transparent.
        cairo_set_source_surface(cr, picture, it.x, it.y);
        cairo_rectangle(cr, it.x, it.y, it.frame->width, it.frame->height);
        cairo_fill(cr);
        cairo_surface_destroy(picture);
    }
    cairo_destroy(cr);
    // cairo may hold drawing back, so it is flushed before extrude touches the memory. Extruding
    // also has to wait until the pictures are painted, as it copies their finished edges.
    cairo_surface_flush(atlas);
    for (const Item& it : items) extrude(atlas, it);
    // Tells cairo that the pixels changed behind its back, before the surface is read again for
    // the PNG.
    cairo_surface_mark_dirty(atlas);
    const bool pngOk = writePng(atlas, root + "/" + sheet.texture);
    cairo_surface_destroy(atlas);
    if (!pngOk) return false;

    // The places are already fixed, so this changes just the order of entries in the list, which
    // then no longer depends on picture heights.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    std::ostringstream p;
    p << kPlistHead << "<dict>\n    <key>frames</key>\n    <dict>\n";
    for (const Item& it : items) {
        // Pictures are neither trimmed nor rotated, so the offset is zero and the source size
        // equals the frame size. The repeated edge pixels lie outside the listed frame.
        const int w = it.frame->width, h = it.frame->height;
        p << "        <key>" << it.name << "</key>\n        <dict>\n"
          << "            <key>frame</key>\n            <string>" << rectText(it.x, it.y, w, h) << "</string>\n"
          << "            <key>offset</key>\n            <string>{0,0}</string>\n"
          << "            <key>rotated</key>\n            <false/>\n"
          << "            <key>sourceColorRect</key>\n            <string>" << rectText(0, 0, w, h) << "</string>\n"
          << "            <key>sourceSize</key>\n            <string>{" << w << "," << h << "}</string>\n"
          << "        </dict>\n";
    }
    const std::string texture = baseName(sheet.texture);
    p << "    </dict>\n    <key>metadata</key>\n    <dict>\n"
      << "        <key>format</key>\n        <integer>2</integer>\n"
      << "        <key>realTextureFileName</key>\n        <string>" << texture << "</string>\n"
      << "        <key>size</key>\n        <string>{" << width << "," << height << "}</string>\n"
      << "        <key>textureFileName</key>\n        <string>" << texture << "</string>\n"
      << "    </dict>\n</dict>\n</plist>\n";
    return writeText(root + "/" + sheet.plist, p.str());
}

// Paints straight onto the final surface, as there is nothing to pack. The surface is released
// before the result is returned, on success and failure alike.
bool writePicture(const std::string& root, const Picture& picture)
{
    if (!makeParents(root, picture.file)) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(s);
    art::paintPicture(cr, picture);
    cairo_destroy(cr);
    const bool ok = writePng(s, root + "/" + picture.file);
    cairo_surface_destroy(s);
    return ok;
}

// Measures the glyphs, lays them out in rows on one page, draws them, and writes the page before
// the text file that describes it. Both passes must use the same face and size, or the glyphs
// would not fit their boxes.
bool writeBitmapFont(const std::string& root, const BitmapFont& font)
{
    if (!makeParents(root, font.fnt)) return false;
    constexpr double kSize = 84;    // pixels: 42 points at content scale 2
    // NOTE: a thin rim only: the game tints these labels black, and a thick rim then fills the
    // holes of 0, 4, 6, 8 and 9 ("1000" would read as blots).
    constexpr double kOutline = 1.5;
    constexpr int kPad = 3;

    // Measure with a scratch context in the same face the glyphs are drawn in.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* m = cairo_create(scratch);
    cairo_select_font_face(m, art::kDigitFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(m, kSize);
    cairo_font_extents_t fe;
    cairo_font_extents(m, &fe);
    // The distance from the top of a line to the baseline, rounded up. The vertical offsets of the
    // glyphs are counted from that line top.
    const int base = (int)std::ceil(fe.ascent);
    const int lineHeight = (int)std::ceil(fe.ascent + fe.descent);

    struct Glyph {
        char c;
        cairo_text_extents_t te;
        int x, y, w, h, xoffset, yoffset, xadvance;
    };
    std::vector<Glyph> glyphs;
    int x = kPad, y = kPad, rowH = 0;
    const int pageW = 512;
    for (char c : font.characters) {
        // A single byte is handed to cairo as UTF-8 text, so the characters have to be ASCII.
        const char text[2] = {c, 0};
        Glyph g{};
        g.c = c;
        cairo_text_extents(m, text, &g.te);
        // The box holds the ink, the rim on both sides and a spare pixel on each side for
        // antialiasing. Ink 40 wide gives 43 with the rim, and a box of 45.
        g.w = (int)std::ceil(g.te.width + 2 * kOutline) + 2;
        g.h = (int)std::ceil(g.te.height + 2 * kOutline) + 2;
        // Offsets lead from the pen position and line top to the box corner. With a left bearing
        // of 3.2, floor(1.7) - 1 gives 0. With base 80 and ink starting 60 above the baseline, 80
        // - 62 - 1 gives 17.
        g.xoffset = (int)std::floor(g.te.x_bearing - kOutline) - 1;
        g.yoffset = base + (int)std::floor(g.te.y_bearing - kOutline) - 1;
        g.xadvance = (int)std::ceil(g.te.x_advance) + 2;
        // A glyph that would cross the right margin starts a new row, below the tallest glyph of
        // the finished one.
        if (x + g.w + kPad > pageW) {
            x = kPad;
            y += rowH + kPad;
            rowH = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + kPad;
        rowH = std::max(rowH, g.h);
        glyphs.push_back(g);
    }
    cairo_destroy(m);
    cairo_surface_destroy(scratch);
    // The last row is never closed by a wrap, so its height is added here. The sum is rounded up
    // to a multiple of 8.
    const int pageH = (y + rowH + kPad + 7) / 8 * 8;

    // White glyphs with a thin grey rim: the game tints the labels (black, grey), which
    // multiplies both; the holes stay transparent.
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageW, pageH);
    cairo_t* cr = cairo_create(page);
    cairo_select_font_face(cr, art::kDigitFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kSize);
    for (const Glyph& g : glyphs) {
        const char text[2] = {g.c, 0};
        // Reverses the offsets to find the pen: a box at (3,3) with offsets 0 and 17 and base 80
        // puts it at (3,66). Ink 60 high then starts at 6, which leaves room for the rim above it.
        cairo_move_to(cr, g.x - g.xoffset, g.y - g.yoffset + base);
        cairo_text_path(cr, text);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        // A stroke is centred on the path, so double the width gives a rim of kOutline outside.
        // The inner half is covered by the white fill, which therefore has to come second.
        cairo_set_line_width(cr, kOutline * 2);
        cairo_stroke_preserve(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The text file names the page without a folder, so the page goes next to it.
    const std::string pagePath = folderOf(font.fnt) + font.page;
    const bool pngOk = writePng(page, root + "/" + pagePath);
    cairo_surface_destroy(page);
    if (!pngOk) return false;

    std::ostringstream f;
    f << "info face=\"" << art::kDigitFontFamily << "\" size=" << (int)kSize
      << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=" << kPad << ","
      << kPad << "\n"
      << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageW << " scaleH=" << pageH
      << " pages=1 packed=0\n"
      << "page id=0 file=\"" << font.page << "\"\n"
      << "chars count=" << glyphs.size() + 1 << "\n";
    for (const Glyph& g : glyphs) {
        // The cast through unsigned char keeps an id from turning negative where char is signed.
        f << "char id=" << (int)(unsigned char)g.c << " x=" << g.x << " y=" << g.y << " width=" << g.w
          << " height=" << g.h << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset << " xadvance=" << g.xadvance
          << " page=0 chnl=15\n";
    }
    // A space, so that a label with one never loses its width.
    f << "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=" << (int)(kSize * 0.35)
      << " page=0 chnl=15\n";
    return writeText(root + "/" + font.fnt, f.str());
}

bool writeParticle(const std::string& root, const Particle& particle)
{
    if (!makeParents(root, particle.plist)) return false;
    const std::string texturePath = folderOf(particle.plist) + particle.texture;
    {
        // A one-off frame, so that the star is painted through the same path as the sheet
        // pictures.
        Frame star{particle.texture, 0, 1, 64, 64, Look::Star, "", 0};
        cairo_surface_t* s = drawFrame(star, 0);
        const bool ok = writePng(s, root + "/" + texturePath);
        cairo_surface_destroy(s);
        if (!ok) return false;
    }
    // Numbers of both kinds are held as double; the flag decides which element type is written.
    struct Value {
        const char* key;
        double value;
        bool integer;
    };
    // Style 0: a short burst of stars around the total (design 160, 287); style 1: a longer shower
    // of gold from the top of the screen.
    const bool burst = particle.style == 0;
    // Angles are in degrees with a spread to either side: 90 with 180 covers the full circle,
    // while 270 with 25 covers 245 to 295, a narrow downward cone.
    const std::vector<Value> values = {
        {"angle", burst ? 90.0 : 270.0, false},
        {"angleVariance", burst ? 180.0 : 25.0, false},
        {"blendFuncDestination", 1, true},
        {"blendFuncSource", 770, true},
        {"duration", burst ? 0.6 : 2.5, false},
        {"emitterType", 0, true},
        {"finishColorAlpha", 0, false},
        {"finishColorBlue", burst ? 0.2 : 0.1, false},
        {"finishColorGreen", burst ? 0.8 : 0.6, false},
        {"finishColorRed", 1, false},
        {"finishColorVarianceAlpha", 0, false},
        {"finishColorVarianceBlue", 0, false},
        {"finishColorVarianceGreen", 0, false},
        {"finishColorVarianceRed", 0, false},
        {"finishParticleSize", burst ? 8.0 : 12.0, false},
        {"finishParticleSizeVariance", 4, false},
        {"gravityx", 0, false},
        {"gravityy", burst ? -250.0 : -60.0, false},
        {"maxParticles", burst ? 60.0 : 140.0, true},
        {"maxRadius", 0, false},
        {"maxRadiusVariance", 0, false},
        {"minRadius", 0, false},
        {"particleLifespan", burst ? 1.2 : 2.5, false},
        {"particleLifespanVariance", burst ? 0.4 : 0.8, false},
        {"radialAccelVariance", 0, false},
        {"radialAcceleration", 0, false},
        {"rotatePerSecond", 0, false},
        {"rotatePerSecondVariance", 0, false},
        {"rotationEnd", 360, false},
        {"rotationEndVariance", 90, false},
        {"rotationStart", 0, false},
        {"rotationStartVariance", 90, false},
        {"sourcePositionVariancex", burst ? 20.0 : 170.0, false},
        {"sourcePositionVariancey", burst ? 10.0 : 0.0, false},
        {"sourcePositionx", 160, false},
        {"sourcePositiony", burst ? 287.0 : 500.0, false},
        {"speed", burst ? 220.0 : 90.0, false},
        {"speedVariance", burst ? 80.0 : 30.0, false},
        {"startColorAlpha", 1, false},
        {"startColorBlue", burst ? 0.6 : 0.3, false},
        {"startColorGreen", burst ? 1.0 : 0.85, false},
        {"startColorRed", 1, false},
        {"startColorVarianceAlpha", 0, false},
        {"startColorVarianceBlue", 0.3, false},
        {"startColorVarianceGreen", 0.2, false},
        {"startColorVarianceRed", 0, false},
        {"startParticleSize", burst ? 28.0 : 22.0, false},
        {"startParticleSizeVariance", 8, false},
        {"tangentialAccelVariance", 0, false},
        {"tangentialAcceleration", 0, false},
    };
    std::ostringstream p;
    p << kPlistHead << "<dict>\n";
    p << "    <key>configName</key>\n    <string>" << baseName(particle.plist) << "</string>\n";
    for (const Value& v : values) {
        p << "    <key>" << v.key << "</key>\n";
        if (v.integer) p << "    <integer>" << (long)v.value << "</integer>\n";
        else {
            char buf[32];
            // Three decimals give a fixed text form: 0.6 is written as 0.600 and -250 as -250.000.
            std::snprintf(buf, sizeof buf, "%.3f", v.value);
            p << "    <real>" << buf << "</real>\n";
        }
    }
    p << "    <key>textureFileName</key>\n    <string>" << particle.texture << "</string>\n";
    p << "</dict>\n</plist>\n";
    return writeText(root + "/" + particle.plist, p.str());
}

// Makes no folders, unlike the other writers, so the root has to exist before the call.
bool writeSettings(const std::string& root)
{
    // NOTE: the values are the defaults the Settings object starts with (a test reads this file
    // back into fresh settings and finds them unchanged): no ranking server and no hosts, so a
    // pack as built never reaches the network.
    std::ostringstream p;
    p << kPlistHead << "<dict>\n"
      << "    <key>rankingServer</key>\n    <string></string>\n"
      << "    <key>signatureAddend</key>\n    <integer>" << Settings::kDefaultSignatureAddend << "</integer>\n"
      << "    <key>advertHost</key>\n    <string></string>\n"
      << "    <key>appListHost</key>\n    <string></string>\n"
      << "    <key>storeHost</key>\n    <string>" << Settings::kDefaultStoreHost << "</string>\n"
      << "</dict>\n</plist>\n";
    return writeText(root + "/" + Settings::kFileName, p.str());
}

} // namespace pack
