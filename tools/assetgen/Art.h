// The placeholder art: cairo painters for every look of the asset table, and the text helpers they share.
#pragma once

#include "AssetList.h"

#include <cairo.h>

#include <string>

namespace art {

struct Rgb {
    double r, g, b;
};

// Japanese text goes through the IPA Gothic face (fontconfig family "IPAGothic").
extern const char* const kFontFamily;
// The score digits: Liberation Sans (fonts-liberation2), whose zero is open and unslashed.
extern const char* const kDigitFontFamily;

// Paints frame number `number` of `frame` into a cleared `width` x `height` pixel context.
void paintFrame(cairo_t* cr, const assetlist::Frame& frame, int number);

// Paints a plain picture (the splash) into a cleared context of its size.
void paintPicture(cairo_t* cr, const assetlist::Picture& picture);

// Centred text, shrunk until it fits `maxWidth`; an outline is drawn when `outline` > 0.
void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb fill,
                 double maxWidth = 0, double outline = 0, Rgb outlineColour = {0, 0, 0});

} // namespace art
