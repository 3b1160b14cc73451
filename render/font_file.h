// Fonts as they come in files: PSF, gzipped or not. Kept apart from the
// font reader so that only builds which read font files link zlib.
#pragma once

#include <span>
#include <string>

#include "render/psf_font.h"

namespace leafshow {

// A font from the bytes of a PSF file, gzipped or not; a problem is the
// reader's or names what was wrong with the compressed data.
FontOrProblem readPsfFont(std::span<const std::uint8_t> bytes);

// A font from a PSF file; a problem names the file: "cannot read the font
// 'x.psf': bad magic".
FontOrProblem loadPsfFontFile(const std::string& path);

}  // namespace leafshow
