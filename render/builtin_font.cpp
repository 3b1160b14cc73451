// The default font: the 8x8 VGA-style console font "Uni2-VGA8" of Debian's
// console-setup-linux package, whose copyright file
// (/usr/share/doc/console-setup-linux/copyright) says: "All console fonts are
// public domain by nature." The build copies the file's bytes into the
// program (see render/CMakeLists.txt), so nothing is read at run time.
#include <cstdio>
#include <cstdlib>

#include "render/psf_font.h"

namespace leafshow {

extern const unsigned char kBuiltinFontFile[];
extern const std::size_t kBuiltinFontFile_size;

const Font& builtinFont() {
    static const Font font = [] {
        FontOrProblem parsed = parsePsfFont({kBuiltinFontFile, kBuiltinFontFile_size});
        if (auto* problem = std::get_if<std::string>(&parsed)) {
            // Only a broken build gets here; the font tests catch it first.
            std::fprintf(stderr, "leafshow: the built-in font is damaged: %s\n", problem->c_str());
            std::abort();
        }
        return std::get<Font>(std::move(parsed));
    }();
    return font;
}

}  // namespace leafshow
