// The placeholder art: every look of the asset table drawn with cairo, text in IPA Gothic.
#include "Art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

const char* const kFontFamily = "IPAGothic";
const char* const kDigitFontFamily = "Liberation Sans";

using namespace assetlist;

namespace {

constexpr double kPi = 3.14159265358979323846;

const Rgb kWhite{1, 1, 1};
const Rgb kInk{0.16, 0.14, 0.12};
const Rgb kSkin{0.96, 0.82, 0.68};
const Rgb kSkinDark{0.72, 0.52, 0.40};
const Rgb kCream{1.0, 0.98, 0.92};

// A small fixed generator, so that hairs and sparkles land in the same place on every run.
struct Lcg {
    uint32_t s;
    double next()
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    }
};

Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb lighter(Rgb c, double t = 0.35) { return mix(c, kWhite, t); }
Rgb darker(Rgb c, double t = 0.35) { return mix(c, Rgb{0, 0, 0}, t); }

void set(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

void polygon(cairo_t* cr, const std::vector<std::pair<double, double>>& pts)
{
    cairo_new_sub_path(cr);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) cairo_move_to(cr, pts[i].first, pts[i].second);
        else cairo_line_to(cr, pts[i].first, pts[i].second);
    }
    cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rot = -kPi / 2)
{
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = rot + i * kPi / points;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygon(cr, pts);
}

void heart(cairo_t* cr, double cx, double cy, double s)
{
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.4, cy - s * 0.1, cx - s * 0.6, cy - s * 1.1, cx, cy - s * 0.35);
    cairo_curve_to(cr, cx + s * 0.6, cy - s * 1.1, cx + s * 1.4, cy - s * 0.1, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

// NOTE: nearly every sheet can load as RGBA4444 (the how-to, registration, rank-change and play
// screens switch the default format and nothing switches it back), where a channel has 16 levels,
// 17 apart. Gradients therefore stay gentle: no channel changes by more than kGentleRange from
// end to end, so that the engine's ordered dithering spreads a few levels, not hard bands.
constexpr double kGentleRange = 48.0 / 255.0;

void gentle(double& a, double& b)
{
    const double d = b - a;
    if (std::fabs(d) <= kGentleRange) return;
    const double mid = (a + b) / 2, half = (d > 0 ? kGentleRange : -kGentleRange) / 2;
    a = mid - half;
    b = mid + half;
}

void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1)
{
    gentle(top.r, bottom.r);
    gentle(top.g, bottom.g);
    gentle(top.b, bottom.b);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

void selectFont(cairo_t* cr) { cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD); }

// The pixels of `mask` (A8, 1 = ink) that are not ink and cannot be reached from the mask's
// border without crossing ink, less a rim of `keep` pixels along the ink: the cores of the
// letters' holes.
std::vector<bool> holeCores(cairo_surface_t* mask, int keep)
{
    cairo_surface_flush(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    std::vector<bool> ink(static_cast<size_t>(w) * h), outside(ink.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[static_cast<size_t>(y) * w + x] = data[y * stride + x] > 40;
    std::vector<int> todo;
    auto visit = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (ink[i] || outside[i]) return;
        outside[i] = true;
        todo.push_back(static_cast<int>(i));
    };
    for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
    for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        const int x = i % w, y = i / w;
        if (x > 0) visit(x - 1, y);
        if (x + 1 < w) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y + 1 < h) visit(x, y + 1);
    }
    std::vector<bool> core(ink.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (ink[i] || outside[i]) continue;
            bool clear = true;
            for (int dy = -keep; dy <= keep && clear; ++dy)
                for (int dx = -keep; dx <= keep && clear; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && ink[static_cast<size_t>(ny) * w + nx]) clear = false;
                }
            core[i] = clear;
        }
    return core;
}

// Word art: dark outer outline, white inner outline, coloured fill. The outlines are thick, so
// they would fill the small holes of the letters (the circle of "ぽ", the loop of "る"): those
// holes are cut out again, less a thin outlined rim, and show what lies behind.
// `squeeze` < 1 lets a word too wide for `maxWidth` be narrowed down to that share of its width
// before its size shrinks; then the word's ink with its outline stays inside maxWidth.
void wordArt(cairo_t* cr, const std::string& text, double cx, double cy, double size, double maxWidth, Rgb fill,
             double squeeze = 1)
{
    cairo_save(cr);
    selectFont(cr);
    cairo_text_extents_t te;
    double sx = 1;
    for (;;) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &te);
        // The outer outline reaches 0.12 of the size beyond the ink, and antialiasing a pixel more.
        const double wide = squeeze < 1 ? te.width + size * 0.24 + 2 : te.x_advance + size * 0.36;
        sx = squeeze < 1 ? std::max(squeeze, std::min(1.0, maxWidth / wide)) : 1;
        if (wide * sx <= maxWidth || size < 8) break;
        size *= squeeze < 1 ? 0.97 : 0.94;
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Centred on the ink when squeezed (exclamation marks carry wide bearings), else on the advance.
    const double x = squeeze < 1 ? cx - (te.x_bearing + te.width / 2) : cx - te.x_advance / 2;
    const double y = cy + (fe.ascent - fe.descent) / 2;

    cairo_surface_t* target = cairo_get_target(cr);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_matrix_translate(&matrix, cx, 0);
    cairo_matrix_scale(&matrix, sx, 1);
    cairo_matrix_translate(&matrix, -cx, 0);
    auto context = [&](cairo_surface_t* surface) {
        cairo_t* c = cairo_create(surface);
        cairo_set_matrix(c, &matrix);
        selectFont(c);
        cairo_set_font_size(c, size);
        cairo_move_to(c, x, y);
        cairo_text_path(c, text.c_str());
        cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
        return c;
    };
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, tw, th);
    cairo_t* m = context(mask);
    cairo_fill(m);
    cairo_destroy(m);
    const std::vector<bool> holes = holeCores(mask, std::max(1, static_cast<int>(size * 0.012)));
    cairo_surface_destroy(mask);

    cairo_surface_t* art = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_t* a = context(art);
    set(a, darker(fill, 0.55));
    cairo_set_line_width(a, size * 0.24);
    cairo_stroke_preserve(a);
    set(a, kWhite);
    cairo_set_line_width(a, size * 0.12);
    cairo_stroke_preserve(a);
    set(a, fill);
    cairo_fill(a);
    cairo_destroy(a);
    cairo_surface_flush(art);
    unsigned char* px = cairo_image_surface_get_data(art);
    const int stride = cairo_image_surface_get_stride(art);
    for (int yy = 0; yy < th; ++yy)
        for (int xx = 0; xx < tw; ++xx)
            if (holes[static_cast<size_t>(yy) * tw + xx]) std::fill_n(px + yy * stride + xx * 4, 4, 0);
    cairo_surface_mark_dirty(art);

    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, art, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(art);
    cairo_restore(cr);
}

// ---- hands: capsules and discs with one outline around the whole silhouette ----

struct Capsule {
    double x1, y1, x2, y2, width;
};

void drawLimb(cairo_t* cr, const std::vector<Capsule>& parts, Rgb skin, double outline)
{
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int pass = 0; pass < 2; ++pass) {
        set(cr, pass == 0 ? darker(skin, 0.45) : skin);
        for (const Capsule& c : parts) {
            cairo_set_line_width(cr, c.width + (pass == 0 ? outline * 2 : 0));
            cairo_move_to(cr, c.x1, c.y1);
            cairo_line_to(cr, c.x2, c.y2);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

// Runs `paint` into a group and lays it down faded out from (x0, y0) (transparent) to (x1, y1)
// (opaque), so that a forearm cut by the picture's edge does not end in a hard line.
template <class Paint>
void fadedFrom(cairo_t* cr, double x0, double y0, double x1, double y1, Paint paint)
{
    cairo_push_group(cr);
    paint();
    cairo_pop_group_to_source(cr);
    cairo_pattern_t* mask = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 1);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
}

void nails(cairo_t* cr, const std::vector<Capsule>& fingers, double size)
{
    for (const Capsule& f : fingers) {
        const double dx = f.x2 - f.x1, dy = f.y2 - f.y1, len = std::hypot(dx, dy);
        const double ux = dx / len, uy = dy / len;
        cairo_save(cr);
        cairo_translate(cr, f.x2 - ux * size * 0.5, f.y2 - uy * size * 0.5);
        cairo_rotate(cr, std::atan2(uy, ux));
        ellipse(cr, 0, 0, size * 0.55, size * 0.4);
        set(cr, rgb(255, 228, 220));
        cairo_fill_preserve(cr);
        set(cr, kSkinDark);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// ---- the mosquito ----

// The game's mosquito frames are 150 x 112 pixels, the drawing moved right by this much: the
// sucking pose's abdomen (37.5, 56.5 in the drawing) then sits at the frame's centre.
constexpr double kMosquitoShift = 37.5;

struct Pose {
    // The abdomen is a see-through skin (the play layer's belly sprite, drawn under the
    // mosquito, fills it with blood while it sucks).
    bool seeThrough = false;
    double tilt = 0;      // radians, positive = head down
    double lift = 0;      // pixels up
    double dx = 0;        // pixels sideways
    double wing = 0.15;   // wing angle, radians up from the body
    bool blur = false;    // wings beating
    double legPhase = 0;
    bool dangle = false;  // legs hanging: flying
    double probe = 0.8;   // proboscis length
    double belly = 0;     // 0..1 red in the abdomen
    double fat = 1;       // abdomen thickness
    bool ghost = false, squashed = false, smile = false, startled = false, hearts = false, closedEyes = false;
    double heartBob = 0;
    // Sucking: the proboscis runs down into the skin (at the feet's line), a dimple around it, a
    // drop of blood climbing it frame by frame (step 0 .. 3).
    bool pierce = false;
    int suckStep = 0;
};

void drawWing(cairo_t* cr, double angle, double alpha, bool ghost)
{
    cairo_save(cr);
    cairo_translate(cr, 4, -8);
    cairo_rotate(cr, -angle);
    ellipse(cr, -20, 0, 24, 7);
    cairo_set_source_rgba(cr, ghost ? 1 : 0.80, ghost ? 1 : 0.90, 1, 0.55 * alpha);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.35, 0.45, 0.6, 0.8 * alpha);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, -2, 0);
    cairo_line_to(cr, -40, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawMosquito(cairo_t* cr, const Pose& p)
{
    const Rgb body = p.ghost ? rgb(236, 236, 250) : rgb(38, 36, 40);
    const Rgb stripe = p.ghost ? rgb(200, 200, 220) : rgb(235, 235, 235);
    const Rgb leg = p.ghost ? rgb(200, 200, 220) : rgb(50, 45, 45);
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (p.squashed) {
        // A splat under a flattened body.
        cairo_save(cr);
        set(cr, rgb(170, 20, 30), 0.8);
        ellipse(cr, 56, 70, 40, 14);
        cairo_fill(cr);
        const double blots[][3] = {{20, 62, 7}, {92, 60, 6}, {30, 82, 5}, {86, 80, 8}, {56, 52, 5}};
        for (const auto& b : blots) {
            cairo_arc(cr, b[0], b[1], b[2], 0, 2 * kPi);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        cairo_translate(cr, 56, 70);
        cairo_scale(cr, 1.2, 0.4);
    } else {
        cairo_translate(cr, 56 + p.dx, 64 - p.lift);
        cairo_rotate(cr, p.tilt);
    }
    if (p.ghost) {
        set(cr, rgb(255, 220, 80), 0.9);
        cairo_set_line_width(cr, 3);
        ellipse(cr, 19, -20, 9, 3);
        cairo_stroke(cr);
    }
    // The far wing behind the body.
    drawWing(cr, p.wing + 0.3, 0.7, p.ghost);
    if (p.blur) drawWing(cr, p.wing + 0.9, 0.35, p.ghost);
    // Legs: three pairs from the thorax, feet on the ground unless flying.
    set(cr, leg);
    cairo_set_line_width(cr, 2.2);
    const double ground = 30 + p.lift;
    for (int i = 0; i < 3; ++i) {
        const double ax = -3 + i * 7, ay = 5;
        for (int side = 0; side < 2; ++side) {
            const double ph = p.legPhase + i * 2.1 + side * kPi;
            double kx, ky, fx, fy;
            if (p.squashed) {
                kx = ax + (i - 1) * 10 + (side ? 7 : -7);
                ky = ay + 10;
                fx = ax + (i - 1) * 14 + (side ? 12 : -12);
                fy = ay + 14;
            } else if (p.dangle) {
                kx = ax - 6 + side * 3;
                ky = ay + 12;
                fx = ax - 14 + side * 4 + std::sin(ph) * 2;
                fy = ay + 26;
            } else {
                const double spread = (i - 1) * 16.0;
                fx = ax + spread + std::sin(ph) * 9;
                fy = ground;
                kx = (ax + fx) / 2 + (i - 1) * 4;
                ky = ay - 8 - p.lift * 0.3;
            }
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, kx, ky);
            cairo_line_to(cr, fx, fy);
            cairo_stroke(cr);
        }
    }
    // Abdomen with its white bands, reddening as it fills.
    cairo_save(cr);
    ellipse(cr, -20, 0, 22, 9 * p.fat);
    cairo_clip_preserve(cr);
    if (p.seeThrough) {
        // A thin skin, tinted with the first blood, bands clear of the middle where the belly
        // first shows.
        set(cr, rgb(120, 30, 40), 0.22);
        cairo_fill(cr);
        set(cr, body, 0.75);
        for (const double bx : {-40.0, -33.0, -10.0, -3.0}) cairo_rectangle(cr, bx, -20, 3, 40);
        cairo_fill(cr);
    } else {
        set(cr, body);
        cairo_fill(cr);
        set(cr, stripe);
        for (int i = 0; i < 4; ++i) cairo_rectangle(cr, -36 + i * 8, -20, 3, 40);
        cairo_fill(cr);
    }
    if (p.belly > 0) {
        set(cr, rgb(210, 20, 35), p.belly);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    if (p.seeThrough) {
        set(cr, body);
        cairo_set_line_width(cr, 2.6);
        ellipse(cr, -20, 0, 22, 9 * p.fat);
        cairo_stroke(cr);
    }
    // Thorax and head.
    set(cr, body);
    ellipse(cr, 4, -2, 11, 10);
    cairo_fill(cr);
    set(cr, stripe);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 0, -9);
    cairo_line_to(cr, 8, -9);
    cairo_stroke(cr);
    set(cr, body);
    cairo_arc(cr, 19, -3, 7, 0, 2 * kPi);
    cairo_fill(cr);
    // Proboscis and antennae.
    set(cr, leg);
    cairo_set_line_width(cr, 2);
    if (p.probe > 0) {
        cairo_move_to(cr, 25, 0);
        cairo_line_to(cr, 25 + 22 * p.probe * std::cos(0.6), 22 * p.probe * std::sin(0.6));
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, 21, -8);
    cairo_line_to(cr, 30, -18);
    cairo_move_to(cr, 18, -9);
    cairo_line_to(cr, 23, -20);
    cairo_stroke(cr);
    // Eye.
    if (p.squashed) {
        set(cr, kWhite);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 17, -7);
        cairo_line_to(cr, 24, 0);
        cairo_move_to(cr, 24, -7);
        cairo_line_to(cr, 17, 0);
        cairo_stroke(cr);
    } else if (p.closedEyes) {
        set(cr, rgb(90, 90, 110));
        cairo_set_line_width(cr, 1.8);
        cairo_arc(cr, 21, -5, 3, 0.2, kPi - 0.2);
        cairo_stroke(cr);
    } else {
        const double r = p.startled ? 5 : 3.5;
        set(cr, kWhite);
        cairo_arc(cr, 21, -5, r, 0, 2 * kPi);
        cairo_fill(cr);
        set(cr, kInk);
        cairo_arc(cr, 22, -5, p.startled ? 1.2 : 1.8, 0, 2 * kPi);
        cairo_fill(cr);
    }
    if (p.smile) {
        set(cr, kWhite);
        cairo_set_line_width(cr, 1.6);
        cairo_arc(cr, 20, -1, 3.5, 0.3, kPi - 0.3);
        cairo_stroke(cr);
    }
    // The near wing in front of the body.
    drawWing(cr, p.wing, 1, p.ghost);
    if (p.blur) drawWing(cr, p.wing - 0.5, 0.35, p.ghost);
    cairo_restore(cr);
    if (p.pierce) {
        // From the head's tip (25, 0 in the body's turned frame) straight down into the skin.
        const double hx = 56 + p.dx + 25 * std::cos(p.tilt), hy = 64 - p.lift + 25 * std::sin(p.tilt);
        const double sx = hx + 8, sy = 64 + 30 + 3;
        cairo_save(cr);
        // The skin dimples and reddens where it goes in.
        ellipse(cr, sx, sy, 7, 2.6);
        set(cr, rgb(215, 80, 80), 0.55);
        cairo_fill(cr);
        ellipse(cr, sx, sy + 0.5, 3.5, 1.2);
        set(cr, rgb(150, 20, 30), 0.8);
        cairo_fill(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        set(cr, leg);
        cairo_set_line_width(cr, 2.8);
        cairo_move_to(cr, hx - 1, hy);
        cairo_line_to(cr, sx, sy);
        cairo_stroke(cr);
        // The drop of blood climbing toward the head.
        const double t = 0.2 + 0.2 * (p.suckStep % 4);
        cairo_arc(cr, sx + (hx - sx) * t, sy + (hy - sy) * t, 2.4, 0, 2 * kPi);
        set(cr, rgb(220, 20, 35));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (p.startled) {
        wordArt(cr, "！", 88, 18, 34, 60, rgb(230, 40, 40));
    }
    if (p.hearts) {
        set(cr, rgb(240, 60, 110));
        // Clear of the frame's right edge: the right column of the result screen cuts it there.
        heart(cr, 78, 14 - p.heartBob, 8);
        heart(cr, 93, 30 + p.heartBob, 5);
        cairo_fill(cr);
    }
}

Pose mosquitoPose(int pose, int n)
{
    Pose p;
    const double flap[] = {1.3, 0.6, -0.1, 0.6};
    switch (pose) {
    case Walk:
        p.legPhase = n * kPi / 2;
        p.tilt = 0.05 * std::sin(n * kPi / 2);
        p.dx = (n % 2) ? 2 : -2;
        p.lift = (n % 2) * 1.5;
        break;
    case Fly:
        p.dangle = true;
        p.lift = 10 + (n % 2) * 2;
        p.wing = flap[n % 4];
        p.blur = (n % 2) == 1;
        p.tilt = -0.12;
        break;
    case Suck: {
        const double pulse[] = {0.25, 0.4, 0.55, 0.4}, fat[] = {1.0, 1.06, 1.12, 1.06};
        p.tilt = 0.38;
        p.probe = 0;
        p.pierce = true;
        p.suckStep = n;
        p.belly = pulse[n % 4];
        p.fat = fat[n % 4];
        p.wing = 0.1;
        break;
    }
    case FeintLoop: {
        const double tilt[] = {0.1, 0.28, 0.42, 0.22}, probe[] = {0.8, 1.0, 1.2, 0.9};
        p.tilt = tilt[n % 4];
        p.probe = probe[n % 4];
        p.wing = 0.2 + 0.1 * n;
        break;
    }
    case Feint0: {
        const double tilt[] = {0, 0.12, 0.24, 0.12};
        p.tilt = tilt[n % 4];
        break;
    }
    case Feint1: {
        const double lift[] = {0, 5, 10, 5};
        p.lift = lift[n % 4];
        p.wing = 0.3;
        break;
    }
    case Feint2: {
        const double dx[] = {-6, -3, 0, 3, 6, 0}, wing[] = {0.15, 0.6, 1.0, 0.6, 0.15, 0.15};
        p.dx = dx[n % 6];
        p.wing = wing[n % 6];
        p.legPhase = n * kPi / 3;
        break;
    }
    case Happy:
        p.dangle = true;
        p.lift = 12;
        p.wing = flap[n % 4];
        p.blur = (n % 2) == 1;
        p.belly = 1;
        p.fat = 1.35;
        p.smile = true;
        p.hearts = true;
        p.heartBob = (n % 2) * 3;
        p.tilt = -0.15;
        break;
    case Die: {
        const double wing[] = {1.2, 0.5, -0.1};
        p.ghost = true;
        p.closedEyes = true;
        p.dangle = true;
        p.lift = 6 + 3 * n;
        p.wing = wing[n % 3];
        break;
    }
    case Flat:
        p.squashed = true;
        break;
    case Notice:
        p.startled = true;
        p.lift = 6;
        p.wing = 1.2;
        p.tilt = -0.1;
        break;
    default:
        break;
    }
    return p;
}

// ---- the arm ----

// The arm's skin from (x, y), `w` wide and `h` deep. The upper edge's curve and the elbow crease
// are laid out for an arm `edge` deep (default: h); below that the skin goes on to the bottom.
void drawArm(cairo_t* cr, double x, double y, double w, double h, uint32_t seed, double edge = 0)
{
    if (edge <= 0) edge = h;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The upper contour: a gentle curve, thicker toward the elbow on the left.
    const auto contour = [&](double dy) {
        cairo_move_to(cr, 0, edge * 0.12 + dy);
        cairo_curve_to(cr, w * 0.3, edge * 0.02 + dy, w * 0.7, edge * 0.10 + dy, w, edge * 0.18 + dy);
    };
    // Its soft shadow on what it lies on, just above the contour.
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 4; ++i) {
        cairo_new_path(cr);
        contour(-2 - i * 3);
        set(cr, rgb(60, 30, 10), 0.06);
        cairo_set_line_width(cr, 6 + i * 5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
    contour(0);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_path_t* skin = cairo_copy_path(cr);
    verticalGradient(cr, 0, h, rgb(250, 221, 188), rgb(234, 194, 160));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_append_path(cr, skin);
    cairo_clip(cr);
    // Round, lit from above: a darker rim under the contour, then a soft band of light.
    for (int i = 0; i < 5; ++i) {
        cairo_new_path(cr);
        contour(4 + i * 4);
        set(cr, rgb(190, 120, 90), 0.07);
        cairo_set_line_width(cr, 10 - i);
        cairo_stroke(cr);
    }
    for (int i = 0; i < 5; ++i) {
        cairo_new_path(cr);
        contour(edge * 0.16 + i * 6);
        set(cr, kWhite, 0.06);
        cairo_set_line_width(cr, 34 - i * 5);
        cairo_stroke(cr);
    }
    // The underside turns away: the lower part of the forearm a little deeper.
    cairo_new_path(cr);
    contour(edge * 0.62);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    set(cr, rgb(200, 130, 100), 0.10);
    cairo_fill(cr);
    cairo_restore(cr);
    set(cr, rgb(176, 120, 92));
    cairo_set_line_width(cr, 4);
    cairo_new_path(cr);
    cairo_append_path(cr, skin);
    cairo_stroke(cr);
    cairo_path_destroy(skin);
    // A crease of the elbow.
    cairo_set_line_width(cr, 3);
    set(cr, kSkinDark, 0.45);
    cairo_move_to(cr, w * 0.08, edge * 0.45);
    cairo_curve_to(cr, w * 0.12, edge * 0.55, w * 0.1, edge * 0.65, w * 0.06, edge * 0.75);
    cairo_stroke(cr);
    // Fine hairs lying along the arm, in loose tufts, and pores.
    Lcg rnd{seed};
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 0.9);
    const int tufts = static_cast<int>(16 * h / edge);
    for (int t = 0; t < tufts; ++t) {
        const double tx = rnd.next() * w, ty = edge * 0.22 + rnd.next() * (h - edge * 0.3);
        for (int i = 0; i < 5; ++i) {
            const double hx = tx + (rnd.next() - 0.5) * 40, hy = ty + (rnd.next() - 0.5) * 24;
            cairo_move_to(cr, hx, hy);
            cairo_curve_to(cr, hx + 4, hy - 1, hx + 7, hy - 3, hx + 9 + rnd.next() * 4, hy - 5 - rnd.next() * 2);
        }
    }
    set(cr, rgb(130, 90, 70), 0.38);
    cairo_stroke(cr);
    const int pores = static_cast<int>(90 * h / edge);
    for (int i = 0; i < pores; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, rnd.next() * w, edge * 0.2 + rnd.next() * (h - edge * 0.25), 0.9 + rnd.next() * 0.6, 0, 2 * kPi);
    }
    set(cr, rgb(170, 110, 90), 0.35);
    cairo_fill(cr);
    const int freckles = static_cast<int>(6 * h / edge);
    for (int i = 0; i < freckles; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, rnd.next() * w, edge * 0.3 + rnd.next() * (h - edge * 0.4), 1.5 + rnd.next() * 1.5, 0, 2 * kPi);
    }
    set(cr, rgb(160, 110, 80), 0.4);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Play: the picture stands at design (160, 140) and fills the whole 320 x 480 design space
// behind the round: its rows 150 .. 1110 are design y 480 .. 0. The skin begins at row 640
// (design 235 on the left, 192 on the right), so that the mosquitoes (y 170) and the swellings
// (y 167) sit on it, and the room behind the arm fills the rest. On the result screen the
// picture stands at (160, 65), where its first row meets the top of the screen.
void paintPlayArm(cairo_t* cr, double w, double h)
{
    // A cream wall with faint stripes.
    cairo_rectangle(cr, 0, 0, w, h);
    set(cr, rgb(250, 243, 226));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 150);
    h -= 150;
    for (int i = 0; i < 8; ++i) cairo_rectangle(cr, 52 + i * 80, -150, 22, 570);
    set(cr, rgb(244, 234, 212));
    cairo_fill(cr);
    // A window on a summer evening in the middle of the wall, and a wind chime hanging from the
    // top right. NOTE: on the result screen (rows 0 .. 960 of the picture; here -150 .. 810) the
    // score plates and mosquitoes stand in three columns and the word, total and buttons in the
    // middle: the window sits behind the middle, under the top row's plates, and the chime hangs
    // between the middle and right columns, above the word.
    roundRect(cr, 196, 108, 248, 286, 10);
    set(cr, rgb(150, 108, 76));
    cairo_fill(cr);
    cairo_rectangle(cr, 210, 122, 220, 258);
    verticalGradient(cr, 122, 380, rgb(136, 182, 232), rgb(172, 208, 242));
    cairo_fill(cr);
    set(cr, rgb(255, 255, 255), 0.8);
    ellipse(cr, 262, 180, 34, 11);
    ellipse(cr, 288, 171, 25, 12);
    ellipse(cr, 384, 250, 30, 9);
    cairo_fill(cr);
    set(cr, rgb(110, 160, 110));
    cairo_move_to(cr, 210, 380);
    cairo_curve_to(cr, 260, 326, 312, 336, 350, 352);
    cairo_curve_to(cr, 380, 338, 408, 332, 430, 342);
    cairo_line_to(cr, 430, 380);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, rgb(150, 108, 76));
    cairo_rectangle(cr, 315, 122, 10, 258);
    cairo_rectangle(cr, 210, 246, 220, 10);
    cairo_fill(cr);
    // The sill's shadow on the wall.
    cairo_rectangle(cr, 200, 394, 240, 6);
    set(cr, rgb(0, 0, 0), 0.08);
    cairo_fill(cr);
    // The wind chime: string, glass bell, clapper, paper strip.
    const double chimeX = 470;
    set(cr, rgb(120, 110, 100));
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, chimeX, -150);
    cairo_line_to(cr, chimeX, 0);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, chimeX, 26, 24, kPi, 2 * kPi);
    cairo_close_path(cr);
    set(cr, rgb(200, 230, 245));
    cairo_fill_preserve(cr);
    set(cr, rgb(110, 150, 180));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    set(cr, rgb(220, 70, 60));
    cairo_arc(cr, chimeX - 9, 14, 4.5, 0, 2 * kPi);
    cairo_arc(cr, chimeX + 8, 18, 4, 0, 2 * kPi);
    cairo_fill(cr);
    set(cr, rgb(120, 110, 100));
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, chimeX, 26);
    cairo_line_to(cr, chimeX, 52);
    cairo_stroke(cr);
    roundRect(cr, chimeX - 11, 52, 22, 46, 4);
    set(cr, rgb(250, 220, 120));
    cairo_fill_preserve(cr);
    set(cr, rgb(200, 150, 60));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The table the arm lies on.
    cairo_rectangle(cr, 0, 420, w, h - 420);
    verticalGradient(cr, 420, 600, rgb(200, 156, 110), rgb(184, 138, 94));
    cairo_fill(cr);
    set(cr, rgb(150, 108, 70));
    cairo_rectangle(cr, 0, 416, w, 8);
    cairo_fill(cr);
    // The arm.
    drawArm(cr, 0, 490, w, h - 490 + 8, 11, 470);
    cairo_restore(cr);
}

// ---- buttons ----

Rgb buttonColour(int style)
{
    switch (style) {
    case Orange: return rgb(250, 140, 30);
    case Blue: return rgb(50, 120, 215);
    case Green: return rgb(60, 170, 80);
    case Red: return rgb(225, 50, 50);
    case Pink: return rgb(235, 90, 150);
    default: return rgb(130, 130, 140);
    }
}

Rgb iconColour(int icon)
{
    switch (icon) {
    case Speaker: return rgb(250, 150, 40);
    case Book: return rgb(70, 170, 90);
    case Cup: return rgb(235, 170, 30);
    case Bird: return rgb(60, 170, 235);
    case Line: return rgb(0, 185, 0);
    case Plus:
    case Minus:
    case House: return rgb(60, 120, 220);
    case Retry: return rgb(240, 120, 40);
    default: return rgb(235, 90, 150);
    }
}

void buttonBody(cairo_t* cr, double w, double h, Rgb base, double radius)
{
    roundRect(cr, 3, 3, w - 6, h - 6, radius);
    verticalGradient(cr, 0, h, lighter(base, 0.3), darker(base, 0.1));
    cairo_fill_preserve(cr);
    set(cr, darker(base, 0.4));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    roundRect(cr, 8, 7, w - 16, h * 0.42, radius * 0.8);
    set(cr, kWhite, 0.22);
    cairo_fill(cr);
}

void drawIcon(cairo_t* cr, int icon, double cx, double cy, double s)
{
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set(cr, kWhite);
    switch (icon) {
    case Speaker:
        polygon(cr, {{cx - s * 0.5, cy - s * 0.18}, {cx - s * 0.25, cy - s * 0.18}, {cx + s * 0.05, cy - s * 0.45},
                     {cx + s * 0.05, cy + s * 0.45}, {cx - s * 0.25, cy + s * 0.18}, {cx - s * 0.5, cy + s * 0.18}});
        cairo_fill(cr);
        cairo_set_line_width(cr, s * 0.08);
        for (int i = 1; i <= 2; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx + s * 0.05, cy, s * 0.2 * i, -0.8, 0.8);
        }
        cairo_stroke(cr);
        break;
    case Book:
        polygon(cr, {{cx, cy - s * 0.3}, {cx - s * 0.5, cy - s * 0.4}, {cx - s * 0.5, cy + s * 0.35}, {cx, cy + s * 0.45}});
        polygon(cr, {{cx, cy - s * 0.3}, {cx + s * 0.5, cy - s * 0.4}, {cx + s * 0.5, cy + s * 0.35}, {cx, cy + s * 0.45}});
        cairo_fill(cr);
        set(cr, iconColour(Book));
        cairo_set_line_width(cr, s * 0.04);
        for (int i = 0; i < 3; ++i) {
            const double y = cy - s * 0.15 + i * s * 0.17;
            cairo_move_to(cr, cx - s * 0.4, y - s * 0.04);
            cairo_line_to(cr, cx - s * 0.1, y);
            cairo_move_to(cr, cx + s * 0.1, y);
            cairo_line_to(cr, cx + s * 0.4, y - s * 0.04);
        }
        cairo_stroke(cr);
        break;
    case Cup:
        cairo_move_to(cr, cx - s * 0.35, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.35, cy - s * 0.4);
        cairo_curve_to(cr, cx + s * 0.35, cy + s * 0.05, cx + s * 0.15, cy + s * 0.15, cx + s * 0.06, cy + s * 0.18);
        cairo_line_to(cr, cx + s * 0.06, cy + s * 0.32);
        cairo_line_to(cr, cx + s * 0.25, cy + s * 0.42);
        cairo_line_to(cr, cx - s * 0.25, cy + s * 0.42);
        cairo_line_to(cr, cx - s * 0.06, cy + s * 0.32);
        cairo_line_to(cr, cx - s * 0.06, cy + s * 0.18);
        cairo_curve_to(cr, cx - s * 0.15, cy + s * 0.15, cx - s * 0.35, cy + s * 0.05, cx - s * 0.35, cy - s * 0.4);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_line_width(cr, s * 0.07);
        cairo_arc(cr, cx - s * 0.35, cy - s * 0.2, s * 0.14, kPi / 2, 3 * kPi / 2);
        cairo_stroke(cr);
        cairo_arc_negative(cr, cx + s * 0.35, cy - s * 0.2, s * 0.14, kPi / 2, -kPi / 2);
        cairo_stroke(cr);
        break;
    case Bird:
        ellipse(cr, cx, cy + s * 0.05, s * 0.38, s * 0.28);
        cairo_fill(cr);
        cairo_arc(cr, cx + s * 0.28, cy - s * 0.2, s * 0.16, 0, 2 * kPi);
        cairo_fill(cr);
        polygon(cr, {{cx + s * 0.4, cy - s * 0.24}, {cx + s * 0.56, cy - s * 0.2}, {cx + s * 0.4, cy - s * 0.14}});
        polygon(cr, {{cx - s * 0.3, cy}, {cx - s * 0.6, cy - s * 0.3}, {cx - s * 0.5, cy + s * 0.1}});
        cairo_fill(cr);
        set(cr, iconColour(Bird));
        cairo_arc(cr, cx + s * 0.3, cy - s * 0.23, s * 0.04, 0, 2 * kPi);
        cairo_fill(cr);
        break;
    case Line:
        roundRect(cr, cx - s * 0.5, cy - s * 0.4, s, s * 0.7, s * 0.3);
        cairo_fill(cr);
        polygon(cr, {{cx - s * 0.1, cy + s * 0.25}, {cx - s * 0.25, cy + s * 0.48}, {cx + s * 0.12, cy + s * 0.28}});
        cairo_fill(cr);
        centredText(cr, "LINE", cx, cy - s * 0.05, s * 0.3, iconColour(Line), s * 0.9);
        break;
    case Plus:
    case Minus:
        cairo_set_line_width(cr, s * 0.2);
        cairo_move_to(cr, cx - s * 0.4, cy);
        cairo_line_to(cr, cx + s * 0.4, cy);
        if (icon == Plus) {
            cairo_move_to(cr, cx, cy - s * 0.4);
            cairo_line_to(cr, cx, cy + s * 0.4);
        }
        cairo_stroke(cr);
        break;
    case House:
        polygon(cr, {{cx, cy - s * 0.5}, {cx + s * 0.5, cy - s * 0.05}, {cx + s * 0.33, cy - s * 0.05},
                     {cx + s * 0.33, cy + s * 0.42}, {cx - s * 0.33, cy + s * 0.42}, {cx - s * 0.33, cy - s * 0.05},
                     {cx - s * 0.5, cy - s * 0.05}});
        cairo_fill(cr);
        set(cr, iconColour(House));
        cairo_rectangle(cr, cx - s * 0.1, cy + s * 0.12, s * 0.2, s * 0.3);
        cairo_fill(cr);
        break;
    case Retry:
        cairo_set_line_width(cr, s * 0.14);
        cairo_arc(cr, cx, cy, s * 0.34, -kPi * 0.35, kPi * 1.35);
        cairo_stroke(cr);
        polygon(cr, {{cx + s * 0.12, cy - s * 0.55}, {cx + s * 0.42, cy - s * 0.32}, {cx + s * 0.08, cy - s * 0.12}});
        cairo_fill(cr);
        break;
    default:
        star(cr, cx, cy, s * 0.5, s * 0.22, 5);
        cairo_fill(cr);
        break;
    }
    cairo_restore(cr);
}

void paintButton(cairo_t* cr, double w, double h, const std::string& caption, int style)
{
    const Rgb base = buttonColour(style);
    buttonBody(cr, w, h, base, std::min(w, h) * 0.3);
    centredText(cr, caption, w / 2, h / 2 + 1, h * 0.48, kWhite, w * 0.86, h * 0.04, darker(base, 0.5));
}

void paintIconButton(cairo_t* cr, double w, double h, const std::string& caption, int icon)
{
    const Rgb base = iconColour(icon);
    buttonBody(cr, w, h, base, std::min(w, h) * 0.22);
    double iconTop = 0;
    if (icon == Cup) {
        // The game prints the trophy rate over this band, centred 44 pixels from the left and 16
        // from the top (its bitmap label at design (25, 193)): the percent sign follows a
        // two-digit rate closely and a three-digit one just clear of it.
        roundRect(cr, 8, 4, w - 16, 26, 8);
        set(cr, kCream);
        cairo_fill(cr);
        centredText(cr, "%", 71, 17, 17, rgb(75, 75, 75));
        iconTop = h * 0.26;
    }
    const double captionSize = std::min(h * 0.2, w * 0.22);
    const double iconArea = h - iconTop - captionSize * 1.5;
    drawIcon(cr, icon, w / 2, iconTop + iconArea * 0.55, std::min(w * 0.62, iconArea * 0.85));
    centredText(cr, caption, w / 2, h - captionSize * 0.95, captionSize, kWhite, w * 0.88, 2, darker(base, 0.5));
}

void paintTab(cairo_t* cr, double w, double h, const std::string& caption, bool on)
{
    const Rgb base = on ? rgb(250, 140, 30) : rgb(200, 200, 205);
    roundRect(cr, 3, 3, w - 6, h - 6, h * 0.3);
    verticalGradient(cr, 0, h, lighter(base, on ? 0.25 : 0.4), base);
    cairo_fill_preserve(cr);
    set(cr, darker(base, 0.35));
    cairo_set_line_width(cr, on ? 5 : 3);
    cairo_stroke(cr);
    centredText(cr, caption, w / 2, h / 2 + 1, h * 0.4, on ? kWhite : rgb(100, 100, 105), w * 0.86, on ? 2 : 0,
                darker(base, 0.5));
}

void panelBody(cairo_t* cr, double w, double h, Rgb border)
{
    roundRect(cr, 4, 4, w - 8, h - 8, 28);
    set(cr, kCream);
    cairo_fill_preserve(cr);
    set(cr, border);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    roundRect(cr, 14, 14, w - 28, h - 28, 20);
    set(cr, border, 0.35);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void paintPanel(cairo_t* cr, double w, double h, const std::string& text, int style)
{
    const Rgb border = buttonColour(style);
    panelBody(cr, w, h, border);
    if (text.empty()) return;
    const std::vector<std::string> lines = splitLines(text);
    const bool small = h < 200;
    const double headY = small ? h * 0.38 : 48;
    wordArt(cr, lines[0], w / 2, headY, small ? 34 : 38, w * 0.9, border);
    for (size_t i = 1; i < lines.size(); ++i) {
        const double y = small ? h * 0.72 : 84 + (i - 1) * 34.0;
        centredText(cr, lines[i], w / 2, y, small ? 22 : 24, kInk, w * 0.88);
    }
}

// ---- trophies ----

// Each trophy is a small picture of its own on a transparent ground, outlined in dark ink: the
// gallery tints one not yet earned (20, 20, 20), and then its outline alone tells it apart.

const Rgb kGold{0.96, 0.76, 0.18};
const Rgb kOutline{0.18, 0.13, 0.10};

// Fills the current path with `c` and strokes it with the trophies' dark ink.
void inked(cairo_t* cr, Rgb c, double width = 3)
{
    set(cr, c);
    cairo_fill_preserve(cr);
    set(cr, kOutline);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void inkedLine(cairo_t* cr, double x1, double y1, double x2, double y2, double width, Rgb c)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, kOutline);
    cairo_set_line_width(cr, width + 5);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

// A fly swatter: handle from (x, y) along `angle` (radians, 0 = up), its mesh head at the end.
void swatter(cairo_t* cr, double x, double y, double angle, double len, Rgb head)
{
    const double ux = std::sin(angle), uy = -std::cos(angle);
    inkedLine(cr, x, y, x + ux * len * 0.55, y + uy * len * 0.55, 5, rgb(150, 100, 60));
    cairo_save(cr);
    cairo_translate(cr, x + ux * len * 0.78, y + uy * len * 0.78);
    cairo_rotate(cr, angle);
    roundRect(cr, -len * 0.24, -len * 0.24, len * 0.48, len * 0.48, len * 0.08);
    inked(cr, head);
    set(cr, darker(head, 0.35));
    cairo_set_line_width(cr, 1.2);
    for (int i = 1; i < 4; ++i) {
        const double t = -len * 0.24 + i * len * 0.12;
        cairo_move_to(cr, t, -len * 0.22);
        cairo_line_to(cr, t, len * 0.22);
        cairo_move_to(cr, -len * 0.22, t);
        cairo_line_to(cr, len * 0.22, t);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drop(cairo_t* cr, double cx, double cy, double s, Rgb c = {0.85, 0.08, 0.12})
{
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - s);
    cairo_curve_to(cr, cx + s * 0.2, cy - s * 0.5, cx + s * 0.7, cy - s * 0.1, cx + s * 0.7, cy + s * 0.35);
    cairo_arc(cr, cx, cy + s * 0.35, s * 0.7, 0, kPi);
    cairo_curve_to(cr, cx - s * 0.7, cy - s * 0.1, cx - s * 0.2, cy - s * 0.5, cx, cy - s);
    cairo_close_path(cr);
    inked(cr, c, 2.5);
    ellipse(cr, cx - s * 0.25, cy + s * 0.2, s * 0.15, s * 0.25);
    set(cr, kWhite, 0.6);
    cairo_fill(cr);
}

// The game's mosquito, its body's middle at (cx, cy), `scale` of its frame size.
void trophyMosquito(cairo_t* cr, Pose p, double cx, double cy, double scale, bool flip = false)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, flip ? -scale : scale, scale);
    cairo_translate(cr, -44, -62);
    drawMosquito(cr, p);
    cairo_restore(cr);
}

void motionArcs(cairo_t* cr, double cx, double cy, double r, double from, double to, int count)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, kOutline, 0.8);
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < count; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r + i * 8, from, to);
    }
    cairo_stroke(cr);
}

void paintBadge(cairo_t* cr, double w, double h, int index)
{
    cairo_save(cr);
    cairo_scale(cr, w / 100, h / 100);
    const Rgb red = rgb(220, 40, 50), skin = rgb(240, 200, 160);
    switch (index % 32) {
    case 0:  // practice swings: a swatter through the air, nothing under it
        motionArcs(cr, 30, 86, 46, -1.45, -0.35, 3);
        swatter(cr, 28, 88, 0.55, 78, rgb(120, 190, 240));
        break;
    case 1:  // too itchy: a forearm with a big bite and scratches
        drawLimb(cr, {{6, 70, 94, 44, 30}}, skin, 3);
        ellipse(cr, 52, 54, 14, 10);
        inked(cr, rgb(235, 110, 110), 2);
        set(cr, red);
        cairo_set_line_width(cr, 2.5);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 34 + i * 8, 22);
            cairo_line_to(cr, 44 + i * 8, 36);
        }
        cairo_stroke(cr);
        break;
    case 2:  // squinting: a magnifier over a tiny mosquito
        inkedLine(cr, 62, 62, 88, 88, 8, rgb(150, 100, 60));
        cairo_arc(cr, 44, 44, 28, 0, 2 * kPi);
        inked(cr, rgb(210, 235, 250), 5);
        trophyMosquito(cr, mosquitoPose(Walk, 0), 44, 46, 0.45);
        break;
    case 3:  // beware of feints: a mosquito and a zigzag
        trophyMosquito(cr, mosquitoPose(Feint2, 2), 40, 64, 0.8);
        polygon(cr, {{58, 10}, {84, 22}, {70, 30}, {94, 44}, {62, 36}, {74, 28}, {52, 18}});
        inked(cr, rgb(250, 200, 40), 2.5);
        break;
    case 4:  // let it come closer: a target with the mosquito in its middle
        for (int i = 0; i < 3; ++i) {
            cairo_arc(cr, 50, 50, 44 - i * 14, 0, 2 * kPi);
            inked(cr, i % 2 ? kWhite : red, 2.5);
        }
        trophyMosquito(cr, mosquitoPose(Suck, 0), 50, 50, 0.36);
        break;
    case 5:  // no escape next time: a fist with speed lines
        drawLimb(cr, {{10, 74, 46, 58, 24}, {60, 48, 66, 44, 40}}, skin, 3);
        for (int i = 0; i < 4; ++i) drawLimb(cr, {{74, 30.0 + i * 10, 80, 30.0 + i * 10, 10}}, skin, 2);
        set(cr, kOutline);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 6, 20.0 + i * 12);
            cairo_line_to(cr, 34, 14.0 + i * 12);
        }
        cairo_stroke(cr);
        break;
    case 6:  // the shout: a chopping hand before a burst
        star(cr, 54, 46, 46, 26, 10);
        inked(cr, rgb(255, 220, 80), 2.5);
        drawLimb(cr, {{16, 88, 46, 54, 20}, {50, 50, 72, 26, 22}}, skin, 3);
        break;
    case 7:  // good timing: a stopwatch
        roundRect(cr, 42, 4, 16, 12, 3);
        inked(cr, rgb(180, 180, 190), 2.5);
        cairo_arc(cr, 50, 56, 38, 0, 2 * kPi);
        inked(cr, rgb(180, 180, 190), 3);
        cairo_arc(cr, 50, 56, 30, 0, 2 * kPi);
        inked(cr, kWhite, 2);
        cairo_new_sub_path(cr);
        cairo_move_to(cr, 50, 56);
        cairo_arc(cr, 50, 56, 26, -kPi / 2, -kPi / 2 + 1.2);
        cairo_close_path(cr);
        set(cr, rgb(250, 140, 30), 0.8);
        cairo_fill(cr);
        inkedLine(cr, 50, 56, 50, 32, 2, kOutline);
        break;
    case 8: {  // the peerless mosquito: crowned
        trophyMosquito(cr, mosquitoPose(Walk, 0), 46, 66, 0.9);
        polygon(cr, {{74, 8}, {80, 20}, {90, 10}, {90, 30}, {60, 30}, {60, 10}, {68, 20}});
        inked(cr, kGold, 2.5);
        break;
    }
    case 9:  // not one drop: a shield before a drop of blood
        cairo_move_to(cr, 14, 14);
        cairo_line_to(cr, 86, 14);
        cairo_curve_to(cr, 86, 60, 70, 80, 50, 94);
        cairo_curve_to(cr, 30, 80, 14, 60, 14, 14);
        cairo_close_path(cr);
        inked(cr, rgb(70, 120, 210), 3.5);
        drop(cr, 50, 48, 20);
        break;
    case 10: case 11: case 12: case 13: case 14: case 15: {
        // The swatter master's levels 4 to 9: the swatter turns and gathers a star a level,
        // bronze to silver to gold.
        const int k = index - 10;
        const Rgb metal = k < 2 ? rgb(205, 130, 70) : k < 4 ? rgb(200, 205, 215) : kGold;
        swatter(cr, 50 - 14 * std::sin(-0.5 + 0.2 * k), 92, -0.5 + 0.2 * k, 76, metal);
        for (int i = 0; i <= k; ++i) {
            const double a = -kPi + 0.3 + i * (kPi - 0.6) / 5;
            star(cr, 50 + std::cos(a) * 44, 58 + std::sin(a) * 44 + 0, 7, 3, 5);
            inked(cr, kGold, 1.5);
        }
        break;
    }
    case 16: {  // tsk: one flying off, a dotted trail behind it
        Pose p = mosquitoPose(Fly, 0);
        trophyMosquito(cr, p, 62, 40, 0.72);
        set(cr, kOutline);
        for (int i = 0; i < 5; ++i) {
            cairo_arc(cr, 12 + i * 9, 90 - i * 11, 2.8, 0, 2 * kPi);
            cairo_fill(cr);
        }
        break;
    }
    case 17:  // the nasty lot: three of them
        trophyMosquito(cr, mosquitoPose(Fly, 1), 28, 28, 0.52);
        trophyMosquito(cr, mosquitoPose(Fly, 2), 72, 44, 0.52, true);
        trophyMosquito(cr, mosquitoPose(Fly, 3), 36, 76, 0.52);
        break;
    case 18:  // the buzzing: an ear and the waves of a wing beat
        cairo_move_to(cr, 30, 80);
        cairo_curve_to(cr, 6, 70, 10, 14, 44, 12);
        cairo_curve_to(cr, 70, 12, 70, 44, 52, 56);
        cairo_curve_to(cr, 44, 64, 50, 82, 30, 80);
        cairo_close_path(cr);
        inked(cr, skin, 3);
        set(cr, kOutline);
        cairo_set_line_width(cr, 3);
        for (int i = 0; i < 3; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, 62, 42, 14 + i * 10, -0.7, 0.7);
        }
        cairo_stroke(cr);
        break;
    case 19:  // not any more: the mark of anger
        for (int i = 0; i < 4; ++i) {
            cairo_save(cr);
            cairo_translate(cr, 50, 50);
            cairo_rotate(cr, i * kPi / 2);
            cairo_move_to(cr, 8, -40);
            cairo_curve_to(cr, 8, -14, 14, -8, 40, -8);
            cairo_line_to(cr, 40, -22);
            cairo_curve_to(cr, 26, -22, 22, -26, 22, -40);
            cairo_close_path(cr);
            cairo_restore(cr);
            inked(cr, red, 2.5);
        }
        break;
    case 20:  // the lonely fight: a swatter under the moon
        cairo_push_group(cr);
        cairo_arc(cr, 34, 34, 26, 0, 2 * kPi);
        inked(cr, rgb(250, 230, 120), 2.5);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, 48, 24, 22, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        swatter(cr, 70, 96, 0.15, 62, rgb(120, 190, 240));
        break;
    case 21:  // far from over: a flag on a hill
        cairo_move_to(cr, 4, 96);
        cairo_curve_to(cr, 30, 60, 70, 60, 96, 96);
        cairo_close_path(cr);
        inked(cr, rgb(110, 170, 90), 3);
        inkedLine(cr, 48, 70, 48, 8, 3, rgb(150, 100, 60));
        polygon(cr, {{50, 8}, {86, 18}, {50, 30}});
        inked(cr, red, 2.5);
        break;
    case 22: {  // come forth, incense: a smouldering coil and its smoke
        cairo_new_path(cr);
        for (int i = 0; i <= 60; ++i) {
            const double a = i * 0.32, r = 6 + i * 0.55;
            const double x = 50 + r * std::cos(a), y = 62 + r * std::sin(a) * 0.8;
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        set(cr, kOutline);
        cairo_set_line_width(cr, 8);
        cairo_stroke_preserve(cr);
        set(cr, rgb(60, 130, 60));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        set(cr, rgb(150, 150, 160));
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, 82, 60);
        cairo_curve_to(cr, 70, 40, 94, 30, 80, 6);
        cairo_stroke(cr);
        break;
    }
    case 23:  // the bug spray dance: a can and its mist
        roundRect(cr, 14, 40, 34, 56, 6);
        inked(cr, rgb(60, 170, 220), 3);
        roundRect(cr, 22, 28, 18, 14, 3);
        inked(cr, kWhite, 2.5);
        set(cr, rgb(60, 170, 220), 0.9);
        for (int i = 0; i < 12; ++i) {
            const double a = -0.9 + (i % 4) * 0.3, r = 22 + (i / 4) * 16;
            cairo_arc(cr, 40 + r * std::cos(a), 34 + r * std::sin(a), 3.5, 0, 2 * kPi);
            cairo_fill(cr);
        }
        break;
    case 24:  // the angel's buzz: a mosquito with halo, gone up
        trophyMosquito(cr, mosquitoPose(Die, 1), 46, 60, 0.95);
        break;
    case 25:  // drink all you like: a fat happy one over a big drop
        drop(cr, 30, 60, 30);
        trophyMosquito(cr, mosquitoPose(Happy, 0), 60, 48, 0.75);
        break;
    case 26:  // nice to meet you: a waving hand
        motionArcs(cr, 50, 70, 40, -2.6, -1.9, 2);
        motionArcs(cr, 50, 70, 40, -1.2, -0.5, 2);
        drawLimb(cr, {{50, 98, 50, 64, 26}, {50, 54, 50, 56, 36}, {38, 42, 34, 22, 9}, {46, 38, 45, 14, 10},
                      {55, 38, 56, 14, 10}, {63, 42, 67, 24, 9}, {30, 60, 20, 50, 9}},
                 skin, 3);
        break;
    case 27:  // go easy on me: a soft boxing glove
        cairo_move_to(cr, 30, 88);
        cairo_curve_to(cr, 6, 70, 6, 20, 46, 12);
        cairo_curve_to(cr, 92, 6, 96, 60, 70, 76);
        cairo_line_to(cr, 70, 88);
        cairo_close_path(cr);
        inked(cr, red, 3);
        roundRect(cr, 26, 82, 48, 14, 4);
        inked(cr, kWhite, 2.5);
        break;
    case 28:  // we meet again: two facing each other, a heart between
        trophyMosquito(cr, mosquitoPose(Walk, 0), 26, 64, 0.55);
        trophyMosquito(cr, mosquitoPose(Walk, 2), 74, 64, 0.55, true);
        set(cr, rgb(240, 60, 110));
        heart(cr, 50, 24, 12);
        inked(cr, rgb(240, 60, 110), 2);
        break;
    case 29:  // a stronger arm: the flexed biceps
        drawLimb(cr, {{8, 84, 54, 80, 26}, {54, 80, 70, 34, 22}, {34, 76, 40, 68, 30}}, skin, 3);
        drawLimb(cr, {{70, 30, 74, 22, 24}}, skin, 3);
        break;
    case 30:  // showtime: a top hat and sparkles
        roundRect(cr, 28, 24, 44, 52, 4);
        inked(cr, rgb(50, 45, 60), 3);
        ellipse(cr, 50, 78, 40, 10);
        inked(cr, rgb(50, 45, 60), 3);
        cairo_rectangle(cr, 29, 62, 42, 8);
        set(cr, red);
        cairo_fill(cr);
        star(cr, 16, 20, 10, 4, 4, 0);
        star(cr, 86, 36, 8, 3, 4, 0);
        inked(cr, kGold, 1.5);
        break;
    default:  // the eternal rival: the cup between crossed swatters
        swatter(cr, 14, 94, 0.7, 76, rgb(200, 205, 215));
        swatter(cr, 86, 94, -0.7, 76, rgb(200, 205, 215));
        cairo_move_to(cr, 30, 30);
        cairo_line_to(cr, 70, 30);
        cairo_curve_to(cr, 70, 56, 60, 64, 54, 66);
        cairo_line_to(cr, 54, 78);
        cairo_line_to(cr, 66, 88);
        cairo_line_to(cr, 34, 88);
        cairo_line_to(cr, 46, 78);
        cairo_line_to(cr, 46, 66);
        cairo_curve_to(cr, 40, 64, 30, 56, 30, 30);
        cairo_close_path(cr);
        inked(cr, kGold, 3);
        break;
    }
    cairo_restore(cr);
}

void paintRankBadge(cairo_t* cr, double w, double h, int rank)
{
    const Rgb base = rank == 1 ? rgb(240, 190, 30) : rank == 2 ? rgb(180, 185, 195) : rank == 3 ? rgb(200, 120, 60)
                                                                                               : rgb(80, 130, 210);
    const double cx = w / 2, cy = h / 2, r = w * 0.44;
    if (rank <= 3) star(cr, cx, cy, r, r * 0.82, 10);
    else cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    verticalGradient(cr, 0, h, lighter(base, 0.4), base);
    cairo_fill_preserve(cr);
    set(cr, darker(base, 0.45));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    centredText(cr, std::to_string(rank) + "位", cx, cy + 1, h * 0.34, kWhite, w * 0.76, 2, darker(base, 0.5));
}

// ---- full-screen pictures ----

void fullBackground(cairo_t* cr, double w, double h, Rgb top, Rgb bottom)
{
    cairo_rectangle(cr, 0, 0, w, h);
    verticalGradient(cr, 0, h, top, bottom);
    cairo_fill(cr);
}

void paintTitleBackground(cairo_t* cr, double w, double h, const std::string& title)
{
    fullBackground(cr, w, h, rgb(150, 210, 250), rgb(235, 248, 255));
    set(cr, rgb(255, 240, 150), 0.9);
    cairo_arc(cr, w * 0.85, h * 0.08, 50, 0, 2 * kPi);
    cairo_fill(cr);
    wordArt(cr, title, w / 2, 150, 130, w * 0.9, rgb(250, 130, 30));
    centredText(cr, "血を吸う蚊をたたけ！", w / 2, 262, 34, rgb(60, 90, 140), w * 0.9, 3, kWhite);
    // The arm the three mosquitoes sit on (design y 220 .. 315).
    drawArm(cr, 0, 330, w, 200, 7);
    // A calm strip under the menu buttons.
    roundRect(cr, 10, 560, w - 20, 390, 30);
    set(cr, kWhite, 0.55);
    cairo_fill(cr);
}

void paintGalleryBackground(cairo_t* cr, double w, double h, const std::string& title)
{
    fullBackground(cr, w, h, rgb(120, 80, 50), rgb(70, 45, 30));
    wordArt(cr, title, w / 2, 44, 48, w * 0.8, rgb(250, 200, 60));
    for (int i = 0; i < 20; ++i) {
        const int c = i % 5, r = i / 5;
        const double x = (65.0 * c + 30) * 2, y = (69.0 * r + 95) * 2;
        // Cells (and the cursor, 116 pixels) stay clear of the screen's edges: column 0 is
        // centred 60 pixels from the left.
        roundRect(cr, x - 54, y - 54, 108, 108, 16);
        set(cr, rgb(40, 25, 15), 0.55);
        cairo_fill(cr);
    }
    // The name and condition of the selected trophy go here (design y 82 .. 113).
    roundRect(cr, 20, 680, w - 40, 170, 24);
    set(cr, kCream);
    cairo_fill_preserve(cr);
    set(cr, rgb(200, 150, 60));
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
}

constexpr double kRowInset = 12;

void paintRankingBackground(cairo_t* cr, double w, double h, const std::string& title)
{
    fullBackground(cr, w, h, rgb(120, 190, 245), rgb(220, 240, 255));
    wordArt(cr, title, w / 2, 44, 50, w * 0.8, rgb(50, 120, 215));
    // Header: world rank, name and world score (design y 395).
    const char* captions[] = {"世界順位", "なまえ", "スコア"};
    const double xs[] = {108, 312, 530};
    for (int i = 0; i < 3; ++i) centredText(cr, captions[i], xs[i], 110, 20, rgb(40, 70, 120));
    roundRect(cr, 16, 128, w - 32, 82, 18);
    set(cr, kWhite, 0.9);
    cairo_fill(cr);
    // The list window of the scroll views and the own records (design y 62 .. 321).
    roundRect(cr, 6, 312, w - 12, 530, 20);
    set(cr, kWhite, 0.85);
    cairo_fill_preserve(cr);
    set(cr, rgb(80, 140, 210));
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
}

void paintPlayArm(cairo_t* cr, double w, double h);

// A thick arrow from (x1, y1) bending through (cx, cy) to its head at (x2, y2).
void howtoArrow(cairo_t* cr, double x1, double y1, double cx, double cy, double x2, double y2)
{
    const double a = std::atan2(y2 - cy, x2 - cx), head = 26;
    const double bx = x2 - std::cos(a) * head * 0.8, by = y2 - std::sin(a) * head * 0.8;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int pass = 0; pass < 2; ++pass) {
        set(cr, pass == 0 ? rgb(120, 50, 10) : rgb(255, 150, 30));
        cairo_set_line_width(cr, pass == 0 ? 16 : 9);
        cairo_move_to(cr, x1, y1);
        cairo_curve_to(cr, cx, cy, cx, cy, bx, by);
        cairo_stroke(cr);
    }
    polygon(cr, {{x2, y2},
                 {bx + std::cos(a + kPi / 2) * head * 0.7, by + std::sin(a + kPi / 2) * head * 0.7},
                 {bx + std::cos(a - kPi / 2) * head * 0.7, by + std::sin(a - kPi / 2) * head * 0.7}});
    set(cr, rgb(255, 150, 30));
    cairo_fill_preserve(cr);
    set(cr, rgb(120, 50, 10));
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// One of the game's own frames, drawn with its centre at (cx, cy) and scaled by `scale`.
void howtoSprite(cairo_t* cr, Look look, int style, int number, int fw, int fh, double cx, double cy, double scale,
                 bool flip = false, const std::string& text = "")
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, flip ? -scale : scale, scale);
    cairo_translate(cr, -fw / 2.0, -fh / 2.0);
    paintFrame(cr, Frame{"", 0, 1, fw, fh, look, text, style}, number);
    cairo_restore(cr);
}

void paintHowto(cairo_t* cr, double w, double h, int page)
{
    fullBackground(cr, w, h, rgb(255, 250, 225), rgb(255, 236, 200));
    roundRect(cr, 12, 12, w - 24, h - 24, 30);
    set(cr, rgb(240, 150, 50));
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    wordArt(cr, page == 1 ? "遊び方 1/2" : "遊び方 2/2", w / 2, 62, 52, w * 0.8, rgb(250, 130, 30));
    auto lines = [&](std::vector<const char*> text, double y) {
        for (const char* t : text) {
            centredText(cr, t, w / 2, y, 30, kInk, w - 60);
            y += 40;
        }
    };
    // A crop of the round's own scene: the arm picture as the game shows it (its pixels, at
    // `scale`), the rows from `top` on, with the game's sprites drawn by `contents` in the
    // picture's own pixels (a mosquito stands on row 770, at the design y 170).
    auto crop = [&](double x, double y, double cw, double ch, double scale, double left, double top, auto contents) {
        cairo_save(cr);
        roundRect(cr, x, y, cw, ch, 18);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -left, -top);
        paintPlayArm(cr, 640, 1660);
        contents();
        cairo_restore(cr);
        roundRect(cr, x, y, cw, ch, 18);
        set(cr, rgb(150, 100, 60));
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
    };
    const auto mosquito = [&](int pose, int n, double cx, double cy, double scale, bool flip = false) {
        howtoSprite(cr, Look::Mosquito, pose, n, 150, 112, cx, cy, scale, flip);
    };
    if (page == 1) {
        lines({"① 蚊が飛んできて、腕にとまります。"}, 122);
        crop(40, 146, 560, 190, 0.9, 40, 610, [&] {
            mosquito(Fly, 0, 150, 680, 1.2);
            mosquito(Walk, 1, 470, 770, 1.2);
        });
        howtoArrow(cr, 200, 196, 330, 160, 410, 262);
        lines({"② 血を吸い始めたら（おなかが赤くなる）、", "すぐに「たたく！」ボタン！"}, 376);
        crop(40, 440, 380, 180, 0.9, 210, 680, [&] {
            howtoSprite(cr, Look::Stomach, 0, 0, 150, 112, 420, 770, 1.3 * 0.7);
            mosquito(Suck, 1, 420, 770, 1.3);
        });
        cairo_save(cr);
        cairo_translate(cr, 440, 566);
        paintButton(cr, 160, 60, "たたく！", Red);
        cairo_restore(cr);
        howtoArrow(cr, 330, 540, 470, 500, 515, 560);
        lines({"③ 吸い始めてから早くたたくほど高得点！", "（1匹で最高1000点）"}, 662);
        crop(40, 728, 300, 150, 0.47, 0, 640, [&] {
            howtoSprite(cr, Look::Flash, 0, 0, 480, 480, 420, 770, 0.9);
            howtoSprite(cr, Look::BigSlapHand, 0, 0, 1040, 600, 240, 850, 1);
            howtoSprite(cr, Look::Word, Red, 0, 440, 120, 320, 700, 1.2, false, "会心の一撃！");
        });
        howtoArrow(cr, 350, 800, 380, 800, 410, 800);
        wordArt(cr, "1000点！", 505, 800, 48, 180, rgb(250, 130, 30));
        centredText(cr, "画面をタッチで次へ", w / 2, 912, 30, rgb(200, 90, 20));
    } else {
        lines({"吸う前にたたくと、蚊に気づかれて", "逃げられます。フェイントに注意！"}, 126);
        crop(40, 200, 560, 200, 0.9, 40, 600, [&] {
            mosquito(Notice, 0, 200, 770, 1.2);
            mosquito(FeintLoop, 2, 520, 770, 1.2, true);
        });
        howtoArrow(cr, 250, 300, 300, 220, 380, 230);
        lines({"放っておくと血を吸われて、", "腕が腫れてしまいます。"}, 446);
        crop(40, 510, 560, 190, 0.9, 40, 600, [&] {
            howtoSprite(cr, Look::Swelling, 0, 0, 96, 60, 260, 775, 1.6);
            mosquito(Happy, 0, 520, 680, 1.2);
        });
        howtoArrow(cr, 290, 640, 360, 560, 430, 580);
        lines({"1ラウンドは蚊が8匹、最高8000点。", "称号は全部で32種類。ぜんぶ集めよう！"}, 744);
        for (int i = 0; i < 5; ++i) howtoSprite(cr, Look::Badge, 0, i * 7 % 32, 100, 100, 140 + i * 90, 850, 0.8);
        centredText(cr, "画面をタッチでタイトルへ", w / 2, 920, 28, rgb(200, 90, 20));
    }
}

void paintSplash(cairo_t* cr, double w, double h)
{
    fullBackground(cr, w, h, rgb(255, 245, 220), rgb(250, 200, 140));
    wordArt(cr, "ぺるぽん", w / 2, 300, 140, w * 0.9, rgb(250, 130, 30));
    cairo_save(cr);
    cairo_translate(cr, w / 2 - 56 * 3, 500 - 56 * 3);
    cairo_scale(cr, 3, 3);
    drawMosquito(cr, mosquitoPose(Fly, 0));
    cairo_restore(cr);
    centredText(cr, "読み込み中…", w / 2, 820, 34, rgb(120, 70, 30));
}

// ---- small pieces ----

void paintFlash(cairo_t* cr, double w, double h)
{
    const double cx = w / 2, cy = h / 2, r = w / 2;
    star(cr, cx, cy, r * 0.98, r * 0.45, 12);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.4, 1, 0.95, 0.5, 0.85);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.8, 0.2, 0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void paintStar(cairo_t* cr, double w, double h)
{
    cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    star(cr, w / 2, h / 2, w * 0.48, w * 0.2, 5);
    set(cr, kWhite);
    cairo_fill(cr);
}

// A hand's limb in the hands' skin, darker than the arm they land on, lit from (lx0, ly0) and in
// shade toward (lx1, ly1), only where the limb is.
void shadedLimb(cairo_t* cr, const std::vector<Capsule>& parts, double outline, double lx0, double ly0, double lx1,
                double ly1)
{
    cairo_push_group(cr);
    drawLimb(cr, parts, rgb(222, 160, 118), outline);
    cairo_pattern_t* limb = cairo_pop_group(cr);
    cairo_set_source(cr, limb);
    cairo_paint(cr);
    cairo_pattern_t* light = cairo_pattern_create_linear(lx0, ly0, lx1, ly1);
    cairo_pattern_add_color_stop_rgba(light, 0, 1, 1, 1, 0.22);
    cairo_pattern_add_color_stop_rgba(light, 0.5, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(light, 1, 0.35, 0.12, 0.05, 0.30);
    cairo_set_source(cr, light);
    cairo_mask(cr, limb);
    cairo_pattern_destroy(light);
    cairo_pattern_destroy(limb);
}

// A slapping hand: a palm darker than the arm it lands on, shaded from the wrist's light to the
// shade under the fingers, each finger with a knuckle crease.
void drawSlapHand(cairo_t* cr, const std::vector<Capsule>& parts, const std::vector<Capsule>& fingers,
                  double outline, double nail, double lx0, double ly0, double lx1, double ly1)
{
    std::vector<Capsule> all = parts;
    all.insert(all.end(), fingers.begin(), fingers.end());
    shadedLimb(cr, all, outline, lx0, ly0, lx1, ly1);
    set(cr, rgb(150, 90, 60), 0.7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const Capsule& f : fingers) {
        const double dx = f.x2 - f.x1, dy = f.y2 - f.y1, len = std::hypot(dx, dy);
        const double ux = dx / len, uy = dy / len, mx = f.x1 + dx * 0.45, my = f.y1 + dy * 0.45;
        cairo_set_line_width(cr, std::max(2.0, f.width * 0.07));
        cairo_move_to(cr, mx - uy * f.width * 0.32, my + ux * f.width * 0.32);
        cairo_line_to(cr, mx + uy * f.width * 0.32, my - ux * f.width * 0.32);
        cairo_stroke(cr);
    }
    nails(cr, fingers, nail);
}

void paintSlapHand(cairo_t* cr)
{
    // Title: the hand comes down from above; palm over the three mosquitoes. At rest at design
    // (125, 218) the picture (1248 rows) reaches 40 points above the screen, and the forearm's
    // faded end (the first 80 rows) stays there.
    cairo_save(cr);
    cairo_translate(cr, 0, 404);
    std::vector<Capsule> fingers = {{180, 250, 168, 400, 42}, {225, 260, 222, 425, 44},
                                    {270, 255, 276, 415, 42}, {310, 240, 330, 380, 38}};
    std::vector<Capsule> parts = {{100, -460, 235, 130, 150}, {240, 160, 240, 170, 210}, {150, 200, 95, 260, 42}};
    fadedFrom(cr, 0, -404, 0, -324, [&] { drawSlapHand(cr, parts, fingers, 5, 30, 0, 60, 0, 430); });
    cairo_restore(cr);
}

void paintBigSlapHand(cairo_t* cr)
{
    // Play: held at (mosquito x - 90, 130); the palm lands on the mosquito, 90 right and 40 up
    // of the picture's centre in design points. The forearm comes in from the left: the picture
    // is 1040 pixels wide, so that for a mosquito as far right as x = 300 its left edge is 140
    // points off screen and the forearm's faded end (its first 100 pixels) with it.
    cairo_save(cr);
    cairo_translate(cr, 160, 0);
    // The shadow the slap throws on the skin, under the palm.
    cairo_save(cr);
    cairo_translate(cr, 590, 350);
    cairo_scale(cr, 1, 0.34);
    cairo_pattern_t* shade = cairo_pattern_create_radial(0, 0, 20, 0, 0, 190);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0.25, 0.08, 0.02, 0.5);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0.25, 0.08, 0.02, 0);
    cairo_set_source(cr, shade);
    cairo_arc(cr, 0, 0, 190, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);
    // Fingers fanned from the palm, of different lengths, the thumb apart.
    const std::vector<Capsule> fingers = {{572, 168, 646, 92, 50}, {590, 206, 690, 166, 54},
                                          {592, 250, 688, 252, 50}, {576, 290, 646, 326, 44}};
    const std::vector<Capsule> parts = {{-260, 350, 430, 270, 190}, {510, 232, 524, 238, 250}, {452, 150, 492, 56, 48}};
    fadedFrom(cr, -160, 0, -60, 0, [&] { drawSlapHand(cr, parts, fingers, 6, 34, 380, 160, 700, 260); });
    // The swish it came down with.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, rgb(120, 80, 60), 0.55);
    cairo_set_line_width(cr, 7);
    const double swish[][4] = {{300, 60, 420, 96}, {330, 20, 470, 40}, {420, 0, 560, 22}, {250, 120, 360, 150}};
    for (const auto& l : swish) {
        cairo_move_to(cr, l[0], l[1] + 14);
        cairo_line_to(cr, l[2], l[3] + 14);
    }
    cairo_stroke(cr);
    // Ticks of the impact around the fingertips.
    set(cr, rgb(90, 50, 30), 0.75);
    cairo_set_line_width(cr, 6);
    const double ticks[][4] = {{712, 120, 740, 96}, {730, 200, 766, 196}, {724, 282, 756, 300}, {670, 360, 690, 388}};
    for (const auto& t : ticks) {
        cairo_move_to(cr, t[0], t[1]);
        cairo_line_to(cr, t[2], t[3]);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paintFist(cairo_t* cr)
{
    fadedFrom(cr, 0, 0, 150, 0, [&] {
        std::vector<Capsule> parts = {{-60, 200, 250, 200, 150}, {320, 200, 330, 200, 200}};
        for (int i = 0; i < 4; ++i) parts.push_back({400, 112.0 + i * 56, 412, 112.0 + i * 56, 56});
        shadedLimb(cr, parts, 6, 200, 60, 420, 360);
        set(cr, kSkinDark);
        cairo_set_line_width(cr, 4);
        for (int i = 1; i < 4; ++i) {
            cairo_move_to(cr, 375, 84.0 + i * 56);
            cairo_line_to(cr, 430, 84.0 + i * 56);
        }
        cairo_stroke(cr);
        shadedLimb(cr, {{300, 265, 380, 250, 50}}, 4, 300, 230, 380, 290);
    });
}

void paintSmallHand(cairo_t* cr, bool fist)
{
    if (fist) {
        std::vector<Capsule> parts = {{48, -10, 48, 40, 36}, {48, 60, 48, 62, 56}};
        for (int i = 0; i < 4; ++i) parts.push_back({27.0 + i * 14, 84, 27.0 + i * 14, 86, 14});
        drawLimb(cr, parts, rgb(235, 190, 150), 3);
        return;
    }
    std::vector<Capsule> fingers = {{34, 62, 28, 88, 11}, {44, 64, 42, 92, 12}, {54, 64, 56, 92, 12}, {64, 62, 70, 86, 11}};
    std::vector<Capsule> parts = {{48, -10, 48, 36, 34}, {48, 50, 48, 52, 48}, {26, 48, 12, 60, 11}};
    parts.insert(parts.end(), fingers.begin(), fingers.end());
    drawLimb(cr, parts, kSkin, 3);
}

void paintHandPrint(cairo_t* cr)
{
    set(cr, rgb(225, 70, 70), 0.45);
    ellipse(cr, 150, 110, 58, 50);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double tips[][5] = {{185, 75, 240, 30, 26}, {200, 100, 262, 70, 27}, {205, 125, 268, 118, 26},
                              {195, 150, 252, 165, 23}, {110, 75, 90, 30, 24}};
    for (const auto& t : tips) {
        cairo_set_line_width(cr, t[4]);
        cairo_move_to(cr, t[0], t[1]);
        cairo_line_to(cr, t[2], t[3]);
        cairo_stroke(cr);
    }
}

void paintSwelling(cairo_t* cr, double w, double h)
{
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, w / 2 - 2, h / 2 - 2);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.25, -0.3, 0.05, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.75, 0.75, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 0.92, 0.42, 0.42, 0.95);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.9, 0.5, 0.45, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
    set(cr, rgb(170, 30, 40));
    cairo_arc(cr, w / 2, h / 2, 2.5, 0, 2 * kPi);
    cairo_fill(cr);
}

void paintStomach(cairo_t* cr)
{
    // Where the abdomen sits in the sucking pose (the frame's centre), a little larger, so that
    // at full size it shows around it.
    cairo_save(cr);
    // NOTE: at full size it is fatter than the abdomen (22 x 9 in the pose), so that by the end of
    // a suck the mosquito has visibly swollen, a deep red ball with a dark rim.
    cairo_translate(cr, 37.5 + kMosquitoShift, 56.5);
    cairo_rotate(cr, 0.38);
    cairo_save(cr);
    cairo_scale(cr, 29, 18);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.3, -0.4, 0.05, 0, 0, 1);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.25, 0.25);
    cairo_pattern_add_color_stop_rgb(g, 0.7, 0.80, 0.04, 0.10);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.55, 0.0, 0.06);
    cairo_set_source(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
    ellipse(cr, 0, 0, 28, 17);
    set(cr, rgb(110, 0, 15));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    ellipse(cr, -9, -7, 7, 3.5);
    set(cr, kWhite, 0.55);
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintArrow(cairo_t* cr, double w, double h, bool up)
{
    cairo_save(cr);
    if (!up) {
        cairo_translate(cr, 0, h);
        cairo_scale(cr, 1, -1);
    }
    polygon(cr, {{w / 2, 6}, {w - 8, h * 0.5}, {w * 0.68, h * 0.5}, {w * 0.68, h - 6}, {w * 0.32, h - 6},
                 {w * 0.32, h * 0.5}, {8, h * 0.5}});
    cairo_restore(cr);
    const Rgb c = up ? rgb(60, 180, 80) : rgb(220, 60, 60);
    verticalGradient(cr, 0, h, lighter(c, 0.3), c);
    cairo_fill_preserve(cr);
    set(cr, darker(c, 0.45));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void paintRankChange(cairo_t* cr, double w, double h, const std::string& text, int style)
{
    const Rgb border = buttonColour(style);
    panelBody(cr, w, h, border);
    const std::vector<std::string> lines = splitLines(text);
    // Rows of the upper (design y 311) and lower (design y 170) numbers, in this panel's pixels.
    const double rows[] = {75, 301};
    for (int i = 0; i < 2; ++i) {
        roundRect(cr, 24, rows[i] - 50, w - 48, 100, 18);
        set(cr, border, 0.12);
        cairo_fill(cr);
        centredText(cr, i < (int)lines.size() ? lines[i] : "", 50, rows[i], 26, darker(border, 0.3));
        centredText(cr, "位", w - 48, rows[i] + 8, 36, kInk);
    }
}

void paintAdvertBand(cairo_t* cr, double w, double h)
{
    cairo_rectangle(cr, 0, 0, w, h);
    verticalGradient(cr, 0, h, rgb(90, 90, 100), rgb(40, 40, 48));
    cairo_fill(cr);
    centredText(cr, "PR", 40, h / 2, 26, rgb(200, 200, 210));
}

void paintCursor(cairo_t* cr, double w, double h)
{
    roundRect(cr, 2, 2, w - 4, h - 4, 20);
    set(cr, rgb(255, 240, 160));
    cairo_fill_preserve(cr);
    set(cr, rgb(250, 140, 30));
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
}

void paintPill(cairo_t* cr, double w, double h, Rgb fill, Rgb border, double alpha)
{
    roundRect(cr, 2, 2, w - 4, h - 4, h / 2);
    set(cr, fill, alpha);
    cairo_fill_preserve(cr);
    set(cr, border, alpha);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

} // namespace

void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb fill, double maxWidth,
                 double outline, Rgb outlineColour)
{
    if (text.empty()) return;
    cairo_save(cr);
    selectFont(cr);
    cairo_text_extents_t te;
    for (;;) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &te);
        if (maxWidth <= 0 || te.x_advance + 2 * outline <= maxWidth || size < 6) break;
        size *= 0.92;
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, cx - te.x_advance / 2, cy + (fe.ascent - fe.descent) / 2);
    cairo_text_path(cr, text.c_str());
    if (outline > 0) {
        set(cr, outlineColour);
        cairo_set_line_width(cr, outline * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    set(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintFrame(cairo_t* cr, const Frame& f, int number)
{
    const double w = f.width, h = f.height;
    switch (f.look) {
    case Look::Dimmer:
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_paint(cr);
        break;
    case Look::Button: paintButton(cr, w, h, f.text, f.style); break;
    case Look::IconButton: paintIconButton(cr, w, h, f.text, f.style); break;
    case Look::Tab: paintTab(cr, w, h, f.text, f.style == 1); break;
    case Look::Panel: paintPanel(cr, w, h, f.text, f.style); break;
    case Look::Word:
        if (f.textWidth > 0) wordArt(cr, f.text, w / 2, h / 2, h * 0.62, f.textWidth, buttonColour(f.style), 0.72);
        else wordArt(cr, f.text, w / 2, h / 2, h * 0.62, w * 0.96, buttonColour(f.style));
        break;
    case Look::TitleBackground: paintTitleBackground(cr, w, h, f.text); break;
    case Look::GalleryBackground: paintGalleryBackground(cr, w, h, f.text); break;
    case Look::RankingBackground: paintRankingBackground(cr, w, h, f.text); break;
    case Look::HowtoPage: paintHowto(cr, w, h, f.style); break;
    case Look::Splash: paintSplash(cr, w, h); break;
    case Look::Mosquito: {
        // The play layer sets the belly at the mosquito's own position and grows it from its
        // middle, under the mosquito: so the sucking abdomen is drawn at the frame's centre (the
        // mosquito is drawn kMosquitoShift to the right of a 112-pixel frame's layout), and it
        // is see-through, the belly showing through it from the first frame.
        Pose p = mosquitoPose(f.style, number);
        if (f.style == Suck) {
            p.seeThrough = true;
            p.belly = 0;
            p.wing = -0.7;  // raised, clear of the abdomen
        }
        cairo_save(cr);
        cairo_scale(cr, h / 112, h / 112);
        cairo_translate(cr, kMosquitoShift, 0);
        drawMosquito(cr, p);
        cairo_restore(cr);
        break;
    }
    case Look::TitleMosquito: {
        Pose p = f.style == 1 ? mosquitoPose(Flat, 0) : mosquitoPose(Suck, number);
        if (f.style != 1) p.wing = (number % 2) ? 0.35 : 0.1;
        cairo_save(cr);
        cairo_scale(cr, w / 112, h / 112);
        drawMosquito(cr, p);
        cairo_restore(cr);
        break;
    }
    case Look::Stomach: paintStomach(cr); break;
    case Look::Arm: paintPlayArm(cr, w, h); break;
    case Look::HandPrint: paintHandPrint(cr); break;
    case Look::Swelling: paintSwelling(cr, w, h); break;
    case Look::SlapHand: paintSlapHand(cr); break;
    case Look::BigSlapHand: paintBigSlapHand(cr); break;
    case Look::Fist: paintFist(cr); break;
    case Look::SmallHand: paintSmallHand(cr, false); break;
    case Look::SmallFist: paintSmallHand(cr, true); break;
    case Look::Flash: paintFlash(cr, w, h); break;
    case Look::Badge: paintBadge(cr, w, h, number); break;
    case Look::RankBadge: paintRankBadge(cr, w, h, number); break;
    case Look::Cursor: paintCursor(cr, w, h); break;
    case Look::NewMark:
        paintPill(cr, w, h, rgb(230, 40, 50), rgb(150, 20, 30), 1);
        centredText(cr, f.text, w / 2, h / 2 + 1, h * 0.62, kWhite, w * 0.85);
        break;
    // The rows span the screen's width; their colour stays inside the list window's border
    // (x 4 .. 9 and w - 9 .. w - 4 of the ranking background).
    case Look::Stripe:
        cairo_rectangle(cr, kRowInset, 0, w - 2 * kRowInset, h);
        set(cr, rgb(215, 232, 250), 0.95);
        cairo_fill(cr);
        break;
    case Look::MeRow:
        cairo_rectangle(cr, kRowInset + 2, 2, w - 2 * kRowInset - 4, h - 4);
        set(cr, rgb(255, 225, 110), 0.85);
        cairo_fill_preserve(cr);
        set(cr, rgb(240, 140, 30));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        break;
    case Look::RankPlate: paintPill(cr, w, h, rgb(40, 80, 150), rgb(20, 40, 90), 1); break;
    case Look::ScorePlate: paintPill(cr, w, h, rgb(255, 248, 210), rgb(170, 120, 50), 1); break;
    case Look::NameField:
        roundRect(cr, 2, 2, w - 4, h - 4, 14);
        set(cr, kWhite);
        cairo_fill_preserve(cr);
        set(cr, rgb(120, 120, 130));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        break;
    case Look::Arrow: paintArrow(cr, w, h, f.style == 1); break;
    case Look::AdvertBand: paintAdvertBand(cr, w, h); break;
    case Look::RankChange: paintRankChange(cr, w, h, f.text, f.style); break;
    case Look::Star: paintStar(cr, w, h); break;
    }
}

void paintPicture(cairo_t* cr, const Picture& picture)
{
    Frame f{picture.file, 0, 1, picture.width, picture.height, picture.look, "", 0};
    paintFrame(cr, f, 0);
}

} // namespace art
