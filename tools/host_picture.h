// Pictures of a drawing for people: an SVG page with every entity in the
// host's pen colours, texts, a scale bar, and every moved end marked (where
// it was, where it went, by class; a shading where they crowd); a PNG of it
// through rsvg-convert.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "tools/host_drawing.h"
#include "tools/host_exchange.h"
#include "view/move_report.h"

namespace host {

enum class PictureSide { Before, After };

struct PictureOptions {
  int width = 1600, height = 1131;  // page size in pixels (the A-sheet ratio)
  std::string title;                // first header line
  std::string note;                 // second header line
  Bounds view;                      // the part of the drawing fitted to the page
  std::optional<Bounds> window;     // the selection window, drawn when given
  bool paperUnits = false;          // the drawing's coordinates are paper millimetres
  PictureSide side = PictureSide::After;
};

// The SVG text of one page, with the marks of the rows (view/picture_marks.h).
std::string RenderSvg(const TJGdata& d, const std::vector<view::EndRow>& rows,
                      const PictureOptions& options);

// Rows of moved ends whose partners are not known, for a picture without a
// classified report.
std::vector<view::EndRow> RowsOf(const std::vector<MovedEnd>& moved);

// Converts an SVG file into a PNG of the SVG's size with rsvg-convert.
bool SvgToPng(const std::filesystem::path& svg, const std::filesystem::path& png,
              std::string& error);

}  // namespace host
