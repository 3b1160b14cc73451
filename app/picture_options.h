// The picture options (--font, --square, --scale, --screenshot, --png, --gif,
// --y4m): which combinations make sense, and what they ask for.
#pragma once

#include <optional>
#include <string>

#include "app/options.h"
#include "render/psf_font.h"
#include "render/rasterizer.h"

namespace leafshow {

// An export without --to covers ten seconds: 182 frames.
inline constexpr std::int64_t kDefaultExportFrames = 182;
// Exports without --scale: 640x480 pictures with the 8x8 font.
inline constexpr int kDefaultExportScale = 2;

bool wantsExports(const Options& options);

// Checks the picture options of a headless or window run before anything
// runs (the terminal runner checks its own): a combination that makes
// no sense is a usage error; a --font that cannot be used is reported on one
// line naming the file and the fault. Returns the exit status to end with.
std::optional<int> checkPictureOptions(const Options& options);

// The built-in font, or the one --font names.
FontOrProblem pictureFont(const Options& options);

// The shape of exported pictures.
PictureShape exportShape(const Options& options);

}  // namespace leafshow
